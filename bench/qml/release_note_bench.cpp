// app.release_note_longest_ms: time from handing a release note card the
// longest note a catalogue answer may carry (16 MiB of text) to the frame
// that shows it, the median of several showings; the window is held that
// long.
#include "figures.h"
#include "harness.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "qml_bench_util.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    // The platform is chosen when QGuiApplication is built, so it is set first; the software scene
    // graph then renders frames without a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const bool json = app.arguments().contains(QStringLiteral("--benchmark_format=json"));
    registerTestTypes();
    QQmlEngine engine;
    TestHarness::attach(&engine);
    QQmlComponent component(&engine);
    // The component is compiled from inline text; the URL is the base it resolves imports against
    // and the name its errors carry.
    component.setData("import QtQuick 2.15\n"
                      "import \"qrc:/qml/controls\"\n"
                      "NoteText { width: 360; font.pixelSize: 12 }\n",
                      QUrl(QStringLiteral("qrc:/bench/ReleaseNote.qml")));
    QQuickWindow window;
    window.resize(800, 700);
    QObject* note = component.create();
    if (!note) {
        std::fprintf(stderr, "release note bench: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    qobject_cast<QQuickItem*>(note)->setParentItem(window.contentItem());
    window.show();
    // The first frame is waited out here so the window's own start-up is not counted in any round.
    qmlbench::waitFrame(window);

    QString longest;
    longest.reserve(16 * 1024 * 1024 + 64);
    // Numbered lines are appended until the text holds at least 16 Mi UTF-16 units, then it is cut
    // to exactly that size.
    for (int i = 0; longest.size() < 16 * 1024 * 1024; ++i)
        longest += QStringLiteral("- fixed item %1 with **bold** words and some more words\n").arg(i);
    longest.truncate(16 * 1024 * 1024);

    std::vector<double> ms;
    for (int round = 0; round < 7; ++round) {
        // Clearing the note and waiting a frame makes each round measure a full change from no
        // text to the longest note.
        note->setProperty("note", QString());
        qmlbench::waitFrame(window);
        QElapsedTimer t;
        t.start();
        note->setProperty("note", longest);
        qmlbench::waitFrame(window);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // With seven sorted rounds, ms[3] is the median.
    std::sort(ms.begin(), ms.end());
    bench::printFigures({{"app.release_note_longest_ms", ms[ms.size() / 2]}}, !json, 1);
    delete note;
    return 0;
}
