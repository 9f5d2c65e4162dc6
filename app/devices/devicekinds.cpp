/*
 * Maps device_vendor_enum values to a class and factory in process-wide statics behind one
 * read-write lock. The class is chosen from a registered kind, else the default kind, else plain
 * AbstractDevice.
 */
#include "devicekinds.h"

#include "abstractdevice.h"

#include <QHash>
#include <QReadWriteLock>

namespace DeviceKinds {

namespace {
struct Kind
{
    const QMetaObject* meta = nullptr;
    Factory create;
};
QReadWriteLock& lock()
{
    static QReadWriteLock l;
    return l;
}
QHash<int, Kind>& kinds()
{
    static QHash<int, Kind> k;
    return k;
}
Kind& fallback()
{
    static Kind k;
    return k;
}
// A copy is returned, so the factory runs after the read lock is released.
Kind lookup(int vendorEnum)
{
    QReadLocker locker(&lock());
    auto it = kinds().constFind(vendorEnum);
    if (it != kinds().constEnd())
        return it.value();
    if (fallback().create)
        return fallback();
    return Kind{&AbstractDevice::staticMetaObject, [](QObject* p) -> AbstractDevice* { return new AbstractDevice(p); }};
}
}  // namespace

void registerKind(int vendorEnum, const QMetaObject* meta, Factory create)
{
    QWriteLocker locker(&lock());
    // Registering the same value again replaces the earlier class.
    kinds().insert(vendorEnum, Kind{meta, std::move(create)});
}

void setDefaultKind(const QMetaObject* meta, Factory create)
{
    QWriteLocker locker(&lock());
    fallback() = Kind{meta, std::move(create)};
}

AbstractDevice* create(int vendorEnum, QObject* parent, DeviceContextPtr context)
{
    AbstractDevice* dev = lookup(vendorEnum).create(parent);
    if (dev && context)
        dev->setContext(std::move(context));
    return dev;
}

const QMetaObject* kindFor(int vendorEnum)
{
    return lookup(vendorEnum).meta;
}

void clear()
{
    QWriteLocker locker(&lock());
    kinds().clear();
    // Resetting the fallback makes lookups without a registration make plain AbstractDevice
    // objects again.
    fallback() = Kind{};
}

}  // namespace DeviceKinds
