/*
 * Each FunctionSessionHost method calls its callable when one is set and otherwise falls back to
 * no configuration (a null string), the platform's app-data location or the desktop's URL handler.
 */
#include "cloud/sessionhost.h"

#include <QDesktopServices>
#include <QStandardPaths>

SessionHost::~SessionHost() = default;

QString FunctionSessionHost::configValue(const QString& key)
{
    return config ? config(key) : QString();
}

QString FunctionSessionHost::dataFolder()
{
    if (folder)
        return folder();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool FunctionSessionHost::openUrl(const QUrl& url)
{
    if (open)
        return open(url);
    return QDesktopServices::openUrl(url);
}

std::shared_ptr<SessionHost> makeDefaultSessionHost()
{
    // No callables are set, so every fallback applies.
    return std::make_shared<FunctionSessionHost>();
}
