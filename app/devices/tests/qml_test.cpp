// QML reaches a device's slots, and a result signal emitted on a back-end
// thread arrives on the GUI thread.
#include "abstractdevice.h"
#include "configmanager.h"
#include "fakedevice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QThread>

namespace {

// Records the value a QML handler passes on and the thread the call ran on, so the test can check
// where the back-end signal was delivered.
class Probe : public QObject
{
    Q_OBJECT
public:
    QThread* signalThread = nullptr;
    int value = -1;
public slots:
    void received(int v)
    {
        value = v;
        signalThread = QThread::currentThread();
    }
};

// Creates a QML item that calls slots on two devices while it is built, then waits for a
// flip-state signal emitted on another thread to reach its Connections handler.
TEST(DeviceQml, SlotsAndSignalsFromQml)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    // A GUI application must exist before the QML engine, so each test makes its own.
    QGuiApplication app(argc, argv);
    // Registered so the QML can declare a property of type AbstractDevice and call slots through
    // it.
    qmlRegisterType<AbstractDevice>("Vyrnos", 1, 0, "AbstractDevice");

    QQmlEngine engine;
    ProtocolKind device;
    AbstractDevice plain;
    Probe probe;
    engine.rootContext()->setContextProperty("device", &device);
    engine.rootContext()->setContextProperty("plain", &plain);
    engine.rootContext()->setContextProperty("probe", &probe);

    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick 2.15
        import Vyrnos 1.0
        Item {
            property AbstractDevice dev: device
            property int flip: -5
            property int plainFlip: plain.getFlipState()
            property int plainState: plain.state
            property int upgrade: dev.startUpgrade("fw.bin")
            property int json: dev.setConfigJson("{\"a\":1}")
            property int request: -5
            Connections {
                target: device
                function onSigGetFlipState(state) { flip = state; probe.received(state) }
            }
            // Asked once the Connections above is in place: the answer
            // comes from another thread and may be quick.
            Component.onCompleted: request = dev.getFlipState()
        }
    )",
                      QUrl("qrc:/test.qml"));
    // Creation evaluates every binding and runs Component.onCompleted, so the slot results and the
    // fields they set can be checked right after.
    QScopedPointer<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(root->property("plainFlip").toInt(), -1);
    EXPECT_EQ(root->property("plainState").toInt(), 0);
    EXPECT_EQ(root->property("upgrade").toInt(), 0);
    EXPECT_EQ(device.lastUpgradeDst, 0);
    EXPECT_EQ(device.lastJsonDst, 2);
    EXPECT_EQ(device.lastJson.toString(), "{\"a\":1}");
    // This is getFlipState's return value; the state itself arrives later through the signal.
    EXPECT_EQ(root->property("request").toInt(), 0);

    QElapsedTimer t;
    t.start();
    // Spins the event loop in 20 ms slices until the probe has a value. It gives up after 5
    // seconds, so a lost signal fails the checks below instead of hanging.
    while (probe.value < 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(root->property("flip").toInt(), 1);
    // The handler ran on the test's thread, so the signal from the back-end thread was delivered
    // queued.
    EXPECT_EQ(probe.signalThread, QThread::currentThread());
}

// The configuration store as the pages see it: an absent key is undefined,
// a number written from QML reaches the database callback as text.
TEST(ConfigQml, AbsentKeysAreUndefinedAndNumbersAreWrittenAsText)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    ConfigManager cfg;
    QStringList written;
    // Each write reaches the callback as key and value text; joining them as key=value keeps their
    // order for the comparison.
    cfg.setChangeCallback([&](const QString& k, const QString& v) { written << k + "=" + v; });
    engine.rootContext()->setContextProperty("cfg", &cfg);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        QtObject {
            property bool absent: cfg.getConfig("no_such_key") === undefined
            property bool absentAgain: cfg.getConfig("no_such_key") === undefined
            Component.onCompleted: { cfg.setConfig("close_action", 1); cfg.setConfig("room_width", 4.5) }
        }
    )",
                      QUrl("qrc:/cfg.qml"));
    QScopedPointer<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_TRUE(root->property("absent").toBool());
    EXPECT_TRUE(root->property("absentAgain").toBool());
    // The integer 1 arrives as 1 and the real 4.5 as 4.5, in the order the QML wrote them.
    EXPECT_EQ(written, (QStringList{"close_action=1", "room_width=4.5"}));
}

// A cascade unit has no parent (the cascade list holds it); handed to QML
// through getCascade it must stay ours, not be collected by the JS engine.
class CascadeHolder : public AbstractDevice
{
public:
    // QPointer turns null if anything deletes the unit, which is what the final check reads.
    QPointer<AbstractDevice> unit = new AbstractDevice(nullptr);
    ~CascadeHolder() override { delete unit.data(); }
    AbstractDevice* getCascade(int) override { return unit; }
};

TEST(DeviceQml, CascadeUnitsSurviveGarbageCollection)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    CascadeHolder holder;
    engine.rootContext()->setContextProperty("holder", &holder);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        QtObject { Component.onCompleted: { for (var i = 0; i < 3; ++i) holder.getCascade(1).getState() } }
    )",
                      QUrl("qrc:/cascade.qml"));
    QScopedPointer<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // Destroying the QML object drops its JS references to the unit, so the collection that
    // follows could reclaim the unit if QML owned it.
    root.reset();
    engine.collectGarbage();
    // Flushing deferred deletes and pending events lets any deletion the collection scheduled
    // happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(holder.unit.isNull());
}

}  // namespace

#include "qml_test.moc"
