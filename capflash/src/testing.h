// Hooks for tests of the library's own code (not exported by the .so).
#pragma once

#include "chip.h"

namespace capflash::testing {
// Forgets every found chip and closes the open one.
void reset();
// The type probed for the open chip (0 before any probe).
int openChipType();
}  // namespace capflash::testing
