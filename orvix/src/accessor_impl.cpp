#include "accessor_impl.h"

#include "bin_parser.h"
#include "dfu_helper.h"
#include "fbf_helper.h"
#include "telephony.h"
#include "diag.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

EventCallbackDelegate::~EventCallbackDelegate() = default;
EventCallbackDelegateEx::~EventCallbackDelegateEx() = default;
DeviceAccessor::~DeviceAccessor() = default;
DeviceAccessorEx::~DeviceAccessorEx() = default;

DeviceAccessorImpl::DeviceAccessorImpl(std::shared_ptr<IODevice> device, std::shared_ptr<MessageSender> sender,
                                       std::shared_ptr<MessageReceiver> receiver, ProtocolType protocol,
                                       const EngineTimings& timings)
    : MessageEngine(std::move(device), std::move(sender), std::move(receiver)), protocol_(protocol), timings_(timings)
{
    parser_.setQuietGap(timings_.quietGap);
    if (receiver_)
        receiver_->setReadTimeout(timings_.readTimeoutMs);
    initUpgrade();
    initTelephony();
    sendThread_ = vyrnos::Thread([this] { sendLoop(); });
}

DeviceAccessorImpl::~DeviceAccessorImpl()
{
    shutdown();
}

void DeviceAccessorImpl::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    const bool fromCallback = onQueueWorker();
    if (fromCallback)
        diag(
                     "orvix: accessor deleted inside its own callback; refusing to join the queue worker, "
                     "which ends when the callback returns");
    // 0. No callback starts from now on: the worker finishes the item in hand
    // (a callback running now) and takes no other, and that item finds no
    // delegate for any further frame it holds.
    if (receiver_)
        receiver_->haltDelivery();
    delegate_.store(nullptr);
    delegateEx_.store(nullptr);
    setTelephonyDelegate(nullptr);
    // 1. The send thread; frames still queued are not written, and a writer
    // waiting for its queued frame learns so.
    {
        std::lock_guard<std::mutex> g(sendQueueMutex_);
        running_ = false;
        dropQueuedLocked();
        sendCondition_.notify_all();
    }
    if (sendThread_.joinable()) {
        if (sendThread_.get_id() == std::this_thread::get_id())
            sendThread_.detach();
        else
            sendThread_.join();
    }
    // 2. The receive thread, then the device.
    MessageEngine::stop();
    // 3. The queue worker: no callback runs after this (from the worker itself
    // it is released, not joined).
    if (receiver_)
        receiver_->stopDelivery();
    // Wake the synchronous requests still waiting (possible only from other
    // threads) and wait until they have left: a woken waiter still takes
    // the sync lock and reads its answer, which must not be freed memory.
    {
        std::unique_lock<std::mutex> g(syncMutex_);
        deviceLost_ = true;
        syncCondition_.notify_all();
        syncLeft_.wait(g, [this] { return syncCallers_ == 0; });
    }
    // 4. Queued frames are dropped.
    std::lock_guard<std::mutex> g(sendQueueMutex_);
    dropQueuedLocked();
}

int DeviceAccessorImpl::start()
{
    return MessageEngine::start();
}

int DeviceAccessorImpl::stop()
{
    return MessageEngine::stop();
}

int DeviceAccessorImpl::getDeviceType()
{
    return 0;
}

bool DeviceAccessorImpl::onQueueWorker() const
{
    return receiver_ && receiver_->onDeliveryThread();
}

int DeviceAccessorImpl::onRxData(const void* bytes, uint16_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p || length == 0)
        return 0;
    const uint8_t id = p[0];
    // Not a scoped lock: a callback may destroy this accessor (and the mutex).
    dispatchMutex_.lock();
    if (id == 0 || id == 5) {
        bool gone = false;
        parser_.parseReport(p + 1, length - 1u, rxArrival_, [&](MessagePtr frame) {
            handleReceivedInternalProtocolMessage(frame);
            gone = detail::workerAbandoned();  // deleted by the callback
            return !gone;
        });
        if (gone)
            return 0;
    } else if (id == 1 || id == 2) {
        onTelephonyReport(p, length);
        if (detail::workerAbandoned())
            return 0;
    }
    dispatchMutex_.unlock();
    return 0;
}

int DeviceAccessorImpl::onTxData(const uint8_t* bytes, uint16_t length)
{
    return sender_ ? sender_->send(bytes, length) : 0;
}

void DeviceAccessorImpl::onDeviceLost()
{
    // Transfers report their failure through callbacks: dispatch rules apply.
    dispatchMutex_.lock();
    diag("orvix: %s: the device stopped answering reads; closing it", deviceName().c_str());
    if (device_)
        device_->close();
    {
        std::lock_guard<std::mutex> g(syncMutex_);
        deviceLost_ = true;
        syncCondition_.notify_all();
    }
    {
        std::lock_guard<std::mutex> g(sendQueueMutex_);
        dropQueuedLocked();
    }
    failTransfersOnDeviceLost();
    if (detail::workerAbandoned())
        return;  // deleted by a callback
    dispatchMutex_.unlock();
}

bool DeviceAccessorImpl::queueMode() const
{
    std::lock_guard<std::mutex> g(sendQueueMutex_);
    return queueMode_;
}

void DeviceAccessorImpl::setQueueMode(bool on)
{
    std::lock_guard<std::mutex> g(sendQueueMutex_);
    queueMode_ = on;
    if (!on)
        dropQueuedLocked();
}

void DeviceAccessorImpl::dropQueuedLocked()
{
    for (auto& q : sendQueue_) {
        if (q.result)
            q.result->done = true;  // written: 0 bytes
    }
    if (!sendQueue_.empty())
        writtenCondition_.notify_all();
    sendQueue_.clear();
}

bool DeviceAccessorImpl::postToQueueWorker(std::function<void()> work)
{
    if (!receiver_)
        return false;
    return receiver_->post([this, work = std::move(work)] {
        // Serialised with the dispatch like every other callback.
        dispatchMutex_.lock();
        work();
        if (detail::workerAbandoned())
            return;  // deleted by a callback
        dispatchMutex_.unlock();
    });
}

void DeviceAccessorImpl::registerCbDelegate(EventCallbackDelegate* delegate)
{
    delegateEx_.store(dynamic_cast<EventCallbackDelegateEx*>(delegate));
    delegate_.store(delegate);
    setTelephonyDelegate(delegate);
}

void DeviceAccessorImpl::unregisterCbDelegate(EventCallbackDelegate*)
{
    delegate_.store(nullptr);
    delegateEx_.store(nullptr);
    setTelephonyDelegate(nullptr);
    // Wait for a callback already running, so the caller may free the
    // delegate once this returns. From inside a callback that would be a
    // self-wait: the running callback is the caller's own.
    if (!onQueueWorker()) {
        std::lock_guard<std::mutex> g(dispatchMutex_);
    }
}

int DeviceAccessorImpl::send(const MessagePtr& frame)
{
    if (!frame)
        return -1;
    {
        std::lock_guard<std::mutex> g(sendQueueMutex_);
        if (queueMode_) {
            // A frame for a closed device is refused, not silently queued.
            if (!device_ || !device_->isOpen() || !running_)
                return -1;
            sendQueue_.push_back(QueuedFrame{frame, nullptr});
            sendCondition_.notify_one();
            return 0;
        }
    }
    if (!sender_)
        return -1;
    return sender_->send(frame->data(), frame->length()) < 1 ? -1 : 0;
}

int DeviceAccessorImpl::sendFrame(UniCmd cmd, uint16_t dst, const uint8_t* data, size_t length, const uint8_t* prefix,
                                  size_t prefixLength)
{
    return send(MessageBuilder::pack(cmd, dst, data, length, prefix, prefixLength));
}

int DeviceAccessorImpl::sendDirect(const MessagePtr& frame)
{
    if (!frame || !sender_)
        return 0;
    {
        std::unique_lock<std::mutex> g(sendQueueMutex_);
        if (queueMode_) {
            // Behind the frames queued before it: frames leave in the order
            // they were asked for. The caller still learns the write result.
            if (!running_ || !device_ || !device_->isOpen())
                return 0;
            auto result = std::make_shared<QueuedWrite>();
            sendQueue_.push_back(QueuedFrame{frame, result});
            sendCondition_.notify_one();
            writtenCondition_.wait(g, [&] { return result->done; });
            return result->bytes;
        }
    }
    return sender_->send(frame->data(), frame->length());
}

void DeviceAccessorImpl::sendLoop()
{
    std::unique_lock<std::mutex> g(sendQueueMutex_);
    while (true) {
        sendCondition_.wait(g, [this] { return !running_ || !sendQueue_.empty(); });
        if (!running_)
            break;
        if (!queueMode_) {
            dropQueuedLocked();
            continue;
        }
        QueuedFrame q = std::move(sendQueue_.front());
        sendQueue_.pop_front();
        g.unlock();
        const int n = sender_ ? sender_->send(q.frame->data(), q.frame->length()) : 0;
        q.frame.reset();
        g.lock();
        if (q.result) {
            q.result->bytes = n;
            q.result->done = true;
            writtenCondition_.notify_all();
        }
    }
}

int DeviceAccessorImpl::syncGetTask(UniCmd cmd, uint16_t dst, int timeoutMs, std::string* text,
                                    std::vector<DeviceInformationSt>* records)
{
    // The answer would be dispatched by this very thread: fail at once.
    if (onQueueWorker())
        return -2;
    std::unique_lock<std::mutex> g(syncMutex_);
    if (deviceLost_)
        return -2;
    ++syncCallers_;
    SyncWaiter me;
    me.cmd = cmd;
    me.dst = dst;
    syncWaiters_.push_back(&me);
    int result;
    if (send(MessageBuilder::pack(cmd, dst, nullptr, 0)) != 0) {
        result = -2;
    } else {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        syncCondition_.wait_until(g, deadline, [&] { return deviceLost_ || me.answered; });
        result = me.answered ? 0 : (deviceLost_ ? -2 : -1);
    }
    // From now on an answer for this request finds no waiter and goes to
    // the delegate.
    syncWaiters_.erase(std::find(syncWaiters_.begin(), syncWaiters_.end(), &me));
    if (result == 0 && text)
        *text = std::move(me.text);
    if (result == 0 && records)
        *records = std::move(me.records);
    // The last touch of this accessor: a tear-down waiting for its callers
    // may free it once the lock is released.
    --syncCallers_;
    syncLeft_.notify_all();
    return result;
}

DeviceAccessorImpl::SyncWaiter* DeviceAccessorImpl::syncWaiterFor(UniCmd cmd, uint16_t src)
{
    for (SyncWaiter* w : syncWaiters_) {
        if (w->cmd != cmd || w->answered)
            continue;
        // Device information describes the whole device, whoever sends it;
        // a unit's configuration belongs to the request that addressed it.
        if (cmd == 0xC0110 && (w->dst & src) == 0)
            continue;
        return w;
    }
    return nullptr;
}

bool DeviceAccessorImpl::deliverSyncConfigJson(uint16_t src, const uint8_t* json, uint16_t length)
{
    std::lock_guard<std::mutex> g(syncMutex_);
    SyncWaiter* w = syncWaiterFor(0xC0110, src);
    if (!w)
        return false;
    w->text.assign(reinterpret_cast<const char*>(json), json ? length : 0);
    w->answered = true;
    syncCondition_.notify_all();
    return true;
}

bool DeviceAccessorImpl::deliverSyncDeviceInfo(UniCmd cmd, const std::vector<DeviceInformationSt>& records)
{
    std::lock_guard<std::mutex> g(syncMutex_);
    SyncWaiter* w = syncWaiterFor(cmd, 0);
    if (!w)
        return false;
    w->records = records;
    w->answered = true;
    syncCondition_.notify_all();
    return true;
}

std::string DeviceAccessorImpl::syncGetConfigJson(uint16_t dst)
{
    std::string text;
    syncGetTask(0xC0110, dst, timings_.syncTimeoutMs, &text, nullptr);
    return text;
}

std::vector<DeviceInformationSt> DeviceAccessorImpl::syncGetDeviceInfo()
{
    std::vector<DeviceInformationSt> records;
    syncGetTask(deviceInfoCommand(), deviceInfoDst(), timings_.syncTimeoutMs, nullptr, &records);
    return records;
}

}  // namespace orvix
