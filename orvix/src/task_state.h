// Which synchronous requests have a thread waiting for their answer.
#pragma once

#include "frame.h"

#include <map>
#include <mutex>

namespace orvix {

class ProtocolTaskStateManager
{
public:
    enum TaskState { kIdle = 0, kWaiting = 1, kReady = 2 };

    ProtocolTaskStateManager()
    {
        states_[0xA0003] = kIdle;  // Alpha device information
        states_[0xB0002] = kIdle;  // Beta device information
        states_[0xC0110] = kIdle;  // configuration JSON of a unit
    }

    // Ignored for commands that are not registered.
    void setTaskState(UniCmd cmd, TaskState s)
    {
        std::lock_guard<std::mutex> g(mu_);
        auto it = states_.find(cmd);
        if (it != states_.end())
            it->second = s;
    }
    TaskState taskState(UniCmd cmd) const
    {
        std::lock_guard<std::mutex> g(mu_);
        auto it = states_.find(cmd);
        return it == states_.end() ? kIdle : it->second;
    }
    bool isRegistered(UniCmd cmd) const
    {
        std::lock_guard<std::mutex> g(mu_);
        return states_.count(cmd) != 0;
    }
    bool isTaskAsync(UniCmd cmd) const
    {
        std::lock_guard<std::mutex> g(mu_);
        auto it = states_.find(cmd);
        return it != states_.end() && it->second == kIdle;
    }
    bool isTaskReady(UniCmd cmd) const
    {
        std::lock_guard<std::mutex> g(mu_);
        auto it = states_.find(cmd);
        return it != states_.end() && it->second == kReady;
    }

private:
    mutable std::mutex mu_;
    std::map<UniCmd, TaskState> states_;
};

}  // namespace orvix
