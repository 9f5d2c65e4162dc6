// The one place where the program publishes its types to QML and its device
// kinds to the device registry. A new type or singleton is added here, in
// the order the pages expect; a back-end adds its class with
// DeviceKinds::registerKind<T>(device_vendor_enum) (the protocol device with
// DeviceKinds::setDefaultKind<T>()). Its library joins the program by
// appending itself to VYRNOS_APP_LIBRARIES in its own CMakeLists.txt.
#include "startup.h"

#include "abstractdevice.h"
#include "configmanager.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "devicemanager.h"

#include <QQmlApplicationEngine>
#include <QtQml>

namespace vyrnos {

void registerAppTypes(QQmlApplicationEngine& engine)
{
    Q_UNUSED(engine);
    registerDeviceMetaTypes();

    // Device kinds by device_vendor_enum.

    // QML types and singletons.
    qmlRegisterType<DeviceManager>("DeviceManager", 1, 0, "DeviceManager");
    qmlRegisterType<ConfigManager>("ConfigManager", 1, 0, "ConfigManager");
    qmlRegisterType<DeviceConfig>("DeviceConfig", 1, 0, "DeviceConfig");
    qmlRegisterType<DeviceConfigManager>("DeviceConfigManager", 1, 0, "DeviceConfigManager");
    qmlRegisterType<AbstractDevice>("AbstractDevice", 1, 0, "AbstractDevice");
}

}  // namespace vyrnos
