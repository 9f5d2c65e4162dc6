// Parameter-file transfer state of one accessor.
#pragma once

namespace orvix {

class FbfHelper {
public:
    FbfHelper() = default;
};

}  // namespace orvix
