// Firmware upgrade engine.
#include "accessor_impl.h"
#include "bin_parser.h"
#include "dfu_helper.h"
#include "fbf_helper.h"

namespace orvix {

void DeviceAccessorImpl::initUpgrade() {
    dfuHelper_ = std::make_unique<DfuHelper>();
    fbfHelper_ = std::make_unique<FbfHelper>();
    binParser_ = std::make_unique<BinParser>();
}
void DeviceAccessorImpl::failTransfersOnDeviceLost() {}

void DeviceAccessorImpl::setUpgradeStrategy(UpdateStrategy) { }
void DeviceAccessorImpl::setUpgradeDeviceDst(uint16_t) { }
void DeviceAccessorImpl::setUpdatePacketInterval(uint16_t) { }
void DeviceAccessorImpl::setUpgradeUltraDstEnabled(EnableState) { }
void DeviceAccessorImpl::setUpgradeDeviceUltraDst(const uint8_t*, int) { }
int DeviceAccessorImpl::startFirmwareUpgrade(const char*, uint64_t) { return -1; }
int DeviceAccessorImpl::startFirmwareUpgrade(const char*) { return -1; }

int DeviceAccessorImpl::startUpgrade() { return 0; }
int DeviceAccessorImpl::startUpgradeEx() { return 0; }
int DeviceAccessorImpl::sendUpgradeInfo() { return 0; }
int DeviceAccessorImpl::sendUpgradeInfoEx() { return 0; }
int DeviceAccessorImpl::sendUpgradeData() { return 0; }
int DeviceAccessorImpl::sendUpgradeDataEx() { return 0; }
int DeviceAccessorImpl::stopUpgrade() { return 0; }
int AlphaDeviceAccessor::startUpgrade() { return 0; }
int AlphaDeviceAccessor::startUpgradeEx() { return 0; }
int AlphaDeviceAccessor::sendUpgradeInfo() { return 0; }
int AlphaDeviceAccessor::sendUpgradeInfoEx() { return 0; }
int AlphaDeviceAccessor::sendUpgradeData() { return 0; }
int AlphaDeviceAccessor::sendUpgradeDataEx() { return 0; }
int AlphaDeviceAccessor::stopUpgrade() { return 0; }
int BetaDeviceAccessor::startUpgrade() { return 0; }
int BetaDeviceAccessor::startUpgradeEx() { return 0; }
int BetaDeviceAccessor::sendUpgradeInfo() { return 0; }
int BetaDeviceAccessor::sendUpgradeInfoEx() { return 0; }
int BetaDeviceAccessor::sendUpgradeData() { return 0; }
int BetaDeviceAccessor::sendUpgradeDataEx() { return 0; }
int BetaDeviceAccessor::stopUpgrade() { return 0; }

}  // namespace orvix
