// What the QML benchmarks share: their figures from alternating pairs
// (pairs.h) and waiting for the window's next frame.
#pragma once

#include "pairs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

namespace qmlbench {

// Returns once the window has swapped a new frame (or after 5 s).
inline void waitFrame(QQuickWindow& window)
{
    bool swapped = false;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window.update();
    QElapsedTimer t;
    t.start();
    while (!swapped && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
}

}  // namespace qmlbench
