// Example sessions against one device of a fixed table; the entry point runs
// a firmware upgrade on the last row.
#include "common/console.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvix;
using example::err;
using example::out;
using example::waitSem;

namespace {

struct ExampleDevice
{
    int vid;
    int pid;
    uint16_t dst;
    const wchar_t* serial;
    const char* firmwarePath;
    bool subIndexEnabled;
    char subIndex[33];
};

// Exit statuses: 0 the upgrade reported success; the others say why not.
constexpr int kExitUpgradeFailed = 1;  // failure reported, or no final state in time
constexpr int kExitBadFirmware = 2;    // firmware file missing, unreadable or no container
constexpr int kExitPrepareFailed = 3;  // the library refused to start the upgrade
constexpr int kExitNoDevice = 4;       // the example device could not be opened

const ExampleDevice kDevices[] = {
    {0x1FC9, 0x826B, 6, nullptr, "resources/firmware_0.bin", false, ""},
    {0x0525, 0xA4AC, 2, nullptr, "resources/firmware_1.bin", false, ""},
    {0x0525, 0xA4B7, 2, nullptr, "resources/firmware_2.bin", false, ""},
    {0x1FC9, 0x826D, 2, nullptr, "resources/firmware_3.bin", false, ""},
    {0x0627, 0xA6C0, 2, nullptr, "", false, ""},
    {0x1FC9, 0x826C, 2, nullptr, "", false, ""},
    {0x0627, 0xA6AF, 2, nullptr, "resources/firmware_6.bin", false, ""},
    {0x1A13, 0x2442, 2, nullptr, "firmware_ota.bin", false, ""},
};

// A firmware file opened once, without blocking, and reached afterwards
// only through what was opened.
class OpenedFirmware
{
public:
    explicit OpenedFirmware(const char* path)
    {
        fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        openErrno_ = errno;
    }
    ~OpenedFirmware()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenedFirmware(const OpenedFirmware&) = delete;
    OpenedFirmware& operator=(const OpenedFirmware&) = delete;

    // Only a regular file is taken: anything else could hold the loader.
    FirmwareFileCheck check(UpdateStrategy strategy) const
    {
        if (fd_ < 0)
            return openErrno_ == ENOENT || openErrno_ == ENOTDIR ? FIRMWARE_FILE_MISSING : FIRMWARE_FILE_UNREADABLE;
        struct stat st
        {
        };
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return FIRMWARE_FILE_UNREADABLE;
        return checkFirmwareFile(path().c_str(), strategy);
    }
    // The opened file itself, for the library to load.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
    int openErrno_ = 0;
};

void printRecords(const std::vector<DeviceInformationSt>& records)
{
    example::printDeviceRecords(records.data(), static_cast<uint16_t>(records.size()), false);
}

int upgradeExample(const ExampleDevice& row, UpdateStrategy strategy)
{
    std::unique_ptr<DeviceAccessor> accessor(DeviceAccessor::Create(row.vid, row.pid, row.serial));
    if (!accessor) {
        out() << "Create device instance failed, EXITED.";
        return kExitNoDevice;
    }
    // Checked before the device is reset: a run without usable firmware
    // leaves the device alone. The file is opened once, and the file checked
    // is the one loaded: its name may meanwhile lead elsewhere (a FIFO there
    // would hold the program).
    const OpenedFirmware firmware(row.firmwarePath);
    const FirmwareFileCheck check = firmware.check(strategy);
    if (check != FIRMWARE_FILE_OK) {
        err() << "Firmware file " << row.firmwarePath << " is " << example::firmwareProblem(check);
        out() << "prepare data for dfu failed! ret = " << 1;
        return kExitBadFirmware;
    }
    auto delegate = std::make_unique<example::CommonEventCbEx>();
    accessor->registerCbDelegate(delegate.get());
    accessor->resetDevice();
    waitSem(2);
    accessor->setUpgradeStrategy(strategy);
    accessor->setUpgradeDeviceDst(row.dst);
    if (row.subIndexEnabled) {
        accessor->setUpgradeUltraDstEnabled(STATE_ENABLE);
        accessor->setUpgradeDeviceUltraDst(reinterpret_cast<const uint8_t*>(row.subIndex), 32);
        out() << "Sub index is enabled and subindex = " << row.subIndex;
    }
    int ret = accessor->startFirmwareUpgrade(firmware.path().c_str());
    if (ret != 0) {
        out() << "prepare data for dfu failed! ret = " << ret;
        // The accessor is still released: its threads must not outlive the program's exit path.
        accessor->unregisterCbDelegate(delegate.get());
        accessor.reset();
        return kExitPrepareFailed;
    }
    waitSem(1000);
    waitSem(1);
    accessor->unregisterCbDelegate(delegate.get());
    accessor.reset();  // joins the library threads before the delegate goes
    if (delegate->lastDfuState() == 3)
        return 0;
    err() << "Upgrade did not succeed (last state " << delegate->lastDfuState() << ")";
    return kExitUpgradeFailed;
}

[[maybe_unused]] void deviceInfoExample(const ExampleDevice& row)
{
    std::unique_ptr<DeviceAccessor> accessor(DeviceAccessor::Create(row.vid, row.pid, row.serial));
    if (!accessor) {
        out() << "Device Accessor Create failed, Program EXITED!";
        return;
    }
    auto delegate = std::make_unique<example::CommonEventCbEx>();
    accessor->registerCbDelegate(delegate.get());
    accessor->resetDevice();
    out() << "getDeviceInfo: begin";
    accessor->getDeviceInfo();
    waitSem(7);
    auto sinceBoot
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    out() << "json:" << sinceBoot.count();
    accessor->getConfigJson(2);
    auto records = accessor->syncGetDeviceInfo();
    if (records.empty()) {
        out() << "Device info failed";
    } else {
        out() << "Sync get device info as below:";
        printRecords(records);
    }
    accessor->unregisterCbDelegate(delegate.get());
    accessor.reset();
}

[[maybe_unused]] void configExample(const ExampleDevice& row)
{
    std::unique_ptr<DeviceAccessor> accessor(DeviceAccessor::Create(row.vid, row.pid, row.serial));
    if (!accessor) {
        out() << "Device Accessor Create failed, Program EXITED!";
        return;
    }
    auto delegate = std::make_unique<example::CommonEventCbEx>();
    accessor->registerCbDelegate(delegate.get());
    accessor->resetDevice();
    if (accessor->syncGetDeviceInfo().empty())
        out() << "Device info failed";
    if (accessor->syncGetConfigJson(2).empty())
        out() << "Device config failed";
    const char* on = "{\"ai\":{\"aiMode\" : 2}}";
    const char* off = "{\"ai\":{\"aiMode\" : 1}}";
    accessor->setConfigJson(on, std::strlen(on), 2);
    waitSem(5);
    accessor->setConfigJson(off, std::strlen(off), 2);
    waitSem(5);
    accessor->unregisterCbDelegate(delegate.get());
    accessor.reset();
}

[[maybe_unused]] void factoryTestExample(const ExampleDevice& row)
{
    std::unique_ptr<DeviceAccessor> base(DeviceAccessor::Create(row.vid, row.pid, row.serial));
    if (!base) {
        out() << "Device Accessor Create failed, Program EXITED!";
        return;
    }
    auto* accessor = dynamic_cast<DeviceAccessorEx*>(base.get());
    if (!accessor)
        return;
    auto delegate = std::make_unique<example::EventCbEx>();
    accessor->registerCbDelegate(delegate.get());
    accessor->resetDevice();
    accessor->getDeviceInfo();
    accessor->testSDCardState();
    accessor->testWIFIState(TEST_TASK_START);
    for (int i = 0; i < 5; ++i) {
        waitSem(2);
        accessor->testWIFIState(TEST_TASK_QUERY);
    }
    accessor->testBluetoothState(TEST_TASK_START);
    for (int i = 0; i < 5; ++i) {
        waitSem(2);
        accessor->testBluetoothState(TEST_TASK_QUERY);
    }
    accessor->testBadFlashBlock();
    waitSem(5);
    accessor->unregisterCbDelegate(delegate.get());
    base.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    // Other arguments are ignored: the example always runs the same way.
    // Asking for help never touches a device.
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "-h" || first == "--help") {
        out() << "Usage: " << argv[0];
        out() << "  Upgrades the example device " << std::hex << kDevices[7].vid << ":" << kDevices[7].pid << std::dec
              << " with " << kDevices[7].firmwarePath << " (strategy 7); other arguments are ignored.";
        out() << "  Exit status: 0 upgrade succeeded, 1 upgrade failed or unfinished, 2 unusable firmware file,";
        out() << "  3 upgrade refused by the library, 4 device not found.";
        return 0;
    }
    return upgradeExample(kDevices[7], Bramel);
}
