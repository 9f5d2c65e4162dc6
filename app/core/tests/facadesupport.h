// What the facade's tests and the program's benchmark share: a simulated
// protocol camera for the simulator, and waiting on the event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

// A simulated protocol camera with one unit, as the model table's ZQ67 row
// and the protocol library expect it.
inline nlohmann::json simCamera(const std::string& path, const std::string& serial)
{
    return {{"kind", "orvix"},
            {"path", path},
            {"family", "alpha"},
            {"vid", "0x0525"},
            {"pid", "0xA4AC"},
            {"serial", serial},
            {"manufacturer", "Ostravel"},
            {"product", "Ostravel Cam C3"},
            {"report_length", 64},
            {"units", {{{"product", "Ostravel Cam C3"}, {"version", "3.0.8"}, {"serial", serial}, {"type", 837}}}}};
}

// Runs the event loop until `cond` holds; false once `ms` have passed.
inline bool waitFor(const std::function<bool()>& cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
