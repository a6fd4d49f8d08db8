// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs one input through the VRPN message reader the way the fuzzer does, for
// the fuzzer itself and for the unit test that replays its findings.
//
// First byte: bit 7 puts a valid opening (cookie and the device's names) before
// the rest, so that the fuzzer spends its time on messages; bits 0-6 give the
// size of the pieces the rest is appended in (0: all at once). The reader's
// promises are checked on the way: a bounded buffer, at most one event per 24
// bytes, a broken stream stays broken, empty and with a printable reason.

#include "eeg/vrpnmessagereader.h"
#include "eeg/vrpnmessagewriter.h"

#include <cstddef>
#include <cstdint>

struct VrpnReaderExercise
{
    bool ok = true; // every promise held
    int changes = 0; // button changes decoded
    bool broken = false;
};

inline VrpnReaderExercise exerciseVrpnReader(const uint8_t *data, size_t size)
{
    VrpnReaderExercise outcome;
    if (size == 0)
        return outcome;
    const bool opening = data[0] & 0x80;
    const size_t chunk = data[0] & 0x7f;
    ++data;
    --size;

    const QByteArray device = "openvibe-vrpn_button";
    VrpnMessageReader reader(device);
    qsizetype total = qsizetype(size);
    if (opening) {
        QByteArray start = VrpnMessageWriter::cookie();
        start += VrpnMessageWriter::description(VrpnMessageWriter::SenderDescription, 1, device);
        start += VrpnMessageWriter::description(VrpnMessageWriter::TypeDescription, 2, "vrpn_Button Change");
        start += VrpnMessageWriter::description(
            VrpnMessageWriter::TypeDescription, 3, "vrpn_Base pong_message");
        reader.append(start);
        total += start.size();
    }
    auto check = [&outcome](bool condition) {
        if (!condition)
            outcome.ok = false;
        return condition;
    };

    const size_t step = chunk > 0 ? chunk : (size > 0 ? size : 1);
    int events = 0;
    for (size_t at = 0; at < size || (at == 0 && opening); at += step) {
        const size_t length = at < size ? (size - at < step ? size - at : step) : 0;
        if (length > 0)
            reader.append(reinterpret_cast<const char *>(data + at), qsizetype(length));
        // What is left of the last message, plus the new piece (and the opening).
        check(reader.buffered()
            <= qsizetype(VrpnMessageReader::MaxMessageLength) + 8 + qsizetype(length) + 1024);
        VrpnMessageReader::Event event;
        VrpnMessageReader::Result result;
        while ((result = reader.next(event)) == VrpnMessageReader::Result::Event) {
            check(!outcome.broken);
            check(++events <= int(total / 24) + 1);
            if (event.type == VrpnMessageReader::Event::ButtonChange)
                ++outcome.changes;
        }
        if (result == VrpnMessageReader::Result::Broken) {
            outcome.broken = true;
            check(!reader.error().isEmpty());
            for (const char c : reader.error())
                check(c >= 0x20 && c < 0x7f);
            check(reader.buffered() == 0);
        } else {
            check(reader.error().isEmpty());
        }
        if (length == 0)
            break;
    }
    if (outcome.broken) {
        VrpnMessageReader::Event event;
        check(reader.next(event) == VrpnMessageReader::Result::Broken);
    }
    return outcome;
}
