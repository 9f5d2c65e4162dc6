// Threads per device (the protocol library's, the simulator's): std::thread's
// interface with a stack of a set size.
//
// std::thread takes the process default (8 MiB here), which glibc keeps
// only a few of for re-use; every open device starts three threads, so a
// hub's worth of devices arriving together mapped and unmapped hundreds of
// MiB, and each unmap stalls every other thread of the program.
#pragma once

#include <functional>
#include <pthread.h>
#include <thread>

namespace vyrnos {

class Thread
{
public:
    // Enough for the protocol engine's buffers and its delegate's callbacks;
    // the sanitizers' instrumentation takes several times as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr size_t kStackBytes = 4u << 20;
#else
    static constexpr size_t kStackBytes = 512u << 10;
#endif

    Thread() noexcept = default;
    // Starts `body`; throws std::system_error when no thread can be made.
    explicit Thread(std::function<void()> body);
    Thread(Thread&& other) noexcept;
    // As std::thread: assigning over, or destroying, a joinable thread terminates.
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool joinable() const noexcept { return joinable_; }
    std::thread::id get_id() const noexcept;
    void join();
    void detach();

private:
    pthread_t handle_{};
    bool joinable_ = false;
};

}  // namespace vyrnos
