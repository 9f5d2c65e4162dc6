#include "threadstart.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace vyrnos::crash {

namespace {

pthread_key_t g_altStackKey;
bool g_altStackKeyMade = false;
pthread_once_t g_altStackOnce = PTHREAD_ONCE_INIT;

void releaseThreadAltStack(void* stack)
{
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    std::free(stack);
}

}  // namespace

size_t altStackBytes()
{
    return std::max<size_t>(SIGSTKSZ, 64 * 1024);
}

bool ensureThreadAltStack()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true;  // the thread has one (the sanitizers' runtimes set their own)
    ::pthread_once(&g_altStackOnce,
                   [] { g_altStackKeyMade = ::pthread_key_create(&g_altStackKey, releaseThreadAltStack) == 0; });
    // Without the key the stack could not be freed when the thread ends.
    if (!g_altStackKeyMade)
        return false;
    // From the heap, not a mapping of its own: threads come and go with
    // devices, and unmapping stalls every other thread.
    void* memory = std::malloc(altStackBytes());
    if (!memory)
        return false;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = altStackBytes();
    if (::sigaltstack(&ss, nullptr) != 0) {
        std::free(memory);
        return false;
    }
    // Freed (and switched off) when the thread ends.
    if (::pthread_setspecific(g_altStackKey, memory) != 0) {
        releaseThreadAltStack(memory);
        return false;
    }
    return true;
}

}  // namespace vyrnos::crash

// The program's definition takes the place of the C library's for every
// module; each call is handed on to it.
namespace {

struct ThreadStart
{
    void* (*routine)(void*);
    void* arg;
};

// Said once, on stderr (a thread may start before the log, or after it).
void sayNoAltStack()
{
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    static const char text[] = "Vyrnos: a thread started without an alternate signal stack; a stack overflow on it "
                               "writes no crash dump\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
}

void* startOnAltStack(void* p)
{
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    std::free(p);
    if (!vyrnos::crash::ensureThreadAltStack())
        sayNoAltStack();
    return start.routine(start.arg);
}

using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreateFn nextPthreadCreate()
{
    static const PthreadCreateFn next = reinterpret_cast<PthreadCreateFn>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                                      void* (*routine)(void*), void* arg) noexcept
{
    const PthreadCreateFn next = nextPthreadCreate();
    if (!next)
        return EAGAIN;
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (!start)
        return next(thread, attr, routine, arg);
    start->routine = routine;
    start->arg = arg;
    const int rc = next(thread, attr, startOnAltStack, start);
    if (rc != 0)
        std::free(start);
    return rc;
}
