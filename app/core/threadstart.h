// The program's pthread_create: every thread the process starts (std::thread,
// QThread and Qt's own, the libraries' threads) begins on an alternate signal
// stack, so that a stack overflow on it still reaches the crash handler
// (crashdump): a signal has no stack to run on otherwise.
#pragma once

#include <cstddef>

namespace vyrnos::crash {

// Gives the calling thread an alternate signal stack (freed when it ends)
// unless it has one; false when none could be set. Every thread the process
// starts calls it first.
bool ensureThreadAltStack();
// The size of each alternate stack, the main thread's too.
size_t altStackBytes();

}  // namespace vyrnos::crash
