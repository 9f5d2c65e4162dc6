// app.coverage_page_ratio: time from creating the coverage page of an SDK
// system to its first frame, for a 30 x 20 m room at the finest zoom,
// divided by the same for a 1 x 1 m room; alternating rounds in one run,
// the best round of each side (the machine is shared), medians on stderr.
#include "figures.h"
#include "harness.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include "qml_bench_util.h"

#include <cstdio>
#include <vector>

namespace {

using qmlbench::median;
using qmlbench::waitFrame;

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
    if (!ok.toBool())
        std::fprintf(stderr, "coverage bench: the page did not open\n");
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
    FakeDevice* system = harness->addDevice({{"productName", "JQ84S"}, {"serialNumber", "SYS"}, {"state", 1},
                                             {"config", QVariantMap{{"model", "JQ84S"}, {"settingsEnable", 3},
                                                                    {"device_vendor_enum", 1}}}});
    for (const char* sn : {"U1", "U2"})
        system->addUnit({{"productName", "JQ84S"}, {"serialNumber", sn}, {"state", 1},
                         {"config", QVariantMap{{"model", "JQ84S"}}}});

    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(VYRNOS_BENCH_QML_DIR "/CoverageScene.qml")));
    QQuickWindow window;
    window.resize(1280, 800);
    QObject* scene = component.create();
    if (!scene) {
        std::fprintf(stderr, "coverage bench: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    qobject_cast<QQuickItem*>(scene)->setParentItem(window.contentItem());
    window.show();
    QMetaObject::invokeMethod(harness->facade(), "init");
    waitFrame(window);

    openPage(window, scene, 1, 1);  // warm-up: first creation compiles the page
    openPage(window, scene, 30, 20);
    std::vector<double> large, small;
    for (int i = 0; i < 41; ++i) {
        large.push_back(openPage(window, scene, 30, 20));
        small.push_back(openPage(window, scene, 1, 1));
    }
    const double bestLarge = *std::min_element(large.begin(), large.end());
    const double bestSmall = *std::min_element(small.begin(), small.end());
    std::fprintf(stderr, "coverage page: 30 x 20 m best %.2f ms, median %.2f ms; 1 x 1 m best %.2f ms, median %.2f ms\n",
                 bestLarge, median(large), bestSmall, median(small));
    bench::printFigures({{"app.coverage_page_ratio", bestLarge / bestSmall}}, !json, 2);
    delete scene;
    return 0;
}
