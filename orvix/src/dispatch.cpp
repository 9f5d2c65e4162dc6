// Reply dispatch.
#include "accessor_impl.h"

namespace orvix {

int DeviceAccessorImpl::handleReceivedInternalProtocolMessage(const MessagePtr&) { return 0; }
int AlphaDeviceAccessor::handleReceivedInternalProtocolMessage(const MessagePtr& msg) {
    return DeviceAccessorImpl::handleReceivedInternalProtocolMessage(msg);
}
int BetaDeviceAccessor::handleReceivedInternalProtocolMessage(const MessagePtr& msg) {
    return DeviceAccessorImpl::handleReceivedInternalProtocolMessage(msg);
}

}  // namespace orvix
