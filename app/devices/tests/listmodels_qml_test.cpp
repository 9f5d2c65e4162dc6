// The two singletons as the pages use them: rows by role name, the
// manager written from QML, `index` and `count` as properties.
#include "devicelistmodel.h"
#include "devicemanager.h"
#include "fakeunits.h"
#include "subdevicelistmodel.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

// The test registers the types, gives the manager one device, loads inline QML and then checks
// both models through attach, append and select.
TEST(ModelsQml, SingletonsAsThePagesUseThem)
{
    // The QML below imports Vyrnos 1.0 and names DeviceListModel and SubDeviceListModel, so all
    // registration must happen before the component is compiled.
    qmlRegisterType<DeviceManager>("Vyrnos", 1, 0, "DeviceManager");
    qmlRegisterType<AbstractDevice>("Vyrnos", 1, 0, "AbstractDevice");
    registerDeviceListModels();

    DeviceManager mgr;
    // The top device is a child of mgr and each unit a child of its top. The units get serials
    // like "B-0", "B-1", "B-2". The cascade is filled before appendDevice, so the models never see
    // a device without its units.
    auto addTop = [&](const QString& sn, int units) {
        auto* top = new FakeTop(&mgr);
        top->serial = sn;
        top->row = {{"model", "M-" + sn}};
        QList<AbstractDevice*> list;
        for (int i = 0; i < units; ++i) {
            auto* u = new FakeUnit(top);
            u->serial = QString("%1-%2").arg(sn).arg(i);
            list.append(u);
        }
        top->cascade->reset(list);
        mgr.appendDevice(top);
    };
    addTop("A", 1);

    QQmlEngine engine;
    // The QML functions reach the manager only through this context property.
    engine.rootContext()->setContextProperty("manager", &mgr);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import QtQml.Models 2.15
        import Vyrnos 1.0
        QtObject {
            property int unitIndex: SubDeviceListModel.index
            property int unitCount: SubDeviceListModel.count
            property Instantiator devices: Instantiator {
                model: DeviceListModel
                delegate: QtObject {
                    property string sn: serial_number
                    property string model: device_model
                    property var ptr: device_ptr
                }
            }
            property Instantiator units: Instantiator {
                model: SubDeviceListModel
                delegate: QtObject { property string sn: serial_number }
            }
            function attach() { DeviceListModel.deviceManager = manager }
            function select(i) {
                SubDeviceListModel.deviceManager = manager
                SubDeviceListModel.index = i
            }
            function unitModel(i) { return SubDeviceListModel.getDeviceModel(i) }
        }
    )",
                      QUrl("qrc:/models_test.qml"));
    QScopedPointer<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto devices = root->property("devices").value<QObject*>();
    auto units = root->property("units").value<QObject*>();
    // There is no row yet, because DeviceListModel has no manager until attach() assigns it.
    EXPECT_EQ(devices->property("count").toInt(), 0);

    QMetaObject::invokeMethod(root.get(), "attach");
    // The count becomes 1 at assignment, so the model reads the devices that already exist.
    ASSERT_EQ(devices->property("count").toInt(), 1);
    addTop("B", 3);
    // B was appended after attach, so the model must follow the manager without being attached
    // again.
    ASSERT_EQ(devices->property("count").toInt(), 2);
    QObject* second = nullptr;
    QMetaObject::invokeMethod(devices, "objectAt", Q_RETURN_ARG(QObject*, second), Q_ARG(int, 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->property("sn").toString(), "B");
    EXPECT_EQ(second->property("model").toString(), "M-B");
    // "M-B" exists only in the row set by addTop, so device_model must be read through getConfig.
    // device_ptr must be the very object the manager holds.
    EXPECT_EQ(second->property("ptr").value<AbstractDevice*>(), mgr.getDevice(1));

    // The argument is a QVariant because QML function parameters are untyped. Index 1 selects B,
    // so three units are expected.
    QMetaObject::invokeMethod(root.get(), "select", Q_ARG(QVariant, 1));
    EXPECT_EQ(root->property("unitIndex").toInt(), 1);
    EXPECT_EQ(root->property("unitCount").toInt(), 3);
    EXPECT_EQ(units->property("count").toInt(), 3);
    QMetaObject::invokeMethod(root.get(), "select", Q_ARG(QVariant, 0));
    // Going back to A shows that count follows index, here with 1 unit.
    EXPECT_EQ(root->property("unitCount").toInt(), 1);
    QVariant model;
    // A has one unit, so index 5 is out of range; the test requires an empty string rather than an
    // error.
    QMetaObject::invokeMethod(root.get(), "unitModel", Q_RETURN_ARG(QVariant, model), Q_ARG(QVariant, 5));
    EXPECT_EQ(model.toString(), QString());
}

}  // namespace
