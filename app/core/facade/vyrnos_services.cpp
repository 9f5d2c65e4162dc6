// The facade's services for the pages: configuration JSON by list index,
// text files, auto-start, language, offline devices, clipboard and device
// pictures. The work is done in facadeservices.h; these are the slots the
// QML calls on VyrnosApp.
#include "vyrnos.h"

#include "abstractdevice.h"
#include "databasemanager.h"
#include "devicemanager.h"
#include "facadeservices.h"
#include "secrets.h"

#include <orvix/orvix.h>

#include <QCoreApplication>
#include <QSet>
#include <QDebug>
#include <QFileInfo>

namespace {
// A file dialog hands the pages URLs; every other caller a plain path.
QString localPath(const QString& pathOrUrl)
{
    return pathOrUrl.startsWith(QLatin1String("file:")) ? vyrnos::urlToLocalPath(pathOrUrl) : pathOrUrl;
}
}  // namespace

void Vyrnos::setConfigJson(int dev_idx, QVariant str_json, int dst)
{
    AbstractDevice* dev = m_deviceManager ? m_deviceManager->getDevice(dev_idx) : nullptr;
    // Only connected devices of the protocol library have an accessor.
    if (dev && dev->getDeviceAccessor())
        dev->setConfigJson(str_json, dst);
}

void Vyrnos::setConfigJson(int dev_idx, QVariant str_json)
{
    setConfigJson(dev_idx, std::move(str_json), 2);
}

void Vyrnos::getConfigJson(int dev_idx, int dst)
{
    AbstractDevice* dev = m_deviceManager ? m_deviceManager->getDevice(dev_idx) : nullptr;
    if (!dev)
        return;
    const DeviceAccessorPtr accessor = dev->getDeviceAccessor();
    if (!accessor)
        return;
    // The device's library threads are joined before the facade goes (the
    // device manager is released first), so the callback never outlives it.
    dev->setConfigJsonCB(
        [this](uint16_t src, const uint8_t* data, uint16_t len) { forwardConfigJsonReply(src, data, len); });
    accessor->getConfigJson(uint16_t(dst));
}

void Vyrnos::getConfigJson(int dev_idx)
{
    getConfigJson(dev_idx, 2);
}

void Vyrnos::forwardConfigJsonReply(uint16_t src, const uint8_t* data, uint16_t len)
{
    Q_UNUSED(src)
    const QString text = data ? QString::fromUtf8(reinterpret_cast<const char*>(data), len) : QString();
    // Wi-Fi and stream passwords travel in these texts.
    qDebug().noquote() << "getConfigJsonCB" << vyrnos::maskConfigJsonSecrets(text);
    emit getConfigJsonCB(QVariant(text));
}

bool Vyrnos::outputConfig(QString cfg, QString path)
{
    return vyrnos::writeTextFile(localPath(path), cfg);
}

QString Vyrnos::inputConfig(QString path)
{
    return vyrnos::readTextFile(localPath(path));
}

bool Vyrnos::fileExists(QString path)
{
    const QFileInfo info(localPath(path));
    return info.isFile() && info.isReadable();
}

bool Vyrnos::getAutoStartStatus()
{
    return vyrnos::autostartEnabled(vyrnos::autostartEntryPath());
}

void Vyrnos::setAutoStartStatus(bool isStart)
{
    vyrnos::setAutostart(isStart, vyrnos::autostartEntryPath(), QCoreApplication::applicationFilePath(),
                         vyrnos::programDesktopEntry());
}

int Vyrnos::localeLanguage()
{
    return vyrnos::systemLanguage();
}

void Vyrnos::remOfflineDevices()
{
    if (!m_deviceManager)
        return;
    if (m_databaseManager) {
        // A record is kept while a connected device goes by its serial number
        // (an offline row may stand for a device now connected elsewhere).
        QSet<QString> connected;
        // A device still opening is present, not offline.
        m_deviceManager->forEach([&connected](AbstractDevice* d) {
            if (!DeviceManager::isAbsent(d))
                connected.insert(d->getSerialNumber());
        });
        m_deviceManager->forEach([this, &connected](AbstractDevice* d) {
            if (DeviceManager::isAbsent(d) && !connected.contains(d->getSerialNumber()))
                m_databaseManager->removeDeviceRecord(d->getSerialNumber());
        });
    }
    m_deviceManager->removeDisconnected();
}

void Vyrnos::copyToClipboard(QString text)
{
    vyrnos::copyTextToClipboard(text);
}

bool Vyrnos::convertAndCompressImage(QString inputPath, QString outputPath)
{
    return vyrnos::convertAndCompressImage(localPath(inputPath), localPath(outputPath));
}

QStringList Vyrnos::getSupportedImageFilters()
{
    return vyrnos::supportedImageFilters();
}

QString Vyrnos::urlToLocalPath(QVariant url)
{
    return vyrnos::urlToLocalPath(url);
}

QVariantList Vyrnos::takeStartupNotices()
{
    QVariantList out;
    if (m_databaseManager) {
        for (const DatabaseManager::Notice& n : m_databaseManager->takeNotices()) {
            const char* kind = "locked";
            switch (n.kind) {
            case DatabaseManager::Notice::SettingsReplaced:
                kind = "settings";
                break;
            case DatabaseManager::Notice::RecordsReplaced:
                kind = "records";
                break;
            case DatabaseManager::Notice::SettingsUnwritable:
                kind = "settings-unwritable";
                break;
            case DatabaseManager::Notice::RecordsUnwritable:
                kind = "records-unwritable";
                break;
            case DatabaseManager::Notice::Locked:
                break;
            }
            out.append(
                QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("path"), n.path}});
        }
    }
    out.append(m_sessionNotices);
    m_sessionNotices.clear();
    return out;
}
