// Qt Quick Test runner of the QML pages and controls: each tst_*.qml file
// runs in an engine of its own, with the program's resources, its import
// path and test stand-ins of the program's singletons.
#include "abstractdevice.h"
#include "configmanager.h"
#include "devicemanager.h"
#include "fakedevice.h"
#include "fakefacade.h"
#include "harness.h"

#if __has_include("devicelistmodel.h")
#include "devicelistmodel.h"
#define VYRNOS_HAVE_LIST_MODELS 1
#endif

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>
#include <QtQuickTest>

namespace {

template <typename T>
QObject* fromHarness(QQmlEngine* engine, T* (*pick)(TestHarness*))
{
    QObject* o = pick(TestHarness::of(engine));
    QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    return o;
}

}  // namespace

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        registerDeviceMetaTypes();
        qmlRegisterType<DeviceManager>("DeviceManager", 1, 0, "DeviceManager");
        qmlRegisterType<ConfigManager>("ConfigManager", 1, 0, "ConfigManager");
        qmlRegisterType<AbstractDevice>("AbstractDevice", 1, 0, "AbstractDevice");
#ifdef VYRNOS_HAVE_LIST_MODELS
        // The program's own list models, over the harness's device collection.
        registerDeviceListModels();
#endif
        qmlRegisterUncreatableType<FakeDevice>("VyrnosTest", 1, 0, "FakeDevice", "added through TestHarness");
        qmlRegisterSingletonType<TestHarness>("VyrnosTest", 1, 0, "TestHarness", [](QQmlEngine* e, QJSEngine*) {
            return fromHarness<TestHarness>(e, [](TestHarness* h) { return h; });
        });
        qmlRegisterSingletonType<FakeFacade>("VyrnosApp", 1, 0, "VyrnosApp_", [](QQmlEngine* e, QJSEngine*) {
            return fromHarness<FakeFacade>(e, [](TestHarness* h) { return h->facade(); });
        });
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qml/import"));
        engine->rootContext()->setContextProperty(QStringLiteral("appDir"), QCoreApplication::applicationDirPath());
        auto* harness = new TestHarness(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("documentDir"), harness->tempPath());
    }
};

QUICK_TEST_MAIN_WITH_SETUP(vyrnos_qml, Setup)

#include "main.moc"
