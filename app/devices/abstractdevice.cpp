#include "abstractdevice.h"

#include "deviceconfig.h"
#include "deviceinfo.h"

#include <QMetaType>
#include <QQmlEngine>
#include <QStringList>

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

AbstractDevice::AbstractDevice(QObject* parent) : QObject(parent)
{
    registerDeviceMetaTypes();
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
    return getConfig(QStringLiteral("slug")).toString();
}
