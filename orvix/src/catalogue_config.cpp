// Request operations.
#include "accessor_impl.h"

namespace orvix {

int DeviceAccessorImpl::setConfigJson(const char*, uint64_t, uint16_t) { return -1; }
int DeviceAccessorImpl::getConfigJson(uint16_t) { return -1; }
int DeviceAccessorImpl::setDefaultConfigJson(uint16_t) { return -1; }
int DeviceAccessorImpl::getDefaultConfigJson(uint16_t) { return -1; }
int DeviceAccessorImpl::setRtspStreamUrl(const char*, uint64_t) { return -1; }
int DeviceAccessorImpl::getRtspStreamUrl() { return -1; }
int DeviceAccessorImpl::getIPConfig() { return -1; }
int DeviceAccessorImpl::setDHCPState(uint8_t, EnableState) { return -1; }
int DeviceAccessorImpl::getDHCPState(uint8_t) { return -1; }
int DeviceAccessorImpl::setIPAddress(uint8_t, uint32_t) { return -1; }
int DeviceAccessorImpl::getIPAddress(uint8_t) { return -1; }
int DeviceAccessorImpl::setNetmask(uint8_t, uint32_t) { return -1; }
int DeviceAccessorImpl::getNetmask(uint8_t) { return -1; }
int DeviceAccessorImpl::setGateway(uint8_t, uint32_t) { return -1; }
int DeviceAccessorImpl::getGateway(uint8_t) { return -1; }
int DeviceAccessorImpl::setMacAddress(uint8_t, uint64_t) { return -1; }
int DeviceAccessorImpl::getMacAddress(uint8_t) { return -1; }
int DeviceAccessorImpl::setViscaUdpPort(uint32_t) { return -1; }
int DeviceAccessorImpl::getViscaUdpPort() { return -1; }
int DeviceAccessorImpl::getExternalSpeakerConfigJson(uint16_t) { return -1; }
int DeviceAccessorImpl::setExternalSpeakerConfigJson(const char*, uint64_t, uint16_t) { return -1; }
int DeviceAccessorImpl::getConfigJsonSubIndex(const uint8_t*, uint64_t) { return -1; }
int DeviceAccessorImpl::setConfigJsonSubIndex(const char*, uint64_t, const uint8_t*, uint64_t) { return -1; }
int DeviceAccessorImpl::getPositionNumberJson(uint16_t) { return -1; }
int DeviceAccessorImpl::setPositionNumberJson(const char*, uint64_t, uint16_t) { return -1; }
int DeviceAccessorImpl::setNoltWifiSSID(const char*, int) { return -1; }
int DeviceAccessorImpl::getNoltWifiSSID() { return -1; }
int DeviceAccessorImpl::setConfigJsonBySn(const char*, uint64_t) { return -1; }
int DeviceAccessorImpl::getConfigJsonBySn(const char*, uint64_t) { return -1; }

}  // namespace orvix
