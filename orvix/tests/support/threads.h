// Counting this process's threads from /proc. Header only: the tests of the
// shared library use it as well as those of the internals.
//
// pthread_join returns once the kernel has cleared the thread's id, which it
// does on the way out, before the task leaves /proc/self/task. A thread just
// joined may still be listed for a moment, so a count taken at once is one
// too many now and then. Such a thread carries the kernel's exiting flag:
// running threads are those without it, and their count is exact at once.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace orvix_test {

namespace detail {

// The kernel's PF_EXITING: set as a thread enters its exit, before a joiner wakes.
constexpr unsigned long kTaskExiting = 0x4;

// Whether the listed task has begun to exit (or has left already).
inline bool taskExiting(const char* tid)
{
    const std::string path = std::string("/proc/self/task/") + tid + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return true;  // gone between the listing and now
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The name in parentheses may hold anything; the fields follow the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return true;
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
    unsigned long flags = 0;
    if (std::sscanf(p + 1, " %c %d %d %d %d %d %lu", &state, &ppid, &pgrp, &session, &tty, &tpgid, &flags) != 7)
        return true;
    return (flags & kTaskExiting) != 0;
}

template <typename Counted> int countTasks(Counted counted)
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && counted(e->d_name))
                ++n;
        closedir(d);
    }
    return n;
}

}  // namespace detail

// Threads listed for this process, those on their way out included.
inline int threadCount()
{
    return detail::countTasks([](const char*) { return true; });
}

// Threads that have not begun to exit: a joined thread is never among them.
inline int runningThreadCount()
{
    return detail::countTasks([](const char* tid) { return !detail::taskExiting(tid); });
}

// The listed count once it is `expected`, or the last one seen after a
// generous wait: threads that were joined leave the listing soon after.
inline int threadCountOnceAt(int expected, std::chrono::milliseconds patience = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + patience;
    int n = threadCount();
    while (n != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        n = threadCount();
    }
    return n;
}

}  // namespace orvix_test
