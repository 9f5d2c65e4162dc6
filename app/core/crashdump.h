// Crash dumps: a handler for the fatal signals writes a dump file (signal,
// thread, backtrace, loaded modules) into the crash folder and starts the
// upload program on it. The handler uses async-signal-safe calls only; what it
// needs (paths, the upload argument vector) is prepared beforehand.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace vyrnos::crash {

// Stores the upload address and, on the first call, installs the handler
// (returns its result); later calls return 1. Only http and https addresses
// are used; anything else leaves dumps on disk without an upload.
int setCrashUploadUrl(const QString& url);

// Adds or replaces a form field of the upload; null key or value is ignored.
void addCrashFormField(const QString& key, const QString& value);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and
// SIGSYS. Returns 1 when installed, 0 otherwise.
int installCrashHandler();

// Starts the upload program on an existing dump without waiting for it.
// Returns 1 when started, 0 when there is no usable address or it cannot start.
int uploadCrashDump(const QString& dumpPath);

// The arguments given to the upload program (after its own name), in order.
QStringList crashUploadArguments(const QString& url, const QString& dumpPath, const QMap<QString, QString>& fields);

bool isUploadUrlAllowed(const QString& url);

// The crash folder: the user's Documents folder followed by "/Vyrnos/crash".
QString crashFolder();
void setCrashFolder(const QString& folder);

// Absolute path of the upload program; /usr/bin/curl by default. A relative
// path is refused.
QString uploadProgram();
bool setUploadProgram(const QString& absolutePath);

// File name of a dump written at the given local time: yyyyMMdd-hhmmss.dmp.
QString dumpFileName(int year, int month, int day, int hour, int minute, int second);

}  // namespace vyrnos::crash
