// app.page_switch_ratio: time from a menu click to the first frame showing
// a dispatched settings page, divided by the same for an empty page shown
// through the same Loader. One process measures alternating pairs until their
// median settles (pairs.h); but how fast a process makes the page differs
// from process to process, and at times within one (6 to 10 ms, the empty
// page 4.0 to 4.4 ms): a shared machine's CPUs reach memory at two speeds
// that change over time (a malloc loop runs 1.7 times slower on some), the
// page's build is bound by allocation, while the empty page's time is mostly
// the window's wait for its next update (about 5 ms after the click, which
// also bounds how soon any page can show). So the figure is the median over
// several processes and app.page_switch_ratio_spread their interquartile range.
#include "dscamera.h"
#include "figures.h"
#include "harness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "qml_bench_util.h"

#include <cstdio>
#include <vector>

namespace {

using qmlbench::waitFrame;

// Menu click on "Device Setting" of `row` until the page is on screen, in ms.
double switchTo(QQuickWindow& window, QObject* scene, int row)
{
    QObject* left = scene->property("leftPane").value<QObject*>();
    QObject* disp = scene->property("dispatcher").value<QObject*>();
    QMetaObject::invokeMethod(left, "selectMenu", Q_ARG(QVariant, row), Q_ARG(QVariant, 0));
    // The Loader deletes the page it closed later: the program's event loop
    // does so as soon as the click is handled. This bench never returns to an
    // event loop, so without this every page made stayed alive (hidden,
    // still connected, still marked by the garbage collector).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitFrame(window);
    QElapsedTimer t;
    // The page is on screen when the first frame after it was made is
    // swapped; what the event loop does after that frame is no part of it.
    bool made = false;
    qint64 shown = -1;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (made && shown < 0)
            shown = t.nsecsElapsed();
    });
    t.start();
    QMetaObject::invokeMethod(left, "selectMenu", Q_ARG(QVariant, row), Q_ARG(QVariant, 1));
    while (!disp->property("item").value<QObject*>() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    made = true;
    waitFrame(window);
    QObject::disconnect(c);
    return (shown < 0 ? t.nsecsElapsed() : shown) / 1e6;
}

}  // namespace

// Runs this program once per process and takes the median of their figures.
int overProcesses(int argc, char** argv, int processes)
{
    QCoreApplication app(argc, argv);
    const bool json = app.arguments().contains(QStringLiteral("--benchmark_format=json"));
    std::vector<double> ratios;
    for (int i = 0; i < processes; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VYRNOS_PAGE_SWITCH_ONE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), QStringList{});
        if (!p.waitForFinished(300000) || p.exitCode() != 0)
            continue;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.startsWith("app.page_switch_ratio: "))
                ratios.push_back(line.mid(23).trimmed().toDouble());
        }
    }
    if (ratios.size() < size_t(processes) / 2 + 1) {
        std::fprintf(stderr, "page switch bench: only %zu of %d processes measured\n", ratios.size(), processes);
        return 1;
    }
    const bench::PairedFigure f = bench::summarize(ratios);
    std::fprintf(stderr, "app.page_switch_ratio: median %.3f, p25 %.3f, p75 %.3f, min %.3f, max %.3f over %zu processes\n",
                 f.value, bench::quantile(ratios, 0.25), bench::quantile(ratios, 0.75), bench::quantile(ratios, 0),
                 bench::quantile(ratios, 1), ratios.size());
    bench::printFigures({{"app.page_switch_ratio", f.value}, {"app.page_switch_ratio_spread", f.spread}}, !json, 2);
    return 0;
}

int main(int argc, char** argv)
{
    const bool one = qEnvironmentVariableIsSet("VYRNOS_PAGE_SWITCH_ONE");
    if (!one)
        return overProcesses(argc, argv, 11);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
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
    std::vector<double> pageMs, emptyMs;
    const bench::PairedFigure f = bench::pairedFigure(
        "app.page_switch_ratio",
        [&] {
            pageMs.push_back(switchTo(window, scene, 0));
            emptyMs.push_back(switchTo(window, scene, 1));
            return pageMs.back() / emptyMs.back();
        },
        {41, 201});
    std::fprintf(stderr, "page switch: median %.2f ms (p10 %.2f, p90 %.2f), empty page %.2f ms (p10 %.2f, p90 %.2f)\n",
                 bench::median(pageMs), bench::quantile(pageMs, 0.1), bench::quantile(pageMs, 0.9),
                 bench::median(emptyMs), bench::quantile(emptyMs, 0.1), bench::quantile(emptyMs, 0.9));
    // One process's figures, read by overProcesses.
    bench::printFigures({{"app.page_switch_ratio", f.value}, {"app.page_switch_ratio_spread", f.spread}}, true, 4);
    delete scene;
    return 0;
}
