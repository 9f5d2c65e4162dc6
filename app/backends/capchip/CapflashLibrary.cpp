/*
 * Forwards each CapflashLibrary call unchanged to the matching capflash export and returns its
 * result, and keeps one process-wide instance that current() hands out. That instance is created
 * on first use unless setCurrent() has installed another. A mutex guards the slot, so either call
 * can be made from any thread.
 */
#include "CapflashLibrary.h"

#include <capflash/capflash.h>

#include <mutex>

int CapflashLibrary::deviceConnect()
{
    return MS2131_upg_DeviceConnect();
}
int CapflashLibrary::setChip(uint8_t index)
{
    return MS2131_upg_SetChip(index);
}
int CapflashLibrary::setChipByPath(const char* path)
{
    return MS2131_upg_SetChipByPath(path);
}
int CapflashLibrary::downloadFirmware(uint8_t* image, uint32_t length)
{
    return MS2131_upg_DownLoad_Firmware(image, length);
}
int CapflashLibrary::micOnControl(uint8_t on)
{
    return MS2131_upg_MIC_ON_Control(on);
}
int CapflashLibrary::hdmiAudioOn(uint8_t on)
{
    return MS2131_HDMI_Audio_ON(on);
}
int CapflashLibrary::getMicStatus()
{
    return MS2131_Get_MIC_status();
}
int CapflashLibrary::getHdmiAudioStatus()
{
    return MS2131_Get_HDMI_Audio_status();
}
int CapflashLibrary::readVersion(uint8_t unused, wchar_t* text)
{
    return MS2131_ReadVersion(unused, text);
}
int CapflashLibrary::readSerialNumber(uint8_t count, uint8_t* out)
{
    return MS2131_ReadSerialNumber(count, out);
}
int CapflashLibrary::writeMicGain(uint8_t* gain)
{
    return MS2131_WriteMICGain(gain);
}
int CapflashLibrary::readMicGain(uint8_t* gain)
{
    return MS2131_upg_read_MIC_Gain(gain);
}

namespace {
std::mutex g_mutex;
// A function-local static, so the slot is built on first use rather than depending on static
// initialisation order.
std::shared_ptr<CapflashLibrary>& slot()
{
    static std::shared_ptr<CapflashLibrary> lib;
    return lib;
}
}  // namespace

std::shared_ptr<CapflashLibrary> CapflashLibrary::current()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A null slot, whether never set or cleared by setCurrent(nullptr), is refilled with a default
    // instance that calls the real exports.
    if (!slot())
        slot() = std::make_shared<CapflashLibrary>();
    return slot();
}

void CapflashLibrary::setCurrent(std::shared_ptr<CapflashLibrary> lib)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    slot() = std::move(lib);
}
