// An observable list of device pointers; it does not own the devices. Every
// device holds one for its cascade (first element: the main unit) and the
// manager holds one for the top-level devices.
//
// The list is changed on the thread it lives on (the GUI thread) only: a
// change asked for on another thread is queued there. Reads are safe from
// any thread.
#pragma once

#include <QList>
#include <QObject>

#include <memory>
#include <mutex>

class AbstractDevice;

class DeviceList : public QObject
{
    Q_OBJECT
public:
    DeviceList();

    int size() const;
    bool isEmpty() const { return size() == 0; }
    // Null for an index outside the list.
    AbstractDevice* at(int index) const;
    int indexOf(AbstractDevice* dev) const;
    bool contains(AbstractDevice* dev) const { return indexOf(dev) >= 0; }
    QList<AbstractDevice*> snapshot() const;

    // Changes (queued to the list's thread when called elsewhere).
    void append(AbstractDevice* dev);
    void replace(int index, AbstractDevice* dev);
    // Replaces the whole list and emits deviceReset().
    void reset(const QList<AbstractDevice*>& devices);
    void clear() { reset({}); }
    // Keeps the devices for which keep() is true, in order.
    template <typename Keep> void retain(Keep keep);

signals:
    void postUpdateProgressChanged(int idx);
    void postUpdateStateChanged(int idx);
    void muteStateChanged(int idx);
    void stateChanged(int idx);
    void preDeviceAppend(int idx);
    void postDeviceAppended();
    void deviceReset();
    // The device reported its chain again: sent after every report, also
    // one that changed nothing or rewrote units in place (same count,
    // other units in the rows), so holders of rows look again.
    void chainReported();
    void preDeviceRemove(int idx);
    void postDeviceRemoved();

private:
    bool onOwnerThread() const;
    void setLocked(QList<AbstractDevice*> devices);

    // A standard mutex, so that ThreadSanitizer sees the lock.
    mutable std::mutex m_mutex;
    QList<AbstractDevice*> m_devices;
};

template <typename Keep> void DeviceList::retain(Keep keep)
{
    QList<AbstractDevice*> kept;
    for (AbstractDevice* d : snapshot())
        if (keep(d))
            kept.append(d);
    setLocked(kept);
}
