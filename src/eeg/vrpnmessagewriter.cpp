// SPDX-License-Identifier: GPL-3.0-or-later

#include "eeg/vrpnmessagewriter.h"

#include <QtEndian>

#include <cstring>

namespace {
// Builds the outgoing bytes from big-endian 32-bit integers, appended one at a time because
// QByteArray has no integer append of its own. A description is an ordinary message whose sender
// field carries the id being named and whose type field carries the kind.
void appendInt(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToBigEndian<qint32>(value, bytes);
    out.append(bytes, 4);
}
} // namespace

QByteArray VrpnMessageWriter::cookie()
{
    QByteArray bytes(Version);
    bytes += "  0";
    // The 16-character version and the three added ones make 19 bytes, so five NULs follow.
    bytes.append(24 - bytes.size(), '\0');
    return bytes;
}

QByteArray VrpnMessageWriter::message(
    qint32 seconds, qint32 microseconds, qint32 sender, qint32 type, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(24 + payload.size() + 7);
    appendInt(out, qint32(24 + payload.size()));
    appendInt(out, seconds);
    appendInt(out, microseconds);
    appendInt(out, sender);
    appendInt(out, type);
    appendInt(out, 0);
    out += payload;
    // The outer modulo turns a pad of 8 into 0. A six-letter name gives an 11-byte payload: length
    // field 35, five NULs, 40 bytes in all.
    out.append((8 - payload.size() % 8) % 8, '\0');
    return out;
}

QByteArray VrpnMessageWriter::description(
    SystemType kind, qint32 id, const QByteArray &name, qint32 seconds, qint32 microseconds)
{
    QByteArray payload;
    appendInt(payload, qint32(name.size() + 1));
    payload += name;
    payload += '\0';
    return message(seconds, microseconds, id, kind, payload);
}
