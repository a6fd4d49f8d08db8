// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/oneswitchinjector.h"

namespace {
constexpr int kReturn = 0x0D;
constexpr int kLeft = 0x25, kDown = 0x28; // the arrows, Left to Down
} // namespace

OneSwitchInjector::OneSwitchInjector(KeySender &injector, std::function<bool()> oneSwitch, QObject *parent)
    : QObject(parent)
    , m_injector(injector)
    , m_oneSwitch(std::move(oneSwitch))
{
}

bool OneSwitchInjector::pressKey(int code)
{
    // Only the range test uses the low byte: 0x127 gives 0x27, an arrow.
    const int key = code & 0xFF;
    // Calling an empty std::function would throw, so it is tested first; only arrows ask it.
    if (key >= kLeft && key <= kDown && m_oneSwitch && m_oneSwitch())
        return m_injector.pressKey(kReturn);
    // The whole code, higher bits included.
    return m_injector.pressKey(code);
}
