// SPDX-License-Identifier: GPL-3.0-or-later

#include "eeg/vrpnmessagereader.h"

#include "eeg/vrpnmessagewriter.h"

#include <QtEndian>

#include <cstring>

namespace {
// Decodes a VRPN byte stream that arrives in arbitrary pieces: append() buffers the bytes and
// next() hands out one event per call until it needs more. The cookie comes first; after it,
// messages are taken in order, and describe() records which ids the server gave to the device and
// to the two message types named here. Button changes and pongs are recognised by those ids alone.
// A failure is sticky: next() returns Broken until reset() is called.
const QByteArray ChangeTypeName = QByteArrayLiteral("vrpn_Button Change");
const QByteArray PongTypeName = QByteArrayLiteral("vrpn_Base pong_message");

// p needs no particular alignment.
qint32 readInt(const char *p)
{
    return qFromBigEndian<qint32>(p);
}

// Printable form of untrusted bytes, for an error text.
QByteArray printable(const char *data, qsizetype size)
{
    QByteArray text;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // The backslash is escaped as well, so \x0a in the result stands for a byte of value 10
        // and not for four literal characters.
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text += char(c);
        else
            text += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    return text;
}
} // namespace

VrpnMessageReader::VrpnMessageReader(const QByteArray &deviceName)
    : m_deviceName(deviceName)
{
}

// Only the device name survives. The ids return to -1, which matches no message because next()
// skips negative senders and types.
void VrpnMessageReader::reset()
{
    m_buffer.clear();
    m_pos = 0;
    m_cookieSeen = false;
    m_error.clear();
    m_malformed = 0;
    m_deviceSender = -1;
    m_changeType = -1;
    m_pongType = -1;
}

void VrpnMessageReader::append(const char *data, qsizetype size)
{
    if (!m_error.isEmpty() || size <= 0)
        return;
    // Drop what is decoded before growing, so the buffer holds at most one message
    // plus the new bytes.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, size);
}

VrpnMessageReader::Result VrpnMessageReader::fail(const QByteArray &reason)
{
    m_error = reason;
    m_buffer.clear();
    m_pos = 0;
    return Result::Broken;
}

// May clear the buffer, so pointers into it are dead afterwards; callers copy what they need into
// the event first.
void VrpnMessageReader::consume(qsizetype count)
{
    m_pos += count;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
}

VrpnMessageReader::Result VrpnMessageReader::next(Event &event)
{
    if (!m_error.isEmpty())
        return Result::Broken;

    if (!m_cookieSeen) {
        if (buffered() < CookieSize)
            return Result::NeedMore;
        const char *cookie = m_buffer.constData() + m_pos;
        const qsizetype prefixSize = qsizetype(std::strlen(VrpnMessageWriter::VersionPrefix));
        if (std::memcmp(cookie, VrpnMessageWriter::VersionPrefix, prefixSize) != 0)
            return fail(
                "not a VRPN server or an incompatible version (cookie \"" + printable(cookie, 16) + "\")");
        // "07.xx": the major number, the dot and the minor number.
        const qsizetype versionStart = prefixSize - 3;
        event = Event();
        event.type = Event::Cookie;
        event.peerVersion = printable(cookie + versionStart, 5);
        // Compares up to the minor number and no further; a different minor version is reported in
        // the event but is not an error.
        event.sameVersion = std::memcmp(cookie, VrpnMessageWriter::Version, versionStart + 5) == 0;
        m_cookieSeen = true;
        consume(CookieSize);
        return Result::Event;
    }

    for (;;) {
        if (buffered() < HeaderSize)
            return Result::NeedMore;
        const char *header = m_buffer.constData() + m_pos;
        const quint32 length = qFromBigEndian<quint32>(header);
        if (length < quint32(HeaderSize))
            return fail("message length " + QByteArray::number(length) + " shorter than its header");
        // Refused from the header alone, before waiting for the body, so that a wild length does
        // not make the buffer grow to match.
        if (length > MaxMessageLength)
            return fail("message length " + QByteArray::number(length) + " too large");
        const qsizetype payloadSize = qsizetype(length) - HeaderSize;
        // The length field leaves out the padding to a multiple of 8: a payload of 9 bytes
        // occupies 16, one of 8 stays 8.
        const qsizetype padded = (payloadSize + 7) & ~qsizetype(7);
        // Nothing has been consumed yet, so the next call starts again at this same header.
        if (buffered() < HeaderSize + padded)
            return Result::NeedMore;

        const qint32 seconds = readInt(header + 4);
        const qint32 microseconds = readInt(header + 8);
        const qint32 sender = readInt(header + 12);
        const qint32 type = readInt(header + 16);
        const char *payload = header + HeaderSize;

        if (type == VrpnMessageWriter::SenderDescription || type == VrpnMessageWriter::TypeDescription) {
            describe(type, sender, payload, payloadSize);
            consume(HeaderSize + padded);
            continue;
        }
        // Until the device's description has arrived m_deviceSender is -1, so earlier reports are
        // dropped, not kept for later.
        if (type < 0 || sender < 0 || sender != m_deviceSender) {
            // Other system messages, other senders, unknown ids.
            consume(HeaderSize + padded);
            continue;
        }
        if (type == m_changeType) {
            // Button and state take 4 bytes each. A shorter change is counted and skipped by its
            // stated length, which keeps the stream in step.
            if (payloadSize < 8) {
                ++m_malformed;
                consume(HeaderSize + padded);
                continue;
            }
            event = Event();
            event.type = Event::ButtonChange;
            event.seconds = seconds;
            event.microseconds = microseconds;
            event.button = readInt(payload);
            event.state = readInt(payload + 4);
            consume(HeaderSize + padded);
            return Result::Event;
        }
        if (type == m_pongType) {
            event = Event();
            event.type = Event::Pong;
            event.seconds = seconds;
            event.microseconds = microseconds;
            consume(HeaderSize + padded);
            return Result::Event;
        }
        consume(HeaderSize + padded);
    }
}

// A malformed description is counted and leaves the known ids as they were.
void VrpnMessageReader::describe(qint32 kind, qint32 id, const char *payload, qsizetype size)
{
    // int32 n, then n bytes: the name and its NUL, no NUL before it.
    if (id < 0 || size < 4) {
        ++m_malformed;
        return;
    }
    const qint32 n = readInt(payload);
    // n includes the NUL: a name of 5 letters has n = 6 and needs a size of at least 10.
    if (n < 1 || qsizetype(n) > size - 4) {
        ++m_malformed;
        return;
    }
    const char *name = payload + 4;
    if (name[n - 1] != '\0' || std::memchr(name, '\0', size_t(n - 1)) != nullptr) {
        ++m_malformed;
        return;
    }
    const QByteArray text(name, n - 1);

    // A name given to an id replaces what that id meant before.
    auto assign = [&](qint32 &slot, bool matches) {
        // If id 3 was the device and is now given another name, the slot falls back to -1; a
        // non-matching name for a different id leaves it alone.
        if (matches)
            slot = id;
        else if (slot == id)
            slot = -1;
    };
    if (kind == VrpnMessageWriter::SenderDescription) {
        assign(m_deviceSender, text == m_deviceName);
    } else {
        // Both slots are updated for each type, so an id renamed from change to pong leaves the
        // first and takes the second.
        assign(m_changeType, text == ChangeTypeName);
        assign(m_pongType, text == PongTypeName);
    }
}
