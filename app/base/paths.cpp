/*
 * Finds the program's folders from /proc/self/exe and keeps per-user data under Qt's writable data
 * location. The installed-data and QML lookups each probe the file system once and cache the
 * answer for the process. makePrivateDir builds missing folders one level at a time with mode
 * 0700.
 */
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace vyrnos {

QString programDir()
{
    // Resolves the link to the real file; empty when it cannot be read, and then the current
    // folder stands in.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

QString installedDataDir()
{
    // Installed: <prefix>/bin/Vyrnos with <prefix>/share/vyrnos; in the build
    // folder the data lies beside the program.
    static const QString dir = [] {
        const QString program = programDir();
        const QString shared = QDir::cleanPath(program + QStringLiteral("/../share/vyrnos"));
        // devices.csv marks an installed tree; without it the program's own folder is used.
        return QFileInfo::exists(shared + QStringLiteral("/config/devices.csv")) ? shared : program;
    }();
    return dir;
}

QString qmlModulesDir()
{
    static const QString dir = [] {
        const QString program = programDir();
        const QString beside = program + QStringLiteral("/qml");
        const QString installed = QDir::cleanPath(program + QStringLiteral("/../lib/vyrnos/qml"));
        // The folder beside the program wins when present or when no installed one exists.
        return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed;
    }();
    return dir;
}

QString userDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool makePrivateDir(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    if (dir.exists())
        return true;
    // Create the missing parents one by one so each new one gets mode 0700.
    const QString abs = dir.absolutePath();
    const QStringList parts = abs.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur;
    for (const QString& part : parts) {
        cur += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(cur);
        struct stat st
        {
        };
        // Folders that already exist are left with their own mode.
        if (::stat(native.constData(), &st) == 0)
            continue;
        // A failed mkdir counts only if the folder still does not exist afterwards.
        if (::mkdir(native.constData(), 0700) != 0 && ::stat(native.constData(), &st) != 0)
            return false;
    }
    return QDir(abs).exists();
}

}  // namespace vyrnos
