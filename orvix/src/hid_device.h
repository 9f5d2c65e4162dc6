// Byte-device layer under the message engine: one HID interface opened by path.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

struct hid_device_;
typedef struct hid_device_ hid_device;

namespace orvix {

class IODevice
{
public:
    virtual ~IODevice() = default;
    virtual int open() = 0;
    virtual int close() = 0;
    virtual int read(uint8_t* buffer, uint32_t length, int timeoutMs) = 0;
    virtual int write(const uint8_t* bytes, uint32_t length) = 0;
    virtual bool isOpen() const = 0;
    virtual int getOutputReportLen() const { return 0; }
    // Whether the system still lists the device: tells a failed write apart
    // from an unplug.
    virtual bool present() const { return true; }
    // The path it was opened by, for the lines that must say which device.
    virtual std::string name() const { return std::string(); }
};

class HidDevice : public IODevice
{
public:
    explicit HidDevice(std::string path);
    ~HidDevice() override;

    int open() override;
    int close() override;
    int read(uint8_t* buffer, uint32_t length, int timeoutMs) override;
    int write(const uint8_t* bytes, uint32_t length) override;
    bool isOpen() const override;
    int getOutputReportLen() const override { return outputReportLen_; }
    bool present() const override;
    const std::string& path() const { return path_; }
    std::string name() const override { return path_; }

protected:
    // Callers hold lock_ (shared or exclusive).
    int readLocked(uint8_t* buffer, uint32_t length, int timeoutMs);
    int writeLocked(const uint8_t* bytes, uint32_t length);

    std::string path_;
    hid_device* handle_ = nullptr;
    std::vector<uint8_t> writeBuffer_;
    // Reads and writes hold it shared; close holds it exclusive, so a close
    // waits for a read or a frame being written.
    mutable std::shared_mutex lock_;
    int outputReportLen_ = 0;
    int inputReportLen_ = 0;
};

// HID device of the protocol: every output report starts with the protocol's
// report id; frames are cut into output reports of the device's length.
class OvxHidDevice : public HidDevice
{
public:
    OvxHidDevice(std::string path, uint8_t reportId);

    // 0; -2 open failed; -4 report length unknown or the probe failed; -1 no memory.
    int open() override;
    int read(uint8_t* buffer, uint32_t length, int timeoutMs) override;
    // A report of the frame was taken with 0 bytes: the frame is incomplete.
    static constexpr int kCutShort = -2;
    // Writes a frame as ceil(n / (L - 1)) reports of L bytes, zero padded.
    // Returns the bytes hidapi took, 0 for an empty frame, -1 when a write
    // failed, kCutShort when a report took nothing.
    int write(const uint8_t* frame, uint32_t length) override;
    // One report as given (first byte = its report id), padded to the output
    // report length.
    int writeRaw(const uint8_t* report, uint32_t length);
    uint8_t reportId() const { return reportId_; }

private:
    uint8_t reportId_;
    std::vector<uint8_t> descriptor_;
    std::mutex writeLock_;
};

}  // namespace orvix
