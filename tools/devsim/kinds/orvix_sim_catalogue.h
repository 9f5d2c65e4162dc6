// Firmware model of the orvix command catalogue on the simulated device:
// device-initiated reports that tests inject, and a look at the stored state.
// Scenario key "no_units_in_information": true makes a Beta device answer
// the information request with a unit count of 0.
#pragma once

#include "orvix_device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {
namespace orvixsim {

// Beam report (device type, device index, beam index, speech flag).
DEVSIM_EXPORT void reportBeam(OrvixSimDevice& d, uint8_t deviceType, uint8_t deviceIndex, uint8_t beamIndex,
                              uint8_t speech, uint16_t src = 0x0002);
// Gyro slope report (wire 0x00AA) carrying a 4-byte value.
DEVSIM_EXPORT void reportGyro(OrvixSimDevice& d, uint32_t value, uint16_t src = 0x0002);
// Audio-input detection report.
DEVSIM_EXPORT void reportInputDetect(OrvixSimDevice& d, const std::string& data, uint16_t src = 0x0002);
// One audio-record data frame (wire 0x0065).
DEVSIM_EXPORT void reportAudioData(OrvixSimDevice& d, const std::vector<uint8_t>& data, uint16_t src = 0x0002);

// Copy of a unit's stored settings (keys named after the setting), its
// configuration JSON and its sub-index JSON.
DEVSIM_EXPORT nlohmann::json settings(OrvixSimDevice& d, size_t unit);
DEVSIM_EXPORT nlohmann::json configJson(OrvixSimDevice& d, size_t unit);
DEVSIM_EXPORT nlohmann::json subIndexJson(OrvixSimDevice& d, size_t unit);

}  // namespace orvixsim
}  // namespace devsim
