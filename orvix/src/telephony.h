// Telephony buttons and lights on plain HID reports: input report 1 carries
// hook and mute buttons, input report 2 the volume keys, output report 3
// drives the off-hook and mute indicators.
#pragma once

#include "orvix/orvix.h"

#include <atomic>
#include <cstdint>

namespace orvix {

class HumanInterfaceEventHandler
{
public:
    // 0 handled, -1 report id other than 1 or 2, -2 unknown volume key.
    int onInputReport(const uint8_t* report, uint64_t length);

    bool muted() const { return muted_.load(); }
    bool offHook() const { return offHook_.load(); }
    int setMuted(bool on)
    {
        muted_.store(on);
        return 0;
    }
    int setOffHook(bool on)
    {
        offHook_.store(on);
        return 0;
    }

    void setEventCallback(EventCallbackDelegate* delegate) { delegate_.store(delegate); }
    EventCallbackDelegate* eventCallback() const { return delegate_.load(); }

    // Output report 3 for the given states.
    static void buildOutputReport(bool offHook, bool muted, uint8_t out[2])
    {
        out[0] = 3;
        out[1] = uint8_t((offHook ? 0x01 : 0) | (muted ? 0x04 : 0));
    }

private:
    void emit(HIDEvent ev);

    std::atomic<EventCallbackDelegate*> delegate_{nullptr};
    // Mute-button latch: 0 armed (button seen held), otherwise released. It
    // starts at 2 so releases before the first press do not toggle.
    int latch_ = 2;
    std::atomic<bool> muted_{false};
    std::atomic<bool> offHook_{false};
};

}  // namespace orvix
