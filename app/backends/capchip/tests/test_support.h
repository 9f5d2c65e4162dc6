// Waiting helpers for tests that run the worker's thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Runs the event loop until `done` holds or `ms` pass; the final check.
// The default is generous: under a sanitizer on a busy machine the worker's
// thread and the upgrade's file check can take seconds.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Runs the event loop for `ms` (to show that something does not happen).
inline void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}
