// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtGlobal>

// Decodes the byte stream that a VRPN server sends to a button client: first the
// 24-byte cookie, then framed messages (24-byte big-endian header, payload padded
// to a multiple of 8). It keeps the server's sender and type names that matter to
// one button device and turns that device's change and pong messages into events.
//
// Pure: no I/O, no clock, no logging. Every length read from the stream is checked
// against what is buffered, so any byte sequence can be fed to it; memory stays
// bounded by one message plus what the caller appends at once.
class VrpnMessageReader
{
public:
    struct Event
    {
        enum Type { Cookie, ButtonChange, Pong };
        Type type = Cookie;
        // Cookie: the peer's version text ("07.35") and whether it equals ours.
        QByteArray peerVersion;
        bool sameVersion = true;
        // ButtonChange and Pong: the server's time stamp.
        qint32 seconds = 0;
        qint32 microseconds = 0;
        // ButtonChange: button number and state (1 pressed, 0 released).
        qint32 button = 0;
        qint32 state = 0;
    };

    enum class Result {
        NeedMore, // nothing complete is buffered
        Event, // one event was taken
        Broken // the stream cannot go on (see error()); drop the connection
    };

    static constexpr int CookieSize = 24;
    static constexpr int HeaderSize = 24;
    // Longest message accepted (header included); a longer length means garbage.
    static constexpr quint32 MaxMessageLength = 1u << 20;

    explicit VrpnMessageReader(const QByteArray &deviceName);

    // Forgets everything: buffer, names, cookie (for a new connection).
    void reset();

    void append(const char *data, qsizetype size);
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }

    // Takes the next event. Messages that are not for this device, of unknown ids or
    // malformed in a way that leaves the framing intact are skipped.
    Result next(Event &event);

    // Why the stream broke (printable ASCII), empty while it is sound.
    QByteArray error() const { return m_error; }
    // Malformed messages skipped so far (bad descriptions, short payloads).
    int malformedCount() const { return m_malformed; }
    // Bytes buffered and not yet decoded.
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

private:
    Result fail(const QByteArray &reason);
    void consume(qsizetype count);
    void describe(qint32 kind, qint32 id, const char *payload, qsizetype size);

    QByteArray m_deviceName;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_cookieSeen = false;
    QByteArray m_error;
    int m_malformed = 0;
    // The server's ids of the names that matter; -1 while unknown.
    qint32 m_deviceSender = -1;
    qint32 m_changeType = -1;
    qint32 m_pongType = -1;
};
