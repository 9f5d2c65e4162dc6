// Request operations.
#include "accessor_impl.h"

namespace orvix {

int DeviceAccessorImpl::setMicUsed(uint32_t) { return -1; }
int DeviceAccessorImpl::startAudioRecord(uint32_t) { return -1; }
int DeviceAccessorImpl::setTestResult(uint32_t, uint32_t) { return -1; }
int DeviceAccessorImpl::getTestResult(uint32_t) { return -1; }
int DeviceAccessorImpl::setEncryptedInfoHardwareId(const char*, uint32_t) { return -1; }
int DeviceAccessorImpl::setEncryptedInfoSerialNumber(const char*, uint32_t) { return -1; }
int DeviceAccessorImpl::getEncryptedInfo(uint32_t) { return -1; }
int DeviceAccessorImpl::testAudioConsistency(TestTaskCommand) { return -1; }
int DeviceAccessorImpl::testNetworkPort(TestTaskCommand) { return -1; }
int DeviceAccessorImpl::getDeviceUniqueId(const char*, uint32_t) { return -1; }
int DeviceAccessorImpl::setDeviceUniqueId() { return -1; }
int DeviceAccessorImpl::setAFCalibration() { return -1; }
int DeviceAccessorImpl::getAFCalibrationResult() { return -1; }
int DeviceAccessorImpl::getDDRCapacity() { return -1; }
int DeviceAccessorImpl::setLensCenter(uint32_t) { return -1; }
int DeviceAccessorImpl::getRS232TestResult() { return -1; }
int DeviceAccessorImpl::testKey(TestTaskCommand) { return -1; }
int DeviceAccessorImpl::testLed(TestTaskCommand) { return -1; }
int DeviceAccessorImpl::testSDCardState() { return -1; }
int DeviceAccessorImpl::testWIFIState(TestTaskCommand) { return -1; }
int DeviceAccessorImpl::testBluetoothState(TestTaskCommand) { return -1; }
int DeviceAccessorImpl::testBadFlashBlock() { return -1; }

}  // namespace orvix
