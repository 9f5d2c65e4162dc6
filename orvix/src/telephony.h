// Telephony HID reports: hook and mute buttons, volume keys, indicators.
#pragma once

#include <orvix/orvix.h>

#include <atomic>
#include <cstdint>

namespace orvix {

class HumanInterfaceEventHandler {
public:
    int onInputReport(const uint8_t* report, uint64_t length);
    void setEventCallback(EventCallbackDelegate* delegate) { delegate_.store(delegate); }

private:
    std::atomic<EventCallbackDelegate*> delegate_{nullptr};
};

}  // namespace orvix
