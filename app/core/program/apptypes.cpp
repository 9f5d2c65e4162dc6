// The one place where the program publishes its types to QML and its device
// kinds to the device registry. A new type or singleton is added here, in
// the order the pages expect; a back-end adds its class with
// DeviceKinds::registerKind<T>(device_vendor_enum) (the protocol device with
// DeviceKinds::setDefaultKind<T>()) in registerDeviceKinds; every device gets
// the facade's managers through its DeviceContext. Its library joins the program
// by appending itself to VYRNOS_APP_LIBRARIES in its own CMakeLists.txt.
#include "startup.h"

#include "BluetrumDevice.h"
#include "MS2131Device.h"
#include "TeaDevice.h"
#include "abstractdevice.h"
#include "cloud/devicecloudservice.h"
#include "cloud/firmwarecatalogue.h"
#include "cloud/sessionmanager.h"
#include "cloud/updater.h"
#include "configmanager.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicelistmodel.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "foldermodel.h"
#include "paths.h"
#include "video/videodevice.h"
#include "vyrnos.h"

#include <TeaWork.h>

#include <QQmlApplicationEngine>
#include <QtQml>

namespace vyrnos {

// Device kinds by device_vendor_enum.
void registerDeviceKinds()
{
    registerDeviceMetaTypes();
    DeviceKinds::registerKind<TeaDevice>(AbstractDevice::TEA);
    DeviceKinds::registerKind<MS2131Device>(AbstractDevice::MT);
    DeviceKinds::registerKind<BluetrumDevice>(AbstractDevice::BLUETRUM);
    DeviceKinds::setDefaultKind<VideoDevice>();
}

// What the device kinds need besides the context the facade's device
// manager hands every device it makes.
void installDeviceServices(Vyrnos* facade)
{
    if (!facade)
        return;
    // The outside SDK's worker is made by the first device of its kind; it
    // reads its configuration beside the program and writes its files under
    // the per-user data folder.
    TeaWorkEnvironment work;
    work.applicationFolder = [] { return installedDataDir(); };
    work.dataFolder = [] { return userDataDir(); };
    TeaWork::setEnvironment(work);
}

void registerAppTypes(QQmlApplicationEngine& engine, DatabaseManager& db)
{
    Q_UNUSED(db);
    registerDeviceKinds();
    installDeviceServices(Vyrnos::instance());

    // QML types and singletons, in this order.
    qmlRegisterType<DeviceManager>("Vyrnos", 1, 0, "DeviceManager");
    qmlRegisterType<SessionManager>("Vyrnos", 1, 0, "SessionManager");
    qmlRegisterType<ConfigManager>("Vyrnos", 1, 0, "ConfigManager");
    qmlRegisterType<DeviceConfig>("Vyrnos", 1, 0, "DeviceConfig");
    qmlRegisterType<DeviceConfigManager>("Vyrnos", 1, 0, "DeviceConfigManager");
    qmlRegisterType<AbstractDevice>("Vyrnos", 1, 0, "AbstractDevice");
    qmlRegisterType<FolderModel>("Vyrnos", 1, 0, "FolderModel");
    // Device states and kinds by name on every page (Device.Online, Device.TEA).
    qmlRegisterUncreatableMetaObject(AbstractDevice::staticMetaObject, "Vyrnos", 1, 0, "Device",
                                     QStringLiteral("device states and kinds"));
    // DSCamera (module "Vyrnos.Camera") is a plugin beside the program, loaded
    // by the engine when a camera page first imports it: start-up does not
    // load Qt Multimedia and its audio and codec libraries.
    engine.addImportPath(qmlModulesDir());
    qmlRegisterSingletonType<Vyrnos>("Vyrnos", 1, 0, "VyrnosApp", &Vyrnos::qmlInstance);
    // The application updater: outside programs beside the program, the
    // updater accepted only from a verified download into the data folder.
    qmlRegisterSingletonType<Updater>("Vyrnos", 1, 0, "Updater", [](QQmlEngine*, QJSEngine*) -> QObject* {
        Updater* u = Updater::instance();
        u->setProgramFolder(programDir());
        u->setDataFolder(userDataDir());
        if (Vyrnos* f = Vyrnos::instance())
            QObject::connect(f->getSessionManager(), &SessionManager::downLoadFirmFinish, u,
                             &Updater::onPackageDownloaded, Qt::UniqueConnection);
        u->setUpgradeCheck([] {
            Vyrnos* f = Vyrnos::instance();
            return f ? f->updatingDeviceNames() : QStringList();
        });
        QQmlEngine::setObjectOwnership(u, QQmlEngine::CppOwnership);
        return u;
    });
    // The firmware catalogue the title pane and the update pages bind to.
    qmlRegisterSingletonType<FirmwareCatalogue>(
        "Vyrnos", 1, 0, "FirmwareCatalogue", [](QQmlEngine*, QJSEngine*) -> QObject* {
            Vyrnos* f = Vyrnos::instance();
            FirmwareCatalogue* c = f && f->getDeviceCloudService() ? f->getDeviceCloudService()->catalogue() : nullptr;
            if (c)
                QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
            return c;
        });
    // SubDeviceListModel and DeviceListModel, after the facade's singleton.
    registerDeviceListModels();
}

}  // namespace vyrnos
