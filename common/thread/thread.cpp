#include "thread/thread.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>

namespace vyrnos {

namespace {

void* trampoline(void* arg)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    try {
        (*body)();
    } catch (...) {
        std::terminate();  // as std::thread does
    }
    return nullptr;
}

}  // namespace

Thread::Thread(std::function<void()> body)
{
    auto heapBody = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc == 0) {
        pthread_attr_setstacksize(&attr, kStackBytes);
        rc = pthread_create(&handle_, &attr, trampoline, heapBody.get());
        pthread_attr_destroy(&attr);
    }
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "cannot start a thread");
    heapBody.release();  // the thread owns it now
    joinable_ = true;
}

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_), joinable_(other.joinable_)
{
    other.joinable_ = false;
}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (joinable_)
        std::terminate();
    handle_ = other.handle_;
    joinable_ = other.joinable_;
    other.joinable_ = false;
    return *this;
}

Thread::~Thread()
{
    if (joinable_)
        std::terminate();
}

std::thread::id Thread::get_id() const noexcept
{
    // libstdc++'s id wraps the pthread handle, as this_thread::get_id() does.
    return joinable_ ? std::thread::id(handle_) : std::thread::id();
}

void Thread::join()
{
    if (!joinable_)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "thread is not joinable");
    if (pthread_equal(handle_, pthread_self()))
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur), "thread joins itself");
    const int rc = pthread_join(handle_, nullptr);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "cannot join a thread");
    joinable_ = false;
}

void Thread::detach()
{
    if (!joinable_)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "thread is not joinable");
    pthread_detach(handle_);
    joinable_ = false;
}

}  // namespace vyrnos
