// The simulated system behind the SDK, as read from tea_sdk_config.json.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TeaInsideSdk {

constexpr int kSimOtaSteps = 5;  // progress counts 1..5 (x20 = percent)
constexpr int kSimMaxMicrophoneDelayMs = 1000;

struct SimUnit
{
    std::string sn;
    std::string product_name;
    std::string zunfel_version;
    std::string product_type;
    bool connected = true;
    bool unplugged = false;  // away because the system's interface was unplugged
    bool microphone = true;
    bool speaker = false;
    bool speaker_mute = false;
    float speaker_max_volume = 1.0f;
    int microphone_delay_ms = 100;
    int zooming_mode = 0;
    int range_mode = 0;
    int orientation_mode = 0;
    std::vector<std::string> log;
};

struct SimSystem
{
    int device_mode = 1;
    int working_mode = 0;
    int speaker_eq_mode = 0;
    float speaker_overall_volume = 0.5f;
    bool microphone_overall_mute = false;
    float ai_ns_aggressiveness = 0.9f;
    float traditional_ns_aggressiveness = 0.95f;
    // The system reports its mute states (as after a restart) once it is
    // initialised and again whenever its microphone mute is read.
    bool report_mute = false;
};

struct SimOta
{
    int step_ms = 200;
    int result = 0;
    std::string new_version;
    bool reboot = true;
};

struct SimAudio
{
    int interval_ms = 0;  // 0: no audio is handed over
    uint32_t sample_rate = 16000;
    uint32_t channels = 1;
    uint32_t bits_per_sample = 16;
    uint32_t block_bytes = 640;
};

struct SimConfig
{
    SimSystem system;
    std::vector<SimUnit> units;
    SimOta ota;
    int reboot_offline_ms = 1500;
    int reboot_after_init_ms = 0;  // > 0: the system restarts once by itself then
    SimAudio audio;
    std::map<std::string, int> errors;
};

// False with a message naming the offending member; *out is then unchanged.
bool loadSimConfig(const std::string& path, SimConfig* out, std::string* error);
bool parseSimConfig(const std::string& text, SimConfig* out, std::string* error);
bool parseSimUnit(const std::string& text, SimUnit* out, std::string* error);

}  // namespace TeaInsideSdk
