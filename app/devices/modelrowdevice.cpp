#include "modelrowdevice.h"

#include "deviceconfig.h"
#include "paths.h"

#include <QCoreApplication>

ModelRowDevice::ModelRowDevice(QObject* parent) : AbstractDevice(parent) {}

QString ModelRowDevice::text8(const QByteArray& b)
{
    return QString::fromLatin1(b.constData(), static_cast<int>(qstrnlen(b.constData(), b.size())));
}

QString ModelRowDevice::getProduct()
{
    return m_config ? m_config->get(QStringLiteral("product")).toString() : QString();
}

QString ModelRowDevice::getProductName()
{
    return m_config ? m_config->get(QStringLiteral("name")).toString() : QString();
}

QString ModelRowDevice::getDeviceType()
{
    return m_config ? m_config->get(QStringLiteral("device_type")).toString() : text8(m_deviceType);
}

QString ModelRowDevice::getSerialNumber() { return text8(m_serialNumber); }
QString ModelRowDevice::getSerialNumberUsb() { return text8(m_serialNumberUsb); }
QString ModelRowDevice::getCurrentVersion() { return text8(m_currentVersion); }
QString ModelRowDevice::getLatestVersion() { return text8(m_latestVersion); }
QString ModelRowDevice::getPath() { return text8(m_path); }
QString ModelRowDevice::getImagePath() { return text8(m_imagePath); }

QVariant ModelRowDevice::getConfig(QString key)
{
    return m_config ? m_config->get(key) : QVariant();
}

void ModelRowDevice::refreshImagePath()
{
    const QString path = QStringLiteral("file:") + vyrnos::installedDataDir() +
                         QStringLiteral("/resource/") + getConfig(QStringLiteral("model")).toString() +
                         QStringLiteral("/X3.png");
    setImagePath(path.toUtf8().constData());
}
