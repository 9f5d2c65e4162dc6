// Firmware upgrade state of one accessor.
#pragma once

namespace orvix {

class DfuHelper {
public:
    DfuHelper() = default;
};

}  // namespace orvix
