/*
 * Implements the tests' facade over a live device collection. Each slot first appends a {name,
 * args} map to m_calls through record and emits called. It then forwards to the collection or a
 * device, touches a real file, or answers from a field the test set. The constructor's refresh
 * closure recomputes the updating-device names and the upgradeRunning flag whenever the collection
 * reports a state change, an append, a reset or a removal. callCount, lastArgs and clearCalls read
 * and reset the recorded log.
 */
#include "fakefacade.h"

#include "upgradingdevices.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

FakeFacade::FakeFacade(DeviceManager* devices, ConfigManager* config, QQuickItem* parent)
    : QQuickItem(parent), m_devices(devices), m_config(config)
{
    // All four collection signals share this closure so both derived values stay in step with the
    // list; comparing with the cached m_updating keeps an unchanged list from notifying QML again.
    auto refresh = [this] {
        const QStringList now = updatingDeviceNames();
        if (now != m_updating) {
            m_updating = now;
            emit updatingDevicesChanged();
        }
        if (upgradeRunning() != m_upgradeRunning) {
            // The cache can differ from upgradeRunning() only by one bool, so flipping it makes
            // them equal again; e.g. cache false and the list now {"A"} give true and one signal.
            m_upgradeRunning = !m_upgradeRunning;
            emit upgradeRunningChanged();
        }
    };
    connect(m_devices, &DeviceManager::postDeviceStateChanged, this, refresh);
    connect(m_devices, &DeviceManager::postDeviceAppended, this, refresh);
    connect(m_devices, &DeviceManager::postDeviceReset, this, refresh);
    connect(m_devices, &DeviceManager::postDeviceRemoved, this, refresh);
}

QStringList FakeFacade::updatingDeviceNames() const
{
    // Derived from the collection on every call; m_updating is only the constructor's
    // change-detection cache.
    return vyrnos::updatingDeviceNames(m_devices);
}

void FakeFacade::record(const QString& name, const QVariantList& args)
{
    // called fires after the append, so a listener that reads calls already sees this entry.
    m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
    emit called(name, args);
}

void FakeFacade::init()
{
    record(QStringLiteral("init"), {});
    emit initDone();
}

void FakeFacade::setConfigJson(int dev_idx, QVariant str_json, int dst)
{
    record(QStringLiteral("setConfigJson"), {dev_idx, str_json, dst});
    // An index the collection does not resolve is still recorded but reaches no device.
    if (AbstractDevice* d = m_devices->getDevice(dev_idx))
        d->setConfigJson(str_json, dst);
}

void FakeFacade::getConfigJson(int dev_idx, int dst)
{
    record(QStringLiteral("getConfigJson"), {dev_idx, dst});
    if (AbstractDevice* d = m_devices->getDevice(dev_idx))
        d->getConfigJson(dst);
}

QStringList FakeFacade::getDeviceUsbPathBySN(QString sn)
{
    record(QStringLiteral("getDeviceUsbPathBySN"), {sn});
    // An unknown serial number gives an invalid QVariant, which converts to an empty list.
    return m_usbPaths.value(sn).toStringList();
}

// The two file services work on real files: tests hand them paths under
// a temporary folder.
bool FakeFacade::outputConfig(QString cfg, QString path)
{
    record(QStringLiteral("outputConfig"), {cfg, path});
    QFile f(path);
    // Truncate drops any earlier content; a path that cannot be opened returns false before
    // anything is written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    out.setCodec("UTF-8");
    out << cfg;
    out.flush();
    // Success is judged from the file's error state after the flush, so a write that fails after
    // opening also returns false.
    return f.error() == QFile::NoError;
}

QString FakeFacade::inputConfig(QString path)
{
    record(QStringLiteral("inputConfig"), {path});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // A missing or unreadable file gives an empty string, the same answer as an empty file.
    return QTextStream(&f).readAll();
}

bool FakeFacade::fileExists(QString path)
{
    record(QStringLiteral("fileExists"), {path});
    // isFile is false for folders as well as for missing paths.
    return QFileInfo(path).isFile();
}

bool FakeFacade::getAutoStartStatus()
{
    record(QStringLiteral("getAutoStartStatus"), {});
    return m_autoStart;
}

void FakeFacade::setAutoStartStatus(bool isStart)
{
    record(QStringLiteral("setAutoStartStatus"), {isStart});
    m_autoStart = isStart;
}

int FakeFacade::localeLanguage()
{
    record(QStringLiteral("localeLanguage"), {});
    // The answer is fixed at English whatever the system locale.
    return QLocale::English;
}

void FakeFacade::remOfflineDevices()
{
    record(QStringLiteral("remOfflineDevices"), {});
    m_devices->removeDisconnected();
}

void FakeFacade::addOverwriteSerialNumberTask(QString current_sn, QString overwrite_sn)
{
    // Only recorded; tests read the two serial numbers back through lastArgs.
    record(QStringLiteral("addOverwriteSerialNumberTask"), {current_sn, overwrite_sn});
}

void FakeFacade::copyToClipboard(QString text)
{
    record(QStringLiteral("copyToClipboard"), {text});
    m_clipboard = text;
}

bool FakeFacade::convertAndCompressImage(QString inputPath, QString outputPath)
{
    record(QStringLiteral("convertAndCompressImage"), {inputPath, outputPath});
    return m_convertResult;
}

QString FakeFacade::urlToLocalPath(QVariant url)
{
    record(QStringLiteral("urlToLocalPath"), {url});
    // A QUrl value is used as it is; any other value is parsed from its string form.
    const QUrl u = url.userType() == QMetaType::QUrl ? url.toUrl() : QUrl(url.toString());
    return u.isLocalFile() ? u.toLocalFile() : url.toString();
}

QStringList FakeFacade::getSupportedImageFilters()
{
    record(QStringLiteral("getSupportedImageFilters"), {});
    return {QStringLiteral("Supported images (*.png *.jpg)")};
}

void FakeFacade::getDeviceFirmwareStrApi()
{
    record(QStringLiteral("getDeviceFirmwareStrApi"), {});
}

int FakeFacade::callCount(const QString& name) const
{
    int n = 0;
    for (const QVariant& c : m_calls)
        n += c.toMap().value(QStringLiteral("name")).toString() == name;
    return n;
}

QVariantList FakeFacade::lastArgs(const QString& name) const
{
    // Scans from the newest entry so the latest call with that name wins; no matching call gives
    // an empty list.
    for (int i = m_calls.size() - 1; i >= 0; --i) {
        const QVariantMap c = m_calls[i].toMap();
        if (c.value(QStringLiteral("name")).toString() == name)
            return c.value(QStringLiteral("args")).toList();
    }
    return {};
}

void FakeFacade::clearCalls()
{
    // No called signal follows, so bindings on calls are not told of the clear.
    m_calls.clear();
}

QVariantList FakeFacade::takeStartupNotices()
{
    record(QStringLiteral("takeStartupNotices"), {});
    QVariantList out;
    // The swap hands the list out and leaves the field empty, so a second call returns nothing
    // until the test adds more.
    out.swap(m_startupNotices);
    return out;
}

int FakeFacade::abandonUpgrades()
{
    record(QStringLiteral("abandonUpgrades"), {});
    // Nothing is abandoned; the answer is how many devices are updating now.
    return updatingDeviceNames().size();
}

int FakeFacade::retryInterruptedUpgrade(QString sn)
{
    record(QStringLiteral("retryInterruptedUpgrade"), {sn});
    // Whatever the test put in retryResult, 0 by default.
    return m_retryResult;
}
