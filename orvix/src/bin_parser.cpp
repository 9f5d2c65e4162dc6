#include "bin_parser.h"

namespace orvix {

BinParser::BinParser() = default;
BinParser::~BinParser() = default;

}  // namespace orvix
