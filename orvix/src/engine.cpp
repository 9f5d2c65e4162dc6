/*
 * Runs the I/O of one device. MessageSender writes to the shared IODevice. CommonReceiver's
 * receive thread reads reports, copies each into a RawBytes and pushes it onto its own TaskQueue.
 * That queue's worker hands items to the callback MessageEngine installs, which routes device-lost
 * markers, posted tasks and received bytes. MessageEngine::start opens the device before starting
 * the receive thread, and stop halts the receiver before closing the device.
 */
#include "engine.h"

#include <cstdio>
#include <exception>

namespace orvix {

namespace detail {
bool& workerAbandoned()
{
    static thread_local bool abandoned = false;
    return abandoned;
}
}  // namespace detail

int MessageSender::send(const uint8_t* bytes, uint32_t length)
{
    // Zero means nothing was attempted: there is no device or it is closed.
    if (!device_ || !device_->isOpen())
        return 0;
    int n = device_->write(bytes, length);
    // A write error closes the device; a frame cut short does not (the
    // device is there, it only lost this frame).
    if (n == -1)
        device_->close();
    return n;
}

int MessageSender::sendRaw(const uint8_t* report, uint32_t length)
{
    if (!device_ || !device_->isOpen())
        return 0;
    // Raw reports exist only on OvxHidDevice; any other IODevice gives 0.
    auto* hid = dynamic_cast<OvxHidDevice*>(device_.get());
    if (!hid)
        return 0;
    return hid->writeRaw(report, length);
}

MessageReceiver::~MessageReceiver()
{
    joinReceiveThread();
}

int MessageReceiver::start()
{
    // A second start while the thread runs does nothing and still returns 1.
    if (thread_.joinable())
        return 1;
    // The timeout is copied, so setReadTimeout after start does not reach a running thread.
    int timeout = readTimeoutMs_;
    thread_ = vyrnos::Thread([this, timeout] { recv(timeout); });
    return 1;
}

void MessageReceiver::joinReceiveThread()
{
    if (thread_.joinable()) {
        // A thread cannot join itself, so a stop issued from the receive thread detaches it
        // instead.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

CommonReceiver::~CommonReceiver()
{
    // The flag is set first so the read loop ends within one read timeout; stopQueue then drops
    // items not yet delivered.
    stop_.store(true);
    joinReceiveThread();
    stopQueue();
}

void CommonReceiver::stop()
{
    // Unlike the destructor, this leaves the queue worker running, so items already queued are
    // still delivered.
    stop_.store(true);
    joinReceiveThread();
}

void CommonReceiver::recv(int timeoutMs)
{
    uint8_t buffer[4096];
    int errors = 0;
    while (!stop_.load()) {
        int n = -1;
        try {
            n = device_ ? device_->read(buffer, sizeof buffer, timeoutMs) : -1;
            // Counts outside 1..4096 fall through as failures; the bound also keeps the uint16_t
            // cast exact.
            if (n > 0 && n <= static_cast<int>(sizeof buffer)) {
                errors = 0;  // only failures in a row mean the device is gone
                push(std::make_shared<RawBytes>(buffer, static_cast<uint16_t>(n), SteadyClock::now()));
                continue;
            }
            // Zero is a read that timed out: not a failure, and the loop rechecks stop_.
            if (n == 0)
                continue;
        } catch (const std::exception&) {
            n = -1;
        }
        // With kMaxReadErrors 3, the fourth failure in a row ends the loop and queues exactly one
        // lost marker.
        if (++errors > kMaxReadErrors) {
            stop_.store(true);
            auto lost = std::make_shared<RawBytes>(nullptr, 0, SteadyClock::now());
            lost->deviceLost = true;
            push(lost);
        }
    }
}

bool CommonReceiver::post(std::function<void()> task)
{
    // The task rides an empty item, so it runs after every report queued before it; push returns 0
    // once the queue is stopping, giving false.
    auto item = std::make_shared<RawBytes>(nullptr, 0, SteadyClock::now());
    item->task = std::move(task);
    return push(std::move(item)) > 0;
}

void CommonReceiver::onData(const std::shared_ptr<RawBytes>& item)
{
    if (callback_ && item)
        callback_(*item);
}

MessageEngine::MessageEngine(std::shared_ptr<IODevice> device, std::shared_ptr<MessageSender> sender,
                             std::shared_ptr<MessageReceiver> receiver)
    : device_(std::move(device)), sender_(std::move(sender)), receiver_(std::move(receiver))
{
    if (receiver_) {
        // Runs on the queue worker and captures this, so the receiver must stop before the engine
        // goes away.
        receiver_->setCallback([this](const RawBytes& raw) -> int {
            if (raw.deviceLost) {
                onDeviceLost();
                return 0;
            }
            if (raw.task) {
                raw.task();
                return 0;
            }
            // Set before onRxData so the handler can read the report's arrival time.
            rxArrival_ = raw.arrival;
            return onRxData(raw.bytes.data(), raw.length);
        });
    }
}

MessageEngine::~MessageEngine()
{
    // The qualified call runs this class's stop and not a derived override.
    MessageEngine::stop();
}

int MessageEngine::start()
{
    if (!device_)
        return -1;
    if (device_->isOpen())
        return -5;
    if (device_->open() != 0) {
        // Closed again so a half-opened device is not left behind.
        device_->close();
        return -5;
    }
    if (receiver_)
        receiver_->start();
    return 0;
}

int MessageEngine::stop()
{
    if (!device_)
        return 0;
    if (receiver_)
        receiver_->stop();
    if (device_->isOpen())
        device_->close();
    return 0;
}

}  // namespace orvix
