// Upgrades every attached device of one vendor/product id in parallel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fleetflash {

enum class PollResult { Success, Failed, Stalled, TimedOut };

struct PollTiming
{
    int limitSeconds = 300;  // give up after this much polling
    int stepSeconds = 10;    // pause between polls
    int stallPolls = 3;      // unchanged polls below 100% that count as a stall
};

// Polls an upgrade in progress. `wait(seconds)` pauses; `progress` and
// `state` read what the callbacks stored last.
PollResult pollUpgrade(const std::function<uint16_t()>& progress, const std::function<int()>& state,
                       const std::function<void(int)>& wait, const PollTiming& timing = {},
                       uint16_t* stalledAt = nullptr);

// Exit statuses besides 0 (success): -1 usage or a failed open during
// "getdeviceinfo", -2 unknown strategy, -3 no matching device, and:
constexpr int kExitSomeFailed = 1;    // not every device upgraded / answered
constexpr int kExitBadFirmware = -4;  // the firmware file is missing, unreadable or no container

// Upgrade destination for a cascade of `units` units: 2 + 4 + ... (2 << (units-1)).
// A count of 0 gives the main unit (2): an upgrade always addresses a unit.
uint16_t destinationFor(uint16_t units);

// Integer in [min, max], base 10 or "0x"-prefixed base 16; false for anything else.
bool parseNumber(const std::string& text, long min, long max, long& out);

// The whole program; returns its exit status.
int run(const std::vector<std::string>& args);

}  // namespace fleetflash
