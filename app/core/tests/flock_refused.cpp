// Preloaded into the program by the start-up tests: every flock fails with
// the error number in VYRNOS_TEST_FLOCK_ERRNO, as on a file system that
// cannot lock.
#include <cerrno>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int flock(int, int)
{
    const char* e = std::getenv("VYRNOS_TEST_FLOCK_ERRNO");
    errno = e ? std::atoi(e) : ENOLCK;
    return -1;
}
