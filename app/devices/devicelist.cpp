/*
 * Holds device pointers under a std::mutex that every read takes. Every change runs on the list's
 * own thread: called elsewhere, it posts itself there with a queued call and returns before the
 * change is made.
 */
#include "devicelist.h"

#include "abstractdevice.h"

#include <QThread>

DeviceList::DeviceList() : QObject(nullptr)
{
    registerDeviceMetaTypes();
}

bool DeviceList::onOwnerThread() const
{
    return QThread::currentThread() == thread();
}

int DeviceList::size() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_devices.size();
}

AbstractDevice* DeviceList::at(int index) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return (index >= 0 && index < m_devices.size()) ? m_devices.at(index) : nullptr;
}

int DeviceList::indexOf(AbstractDevice* dev) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_devices.indexOf(dev);
}

QList<AbstractDevice*> DeviceList::snapshot() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_devices;
}

void DeviceList::setLocked(QList<AbstractDevice*> devices)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_devices = std::move(devices);
}

// After a queued append returns, size() on the calling thread may not count dev yet.
void DeviceList::append(AbstractDevice* dev)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, dev] { append(dev); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::mutex> locker(m_mutex);
    m_devices.append(dev);
}

// The index is applied when the queued call runs, against the list as it is then. An out-of-range
// index is ignored.
void DeviceList::replace(int index, AbstractDevice* dev)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, index, dev] { replace(index, dev); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::mutex> locker(m_mutex);
    if (index >= 0 && index < m_devices.size())
        m_devices[index] = dev;
}

// setLocked releases the mutex before the signal is emitted, so slots can read the list.
void DeviceList::reset(const QList<AbstractDevice*>& devices)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, devices] { reset(devices); }, Qt::QueuedConnection);
        return;
    }
    setLocked(devices);
    emit deviceReset();
}
