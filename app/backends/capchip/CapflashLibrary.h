// The capture-chip library as the worker sees it. The program calls the real
// capflash_64 exports; tests hand the worker a fake to show faults that the
// simulated chip cannot (a download that blocks, a library that refuses).
#pragma once

#include <cstdint>
#include <memory>

class CapflashLibrary
{
public:
    virtual ~CapflashLibrary() = default;

    virtual int deviceConnect();
    virtual int setChip(uint8_t index);
    virtual int setChipByPath(const char* path);
    virtual int downloadFirmware(uint8_t* image, uint32_t length);
    virtual int micOnControl(uint8_t on);
    virtual int hdmiAudioOn(uint8_t on);
    virtual int getMicStatus();
    virtual int getHdmiAudioStatus();
    virtual int readVersion(uint8_t unused, wchar_t* text);
    virtual int readSerialNumber(uint8_t count, uint8_t* out);
    virtual int writeMicGain(uint8_t* gain);
    virtual int readMicGain(uint8_t* gain);

    // The library the worker calls: the real one unless a test set another.
    static std::shared_ptr<CapflashLibrary> current();
    // Tests only, while no request is being served; null restores the real one.
    static void setCurrent(std::shared_ptr<CapflashLibrary> lib);
};
