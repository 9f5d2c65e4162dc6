// capflash_64: finds HDMI capture chips of the MS2131 family among the HID
// interfaces, reads their version and serial number, switches microphone and
// HDMI audio, keeps the microphone gain in flash and downloads firmware.
//
// The library drives one chip at a time and keeps it in process-wide state;
// calls are serialised internally, but a caller should still make them from
// one thread, since each call works on whatever chip was selected last.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#define CAPFLASH_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Results of MS2131_upg_DownLoad_Firmware.
#define MS2131_DOWNLOAD_OK 106
#define MS2131_DOWNLOAD_FAILED 107

// Finds every chip (at most 255) and opens the selected one; returns how
// many. A chip chosen by SetChip or SetChipByPath stays chosen by its path,
// wherever the search lists it now; when it is not found, no chip is
// selected (later calls fail until one is chosen) and a line on stderr says
// so. With none chosen, the first is selected.
CAPFLASH_API int MS2131_upg_DeviceConnect(void);
// Opens and initialises chip `index` of the last connect; 1 when opened, else 0.
CAPFLASH_API int MS2131_upg_SetChip(uint8_t index);
// The same for the chip of the last connect at the HID interface `path`
// (several capture units: each device drives the chip at its own path).
// Returns at once when that chip is already open. 0 when no chip of the last
// connect has that path or it no longer answers as a chip: then no chip is
// open or selected, and every later call fails until a chip is selected
// (by SetChip, SetChipByPath, or a search, which selects the first).
CAPFLASH_API int MS2131_upg_SetChipByPath(const char* path);
// Erases, writes and verifies `image` on the selected chip; 106 or 107.
CAPFLASH_API int MS2131_upg_DownLoad_Firmware(uint8_t* image, uint32_t length);
// Microphone and HDMI-audio switches: 1 when the chip took the command.
CAPFLASH_API int MS2131_upg_MIC_ON_Control(uint8_t on);
CAPFLASH_API int MS2131_HDMI_Audio_ON(uint8_t on);
// Switch states as the chip reports them; 0 when it does not answer.
CAPFLASH_API int MS2131_Get_MIC_status(void);
CAPFLASH_API int MS2131_Get_HDMI_Audio_status(void);
// Writes the 8-character firmware version and a terminator into `text`
// (room for 9 wide characters); 1 when it was read.
CAPFLASH_API int MS2131_ReadVersion(uint8_t unused, wchar_t* text);
// Serial number in flash: `count` on success, 0 on failure.
CAPFLASH_API int MS2131_ReadSerialNumber(uint8_t count, uint8_t* out);
CAPFLASH_API int MS2131_WriteSerialNumber(uint8_t count, uint8_t* in);
// Gain record (byte 0 microphone gain, byte 1 HDMI audio setting): the write
// appends it to the flash log and applies the gain, 1 when both happened; the
// read gives the newest entry (gain 0xB4 when the log is empty), 1 when read.
CAPFLASH_API int MS2131_WriteMICGain(uint8_t* gain);
CAPFLASH_API int MS2131_upg_read_MIC_Gain(uint8_t* gain);

#ifdef __cplusplus
}
#endif
