#pragma once

#include <string>

namespace TeaInsideSdk {

// MD5 of a whole file as 32 lower-case hex digits; false when it cannot be read.
bool md5OfFile(const std::string& path, std::string* hex);

}  // namespace TeaInsideSdk
