// app.page_switch_ratio: time from a menu click to the first frame showing
// a dispatched settings page, divided by the same for an empty page shown
// through the same Loader; the median of alternating pairs, with the pairs'
// interquartile range as app.page_switch_ratio_spread (pairs.h).
#include "dscamera.h"
#include "figures.h"
#include "harness.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "qml_bench_util.h"

#include <cstdio>

namespace {

using qmlbench::waitFrame;

// Menu click on "Device Setting" of `row` until the page is on screen, in ms.
double switchTo(QQuickWindow& window, QObject* scene, int row)
{
    QObject* left = scene->property("leftPane").value<QObject*>();
    QObject* disp = scene->property("dispatcher").value<QObject*>();
    QMetaObject::invokeMethod(left, "selectMenu", Q_ARG(QVariant, row), Q_ARG(QVariant, 0));
    waitFrame(window);
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(left, "selectMenu", Q_ARG(QVariant, row), Q_ARG(QVariant, 1));
    while (!disp->property("item").value<QObject*>() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    waitFrame(window);
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const bool json = app.arguments().contains(QStringLiteral("--benchmark_format=json"));
    registerTestTypes();
    // The program's camera controller, as the camera pages find it there
    // (no camera is opened without a matching device).
    DSCamera::registerQmlType();
    QQmlEngine engine;
    TestHarness* harness = TestHarness::attach(&engine);
    for (const char* model : {"PAGE", "EMPTY"})
        harness->addDevice(
            {{"product", model},
             {"productName", model},
             {"serialNumber", model},
             {"config",
              QVariantMap{{"model", model}, {"settingsEnable", 7}, {"upgradeEnable", 1}, {"device_vendor_enum", 0}}}});

    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(VYRNOS_BENCH_QML_DIR "/PageSwitchScene.qml")));
    QQuickWindow window;
    window.resize(1280, 800);
    QObject* scene = component.create();
    if (!scene) {
        std::fprintf(stderr, "page switch bench: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    qobject_cast<QQuickItem*>(scene)->setParentItem(window.contentItem());
    window.show();
    QMetaObject::invokeMethod(harness->facade(), "init");
    waitFrame(window);

    switchTo(window, scene, 0);  // warm-up: first creation compiles the page
    switchTo(window, scene, 1);
    std::fprintf(stderr, "page switch: %s\n", qPrintable(scene->property("measuredPage").toString()));
    const bench::PairedFigure f = bench::pairedFigure(
        "app.page_switch_ratio", [&] { return switchTo(window, scene, 0) / switchTo(window, scene, 1); }, {61, 401});
    bench::printFigures({{"app.page_switch_ratio", f.value}, {"app.page_switch_ratio_spread", f.spread}}, !json, 2);
    delete scene;
    return 0;
}
