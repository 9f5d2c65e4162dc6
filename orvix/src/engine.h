// Message engine: per open device a receive thread (HID reads), a queue worker
// (parsing and callbacks) and, in the accessor, a send thread (queued frames).
#pragma once

#include "hid_device.h"
#include "thread/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvix {

using SteadyClock = std::chrono::steady_clock;

// Time-outs of the engine; tests shorten them.
struct EngineTimings
{
    int readTimeoutMs = 1000;                 // one HID read of the receive thread
    int syncTimeoutMs = 2000;                 // a synchronous request
    std::chrono::milliseconds quietGap{500};  // a half-received frame is dropped after this
};

// Received bytes, copied once on the receive thread.
struct RawBytes
{
    RawBytes(const uint8_t* b, uint16_t n, SteadyClock::time_point at) : bytes(b, b + n), length(n), arrival(at) {}
    std::vector<uint8_t> bytes;
    uint16_t length;
    SteadyClock::time_point arrival;
    bool deviceLost = false;     // marker item: the receive thread gave up on the device
    std::function<void()> task;  // marker item: work to run on the queue worker
};

namespace detail {
// Set on a queue worker whose owner was destroyed from inside one of its own
// callbacks: the worker leaves without touching the freed object.
bool& workerAbandoned();
}  // namespace detail

// FIFO with its own worker thread, started by the constructor.
template <typename T> class AsyncQueue
{
public:
    AsyncQueue() : worker_([this] { run(); }) {}
    virtual ~AsyncQueue() { stopQueue(); }
    AsyncQueue(const AsyncQueue&) = delete;
    AsyncQueue& operator=(const AsyncQueue&) = delete;

    // async: append and wake the worker; else handle on the calling thread.
    size_t push(std::shared_ptr<T> item, bool async = true)
    {
        if (!async) {
            onData(item);
            return 0;
        }
        std::lock_guard<std::mutex> g(mu_);
        if (state_ == 2)
            return 0;
        queue_.push_back(std::move(item));
        cv_.notify_one();
        return queue_.size();
    }

    // Lets the worker finish the item in hand and take no other; returns at
    // once. stopQueue() still has to join it.
    void haltQueue()
    {
        std::lock_guard<std::mutex> g(mu_);
        state_ = 2;
        cv_.notify_all();
    }

    // Stops the worker; items still queued are dropped. From the worker
    // itself the thread is released instead of joined.
    void stopQueue()
    {
        {
            std::lock_guard<std::mutex> g(mu_);
            state_ = 2;
            cv_.notify_all();
        }
        if (!worker_.joinable())
            return;
        if (onWorkerThread()) {
            detail::workerAbandoned() = true;
            worker_.detach();
        } else {
            worker_.join();
        }
        std::lock_guard<std::mutex> g(mu_);
        queue_.clear();
    }

    bool onWorkerThread() const { return std::this_thread::get_id() == workerId_.load(); }
    std::thread::id workerId() const { return workerId_.load(); }

protected:
    virtual void onData(const std::shared_ptr<T>& item) = 0;

private:
    void run()
    {
        workerId_.store(std::this_thread::get_id());
        std::unique_lock<std::mutex> g(mu_);
        // A stop that came before the worker first ran must stand.
        if (state_ == 0)
            state_ = 1;
        while (state_ != 2) {
            if (queue_.empty()) {
                cv_.wait(g);
                continue;
            }
            std::shared_ptr<T> item = std::move(queue_.front());
            queue_.pop_front();
            g.unlock();
            onData(item);
            item.reset();
            if (detail::workerAbandoned())
                return;  // the owner is gone
            g.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<T>> queue_;
    int state_ = 0;  // 0 created, 1 running, 2 stopping
    std::atomic<std::thread::id> workerId_{};
    vyrnos::Thread worker_;  // last: starts after the members above exist
};

// Queues that drop every item.
template <typename T> class BaseQueue : public AsyncQueue<T>
{
public:
    ~BaseQueue() override { this->stopQueue(); }

protected:
    void onData(const std::shared_ptr<T>&) override {}
};

class TaskQueue : public AsyncQueue<RawBytes>
{
public:
    ~TaskQueue() override { stopQueue(); }

protected:
    void onData(const std::shared_ptr<RawBytes>&) override {}
};

class MessageSender
{
public:
    explicit MessageSender(std::shared_ptr<IODevice> device) : device_(std::move(device)) {}
    virtual ~MessageSender() = default;
    // 0 when the device is not open, else the device's write result
    // (negative: not sent); a failed write closes the device.
    virtual int send(const uint8_t* bytes, uint32_t length);
    // One raw report through OvxHidDevice::writeRaw; 0 when not possible.
    virtual int sendRaw(const uint8_t* report, uint32_t length);
    const std::shared_ptr<IODevice>& device() const { return device_; }

protected:
    std::shared_ptr<IODevice> device_;
};

class CommonSender : public MessageSender
{
public:
    using MessageSender::MessageSender;
};

class HidSender : public MessageSender
{
public:
    using MessageSender::MessageSender;
};

// Receive callback: bytes of one input report (byte 0 = report id). An empty
// call with lost = true says the device was given up.
using ReceiveCallback = std::function<int(const RawBytes&)>;

class MessageReceiver
{
public:
    explicit MessageReceiver(std::shared_ptr<IODevice> device) : device_(std::move(device)) {}
    virtual ~MessageReceiver();
    virtual int start();
    virtual void stop() = 0;
    virtual void recv(int timeoutMs) = 0;

    void setCallback(ReceiveCallback cb) { callback_ = std::move(cb); }
    void setReadTimeout(int ms) { readTimeoutMs_ = ms; }
    int readTimeout() const { return readTimeoutMs_; }
    const std::shared_ptr<IODevice>& device() const { return device_; }
    // True on the thread that delivers received data to the callback.
    virtual bool onDeliveryThread() const = 0;
    // Stops the delivery of received data (the queue worker).
    virtual void stopDelivery() = 0;
    // No item is delivered after the one in hand; does not wait.
    virtual void haltDelivery() = 0;
    // Runs `task` on the delivery thread after what was received before;
    // false when delivery has stopped.
    virtual bool post(std::function<void()> task) = 0;

protected:
    void joinReceiveThread();

    std::shared_ptr<IODevice> device_;
    ReceiveCallback callback_;
    vyrnos::Thread thread_;
    int readTimeoutMs_ = 1000;
};

class CommonReceiver : public MessageReceiver, public TaskQueue
{
public:
    // Reads that fail in a row before the device counts as lost.
    static constexpr int kMaxReadErrors = 3;

    explicit CommonReceiver(std::shared_ptr<IODevice> device) : MessageReceiver(std::move(device)) {}
    ~CommonReceiver() override;
    void stop() override;
    void recv(int timeoutMs) override;
    bool onDeliveryThread() const override { return onWorkerThread(); }
    void stopDelivery() override { stopQueue(); }
    void haltDelivery() override { haltQueue(); }
    bool post(std::function<void()> task) override;
    bool stopped() const { return stop_.load(); }

protected:
    void onData(const std::shared_ptr<RawBytes>& item) override;

private:
    std::atomic<bool> stop_{false};
};

class MessageEngine
{
public:
    MessageEngine(std::shared_ptr<IODevice> device, std::shared_ptr<MessageSender> sender,
                  std::shared_ptr<MessageReceiver> receiver);
    virtual ~MessageEngine();
    MessageEngine(const MessageEngine&) = delete;
    MessageEngine& operator=(const MessageEngine&) = delete;

    // -1 no device; -5 already open or the open failed; 0 started.
    virtual int start();
    // Stops and joins the receive thread, then closes the device.
    virtual int stop();
    virtual int onRxData(const void* bytes, uint16_t length) = 0;
    virtual int onTxData(const uint8_t* bytes, uint16_t length) = 0;

    const std::shared_ptr<IODevice>& device() const { return device_; }
    const std::shared_ptr<MessageSender>& sender() const { return sender_; }
    const std::shared_ptr<MessageReceiver>& receiver() const { return receiver_; }

protected:
    // The receive thread gave up on the device (runs on the queue worker).
    virtual void onDeviceLost() {}
    // Arrival time of the report onRxData is handling.
    SteadyClock::time_point rxArrival_{};

    std::shared_ptr<IODevice> device_;
    std::shared_ptr<MessageSender> sender_;
    std::shared_ptr<MessageReceiver> receiver_;
};

}  // namespace orvix
