// Firmware container reader.
#pragma once

namespace orvix {

class BinParser {
public:
    BinParser();
    ~BinParser();
};

}  // namespace orvix
