// Which class serves a device: one registry keyed by the model row's
// device_vendor_enum. Each back-end adds its class here (from the program's
// registration function), so the device manager never names a device kind.
#pragma once

#include "devicecontext.h"

#include <QMetaObject>

#include <functional>

class AbstractDevice;
class QObject;

namespace DeviceKinds {

using Factory = std::function<AbstractDevice*(QObject* parent)>;

// The class for one device_vendor_enum value.
void registerKind(int vendorEnum, const QMetaObject* meta, Factory create);
// The class for every value without a class of its own (the protocol
// device). Until one is set, plain AbstractDevice objects are made.
void setDefaultKind(const QMetaObject* meta, Factory create);

template <typename T> void registerKind(int vendorEnum)
{
    registerKind(vendorEnum, &T::staticMetaObject, [](QObject* parent) -> AbstractDevice* { return new T(parent); });
}

template <typename T> void setDefaultKind()
{
    setDefaultKind(&T::staticMetaObject, [](QObject* parent) -> AbstractDevice* { return new T(parent); });
}

// A new device of the class for that value, child of `parent`, holding
// `context` (the program's services) before anything else reaches it.
AbstractDevice* create(int vendorEnum, QObject* parent, DeviceContextPtr context = {});
// The class that create() would make for that value.
const QMetaObject* kindFor(int vendorEnum);
// Forgets every registration (tests).
void clear();

}  // namespace DeviceKinds
