// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtGlobal>

// Encodes what a VRPN button client sends: its cookie, its own sender and type
// descriptions and plain messages, in the framing the server reads.
class VrpnMessageWriter
{
public:
    // System message types.
    enum SystemType : qint32 { SenderDescription = -1, TypeDescription = -2 };

    // The version this side speaks.
    static constexpr const char *VersionPrefix = "vrpn: ver. 07.";
    static constexpr const char *Version = "vrpn: ver. 07.38";

    // 24 bytes: version, two spaces, remote logging mode 0, NUL padding.
    static QByteArray cookie();
    // Header (length without padding, time, ids, sequence 0) + payload + padding
    // to a multiple of 8.
    static QByteArray message(qint32 seconds, qint32 microseconds, qint32 sender, qint32 type,
        const QByteArray &payload = QByteArray());
    // A sender or type description naming id: int32 length with NUL, the name, NUL.
    static QByteArray description(
        SystemType kind, qint32 id, const QByteArray &name, qint32 seconds = 0, qint32 microseconds = 0);
};
