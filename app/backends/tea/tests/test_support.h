#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps every Qt message of the process (any thread) for the tests to read.
void installLogCapture();
void clearLog();
QStringList logLines();
bool logHas(const QString& part, QtMsgType type = QtInfoMsg, bool any_type = true);
