// Parameter-file transfer.
#include "accessor_impl.h"
#include "fbf_helper.h"

namespace orvix {

int DeviceAccessorImpl::setFbfParam(const char*, uint16_t) { return -1; }
int DeviceAccessorImpl::getFbfParam(uint16_t) { return -1; }

}  // namespace orvix
