// The one place where the program publishes its types to QML and its device
// kinds to the device registry. A new type or singleton is added here, in
// the order the pages expect; a back-end adds its class with
// DeviceKinds::registerKind<T>(device_vendor_enum) (the protocol device with
// DeviceKinds::setDefaultKind<T>()). Its library joins the program by
// appending itself to VYRNOS_APP_LIBRARIES in its own CMakeLists.txt.
#include "startup.h"

#include "TeaDevice.h"
#include "abstractdevice.h"
#include "configmanager.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicelistmodel.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "BluetrumDevice.h"
#include "MS2131Device.h"
#include "video/videodevice.h"

#include <QQmlApplicationEngine>
#include <QtQml>

#include <memory>

namespace vyrnos {

namespace {
// The per-model table, loaded before any device can arrive.
std::unique_ptr<DeviceConfigManager> g_deviceConfigs;
}  // namespace

void registerAppTypes(QQmlApplicationEngine& engine, DatabaseManager& db)
{
    Q_UNUSED(engine);
    registerDeviceMetaTypes();

    // Device kinds by device_vendor_enum.
    DeviceKinds::registerKind<TeaDevice>(1);
    DeviceKinds::registerKind<MS2131Device>(3);
    DeviceKinds::registerKind<BluetrumDevice>(4);
    DeviceKinds::setDefaultKind<VideoDevice>();

    // QML types and singletons.
    qmlRegisterType<DeviceManager>("DeviceManager", 1, 0, "DeviceManager");
    qmlRegisterType<ConfigManager>("ConfigManager", 1, 0, "ConfigManager");
    qmlRegisterType<DeviceConfig>("DeviceConfig", 1, 0, "DeviceConfig");
    qmlRegisterType<DeviceConfigManager>("DeviceConfigManager", 1, 0, "DeviceConfigManager");
    qmlRegisterType<AbstractDevice>("AbstractDevice", 1, 0, "AbstractDevice");
    // SubDeviceListModel_ and DeviceListModel_, after the facade's singleton.
    registerDeviceListModels();

    if (!g_deviceConfigs) {
        g_deviceConfigs = std::make_unique<DeviceConfigManager>();
        QString brand;
        db.getConfigData(QStringLiteral("software_brand"), brand, false);
        g_deviceConfigs->setBrand(brand.toUtf8().constData());
        g_deviceConfigs->loadConfig();
        qInfo() << "DeviceConfigManager::loadConfig" << g_deviceConfigs->rows().size() << "models";
    }
    {
        TeaDeviceServices tea;
        tea.configs = [] { return g_deviceConfigs.get(); };
        TeaDevice::setServices(tea);
    }
}

}  // namespace vyrnos
