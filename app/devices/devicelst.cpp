/*
 * Keeps a list of device pointers, reading under a std::mutex from any thread. Changes are made
 * only on the thread that owns the object: from any other thread, append, replace and reset queue
 * themselves to that thread and return at once. Only reset emits a signal.
 */
#include "devicelst.h"

#include "abstractdevice.h"

#include <QThread>

DeviceLst::DeviceLst() : QObject(nullptr)
{
    registerDeviceMetaTypes();
}

bool DeviceLst::onOwnerThread() const
{
    return QThread::currentThread() == thread();
}

int DeviceLst::size() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_devices.size();
}

// An index outside the list gives null, not an assertion.
AbstractDevice* DeviceLst::at(int index) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return (index >= 0 && index < m_devices.size()) ? m_devices.at(index) : nullptr;
}

int DeviceLst::indexOf(AbstractDevice* dev) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_devices.indexOf(dev);
}

QList<AbstractDevice*> DeviceLst::snapshot() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_devices;
}

void DeviceLst::setLocked(QList<AbstractDevice*> devices)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_devices = std::move(devices);
}

void DeviceLst::append(AbstractDevice* dev)
{
    if (!onOwnerThread()) {
        // The queued call copies the pointer, so the device is appended later on the owner thread.
        QMetaObject::invokeMethod(this, [this, dev] { append(dev); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::mutex> locker(m_mutex);
    m_devices.append(dev);
}

// A stale or negative index is ignored when the change finally runs.
void DeviceLst::replace(int index, AbstractDevice* dev)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(this, [this, index, dev] { replace(index, dev); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::mutex> locker(m_mutex);
    if (index >= 0 && index < m_devices.size())
        m_devices[index] = dev;
}

void DeviceLst::reset(const QList<AbstractDevice*>& devices)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(this, [this, devices] { reset(devices); }, Qt::QueuedConnection);
        return;
    }
    // The mutex is released before deviceReset() is emitted, so receivers can call size() or
    // snapshot() without deadlocking.
    setLocked(devices);
    emit deviceReset();
}
