// app.coverage_page_ratio: time from creating the coverage page of an SDK
// system to its first frame, for a 30 x 20 m room at the finest zoom,
// divided by the same for a 1 x 1 m room; the median of alternating pairs,
// with the pairs' interquartile range as app.coverage_page_ratio_spread
// (pairs.h).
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

// A page that did not open times nothing: the figure would read 1.00.
bool g_failed = false;

// Opens the page for a w x l room until it is on screen, in ms.
double openPage(QQuickWindow& window, QObject* scene, double w, double l)
{
    QMetaObject::invokeMethod(scene, "close");
    waitFrame(window);
    QElapsedTimer t;
    t.start();
    QVariant ok;
    QMetaObject::invokeMethod(scene, "open", Q_RETURN_ARG(QVariant, ok), Q_ARG(QVariant, w), Q_ARG(QVariant, l));
    waitFrame(window);
    const double ms = t.nsecsElapsed() / 1e6;
    if (!ok.toBool()) {
        std::fprintf(stderr, "coverage bench: the page did not open\n");
        g_failed = true;
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const bool json = app.arguments().contains(QStringLiteral("--benchmark_format=json"));
    registerTestTypes();
    QQmlEngine engine;
    TestHarness* harness = TestHarness::attach(&engine);
    FakeDevice* system = harness->addDevice(
        {{"productName", "JQ84S"},
         {"serialNumber", "SYS"},
         {"state", 1},
         {"config", QVariantMap{{"model", "JQ84S"}, {"settingsEnable", 3}, {"device_vendor_enum", 1}}}});
    for (const char* sn : {"U1", "U2"})
        system->addUnit({{"productName", "JQ84S"},
                         {"serialNumber", sn},
                         {"state", 1},
                         {"config", QVariantMap{{"model", "JQ84S"}}}});

    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(VYRNOS_BENCH_QML_DIR "/CoverageScene.qml")));
    QQuickWindow window;
    window.resize(1280, 800);
    QObject* scene = component.create();
    if (!scene) {
        std::fprintf(stderr, "coverage bench: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    scene->setProperty("device", QVariant::fromValue<QObject*>(system));
    qobject_cast<QQuickItem*>(scene)->setParentItem(window.contentItem());
    window.show();
    QMetaObject::invokeMethod(harness->facade(), "init");
    waitFrame(window);

    openPage(window, scene, 1, 1);  // warm-up: first creation compiles the page
    openPage(window, scene, 30, 20);
    const bench::PairedFigure f = bench::pairedFigure(
        "app.coverage_page_ratio", [&] { return openPage(window, scene, 30, 20) / openPage(window, scene, 1, 1); },
        {21, 61});
    bench::printFigures({{"app.coverage_page_ratio", f.value}, {"app.coverage_page_ratio_spread", f.spread}}, !json, 2);
    delete scene;
    return g_failed ? 1 : 0;
}
