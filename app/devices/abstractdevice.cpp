#include "abstractdevice.h"

#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicelist.h"

#include <QMetaType>
#include <QQmlEngine>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

void registerDeviceMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<AbstractDevice*>("AbstractDevice*");
        qRegisterMetaType<DeviceConfig*>("DeviceConfig*");
        qRegisterMetaType<DeviceInfo*>("DeviceInfo*");
        qRegisterMetaType<ushort>("ushort");
        qRegisterMetaType<uint>("uint");
        qRegisterMetaType<qulonglong>("qulonglong");
    });
}

UpgradeOwner::~UpgradeOwner() = default;

const DeviceContextPtr& emptyDeviceContext()
{
    static const DeviceContextPtr empty = std::make_shared<const DeviceContext>();
    return empty;
}

AbstractDevice::AbstractDevice(QObject* parent) : QObject(parent)
{
    registerDeviceMetaTypes();
    if (auto* owner = qobject_cast<AbstractDevice*>(parent))
        m_context = owner->context();
    // Devices belong to the collection and to their cascades. A parentless
    // cascade unit handed to QML (getCascade) would otherwise become the
    // JavaScript engine's and be deleted by its garbage collector.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

AbstractDevice::~AbstractDevice() = default;

const QStringList& AbstractDevice::brandWords()
{
    // Function-local static: built once, thread-safe.
    static const QStringList words{QStringLiteral("Ostravel"), QStringLiteral("Pellicon"), QStringLiteral("Sablent"),
                                   QStringLiteral("Quorisk"), QStringLiteral("Tarvolo")};
    return words;
}

int AbstractDevice::setBrandAndNameByProductString(const wchar_t* s)
{
    const QString text = s ? QString::fromWCharArray(s) : QString();
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() > 1) {
        m_name = parts.last();
        for (const QString& word : brandWords()) {
            if (parts.first().compare(word, Qt::CaseInsensitive) == 0) {
                m_brand = parts.first();
                break;
            }
        }
        return 0;
    }
    m_name = text;
    return -1;
}

QString AbstractDevice::getSlug()
{
    const QVariant slug = getConfig(QStringLiteral("slug"));
    if (slug.userType() == QMetaType::QString)
        return slug.toString();
    // A number is a slug only when the model's row holds it: a device without
    // a row answers 0 for any key, and the catalogue must not be asked for "0".
    return slug.isValid() && getDeviceConf() ? slug.toString() : QString();
}

DeviceContextPtr AbstractDevice::context() const
{
    DeviceContextPtr c = std::atomic_load(&m_context);
    return c ? c : emptyDeviceContext();
}

void AbstractDevice::setContext(DeviceContextPtr ctx)
{
    std::atomic_store(&m_context, std::move(ctx));
}

int AbstractDevice::startUpgrade(QString path, ushort dst, QString md5)
{
    UpgradeOwner* owner = context()->upgrades;
    if (!owner)
        return -1;  // no upgrade owner: nothing was started
    return owner->startUpgrade(this, path, dst, md5, QString(), false);
}

int AbstractDevice::startUpgradeUltra(QString path, QString dst, QString md5)
{
    UpgradeOwner* owner = context()->upgrades;
    if (!owner)
        return -1;  // no upgrade owner: nothing was started
    return owner->startUpgrade(this, path, 0x4000, md5, dst, true);
}

void AbstractDevice::markUpgradeFailed(int dst, const QString& unitMask, bool ultra)
{
    Q_UNUSED(dst)
    Q_UNUSED(unitMask)
    Q_UNUSED(ultra)
    setUpdateState(4);
    setUpdateProgress(0);
    // A single-unit device is its own row in its unit list.
    if (const DeviceListPtr list = getCascades()) {
        const int i = list->indexOf(this);
        if (i >= 0)
            emit list->postUpdateStateChanged(i);
    }
    emit postUpdateStateChanged(4);
}
