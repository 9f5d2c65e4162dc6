// Telephony reports and the indicator setters.
#include "accessor_impl.h"
#include "telephony.h"

namespace orvix {

int HumanInterfaceEventHandler::onInputReport(const uint8_t*, uint64_t) { return -1; }

void DeviceAccessorImpl::initTelephony() { telephony_ = std::make_unique<HumanInterfaceEventHandler>(); }
void DeviceAccessorImpl::onTelephonyReport(const uint8_t* report, uint16_t length) {
    if (telephony_) telephony_->onInputReport(report, length);
}
void DeviceAccessorImpl::setTelephonyDelegate(EventCallbackDelegate* delegate) {
    if (telephony_) telephony_->setEventCallback(delegate);
}
int DeviceAccessorImpl::setMuted(bool) { return -1; }
int DeviceAccessorImpl::setOffHook(bool) { return -1; }

}  // namespace orvix
