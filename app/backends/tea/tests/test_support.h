#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// Keeps every Qt message of the process (any thread) for the tests to read.
void installLogCapture();
void clearLog();
QStringList logLines();
bool logHas(const QString& part, QtMsgType type = QtInfoMsg, bool any_type = true);

// Runs the event loop until done() holds; false after ms milliseconds.
bool waitFor(const std::function<bool()>& done, int ms = 5000);
