// Which top-level devices are being upgraded right now (state 2 updating or
// 3 downloading a package): quitting or handing over to the program's
// updater asks first while any is.
#pragma once

#include "abstractdevice.h"
#include "devicemanager.h"

#include <QStringList>

namespace vyrnos {

// "Product (serial)" of every device that is upgrading, in list order.
inline QStringList updatingDeviceNames(DeviceManager* devices)
{
    QStringList names;
    if (!devices || !devices->devices())
        return names;
    for (AbstractDevice* d : devices->devices()->snapshot()) {
        const int state = d->getState();
        if (state != AbstractDevice::Updating && state != AbstractDevice::Downloading)
            continue;
        const QString product = d->getProductName();
        const QString serial = d->getSerialNumber();
        if (product.isEmpty())
            names << serial;
        else
            names << (serial.isEmpty() ? product : product + QStringLiteral(" (") + serial + QLatin1Char(')'));
    }
    return names;
}

}  // namespace vyrnos
