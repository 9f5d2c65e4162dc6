/*
 * Adds a simulated orvix device, filling in vid and pid when the configuration lacks them, and
 * returns it cast to the orvix device type.
 */
#include "orvix_fixture.h"

namespace orvix_test {

std::shared_ptr<devsim::OrvixSimDevice> OrvixSimTest::addDevice(nlohmann::json cfg)
{
    if (!cfg.contains("vid"))
        cfg["vid"] = 0x0525;
    if (!cfg.contains("pid"))
        cfg["pid"] = 0xA4B7;
    auto dev = devsim::Simulator::instance().add("orvix", cfg);
    return std::dynamic_pointer_cast<devsim::OrvixSimDevice>(dev);
}

}  // namespace orvix_test
