// The machine's own costs that the program's ratios rest on, to be read
// beside them: the start-up's extra libraries, heap and fonts cost page
// faults, and each hand-off between threads of an arrival (the opener, the
// library's queue worker, the GUI thread) costs a wake-up. On a virtual
// machine both can be tens of times what they cost on bare hardware, and
// change from hour to hour with the host's load.
//   machine.page_fault_us: first write to a fresh anonymous page (µs per page).
//   machine.wake_idle_cpu_us: from a condition variable's notify until the
//     waiting thread runs, the waiter alone on another CPU that has been idle
//     for 5 ms (the hand-off of an arrival).
//   machine.wake_same_cpu_us: the same with both threads on one CPU.
// Each is the median of its samples.
#include "figures.h"
#include "pairs.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::median;

double pageFaultUs()
{
    const size_t pages = 2000, page = 4096;
    std::vector<double> runs;
    for (int r = 0; r < 9; ++r) {
        void* p = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return -1;
        auto* bytes = static_cast<volatile char*>(p);
        const auto start = Clock::now();
        for (size_t i = 0; i < pages; ++i)
            bytes[i * page] = 1;
        runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(pages));
        munmap(p, pages * page);
    }
    return median(runs);
}

bool pin(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// µs from notify to the waiter running, per round; the waiter on waiterCpu,
// the notifier on notifierCpu, which works 30 µs after each notify (as a
// thread that posts work goes on with its own).
std::vector<double> wakeUs(int notifierCpu, int waiterCpu, int rounds)
{
    std::mutex m;
    std::condition_variable cv;
    bool posted = false, taken = true;
    Clock::time_point sentAt;
    std::vector<double> latencies;
    std::thread waiter([&] {
        pin(waiterCpu);
        for (int i = 0; i < rounds; ++i) {
            std::unique_lock<std::mutex> g(m);
            cv.wait(g, [&] { return posted; });
            latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sentAt).count());
            posted = false;
            taken = true;
            cv.notify_all();
        }
    });
    pin(notifierCpu);
    for (int i = 0; i < rounds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::unique_lock<std::mutex> g(m);
            cv.wait(g, [&] { return taken; });
            taken = false;
            posted = true;
            sentAt = Clock::now();
        }
        cv.notify_all();
        const auto busyUntil = Clock::now() + std::chrono::microseconds(30);
        while (Clock::now() < busyUntil) {
        }
    }
    waiter.join();
    return latencies;
}

}  // namespace

int main(int argc, char** argv)
{
    bool text = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_format=json") == 0)
            text = false;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    const int first = cpus.empty() ? 0 : cpus.front();
    // Waiters on up to three other CPUs: one CPU's host thread may be kept
    // warmer than another's.
    std::vector<double> idle;
    for (size_t i = 1; i < std::min<size_t>(cpus.size(), 4); ++i) {
        const std::vector<double> some = wakeUs(first, cpus[i], 100);
        idle.insert(idle.end(), some.begin(), some.end());
    }
    if (idle.empty())
        idle = wakeUs(first, first, 100);
    const bench::Figures figures{{"machine.page_fault_us", pageFaultUs()},
                                 {"machine.wake_idle_cpu_us", median(idle)},
                                 {"machine.wake_same_cpu_us", median(wakeUs(first, first, 100))}};
    bench::printFigures(figures, text, 2);
    return 0;
}
