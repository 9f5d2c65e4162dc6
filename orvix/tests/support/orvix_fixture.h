// Test fixture: a clean simulator, simulated orvix devices and accessors
// built with short time-outs so that tests do not wait seconds.
#pragma once

#include "accessor_impl.h"
#include "devsim/devsim.h"
#include "orvix_device.h"
#include "threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvix_test {

// Short engine time-outs for tests; the shipped defaults are 1000 / 2000 ms.
inline orvix::EngineTimings fastTimings()
{
    orvix::EngineTimings t;
    t.readTimeoutMs = 50;
    t.syncTimeoutMs = 300;
    t.quietGap = std::chrono::milliseconds(100);
    return t;
}

// Short reads, but generous waits: on a loaded machine the reports of one
// reply may come far apart, and an answer late.
inline orvix::EngineTimings patientTimings()
{
    orvix::EngineTimings t = fastTimings();
    t.quietGap = std::chrono::seconds(30);
    t.syncTimeoutMs = 5000;
    return t;
}

// The requests of one wire command that the simulated device received.
inline std::vector<devsim::OrvixFrame> framesOf(const devsim::OrvixSimDevice& d, uint16_t cmd)
{
    std::vector<devsim::OrvixFrame> out;
    for (auto& f : d.requests())
        if (f.cmd == cmd)
            out.push_back(f);
    return out;
}

// Waits until pred() holds or the time runs out.
inline bool eventually(const std::function<bool()>& pred, int timeoutMs = 2000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

// Test accessors derive from the families; the threads must stop before
// the first destructor of the chain runs, or the queue worker may call a
// virtual function while the object changes type under it.
template <typename T> struct Closing final : T
{
    using T::T;
    ~Closing() override { this->shutdown(); }
};

class OrvixSimTest : public ::testing::Test
{
protected:
    void SetUp() override { devsim::Simulator::instance().clear(); }
    void TearDown() override { devsim::Simulator::instance().clear(); }

    // Plugs in a simulated orvix device ("path" defaults to sim:orvix:<n>).
    std::shared_ptr<devsim::OrvixSimDevice> addDevice(nlohmann::json cfg);

    // Builds an accessor of type T (an orvix accessor class) on the device at
    // path and starts it; null when start fails (the accessor is deleted).
    template <typename T = orvix::BetaDeviceAccessor>
    std::unique_ptr<T> open(const std::string& path, orvix::ProtocolType protocol = orvix::PROTOCOL_BETA,
                            orvix::EngineTimings timings = fastTimings())
    {
        const uint8_t reportId = protocol == orvix::PROTOCOL_ALPHA ? 0 : 5;
        auto device = std::make_shared<orvix::OvxHidDevice>(path, reportId);
        auto sender = std::make_shared<orvix::CommonSender>(device);
        auto receiver = std::make_shared<orvix::CommonReceiver>(device);
        std::unique_ptr<T> a(new Closing<T>(device, sender, receiver, protocol, timings));
        if (a->start() != 0)
            return nullptr;
        return a;
    }
};

}  // namespace orvix_test
