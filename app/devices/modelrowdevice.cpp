/*
 * A device whose product, name and type come from its model row while it has one, with the other
 * identity texts kept as raw bytes set by its back-end. It is its own one-entry cascade:
 * createCascadeList makes the list, and setState passes each state change to that list as row 0
 * before emitting its own signal. text8 reads every stored text as Latin-1 and stops at the first
 * zero byte.
 */
#include "modelrowdevice.h"

#include "deviceconfig.h"
#include "devicelist.h"
#include "paths.h"

#include <QCoreApplication>

ModelRowDevice::ModelRowDevice(QObject* parent) : AbstractDevice(parent) {}

void ModelRowDevice::setState(int s)
{
    if (s == m_state)
        return;
    m_state = s;
    // The cascade list exists only after createCascadeList; before that only the device's own
    // signal fires.
    if (m_cascades)
        emit m_cascades->stateChanged(0);
    emit stateChanged();
}

void ModelRowDevice::createCascadeList()
{
    m_cascades = std::make_shared<DeviceList>();
}

QString ModelRowDevice::text8(const QByteArray& b)
{
    // qstrnlen is bounded by the array size, so a text without a zero byte still ends at the
    // data's end.
    return QString::fromLatin1(b.constData(), static_cast<int>(qstrnlen(b.constData(), b.size())));
}

QString ModelRowDevice::getProduct()
{
    return m_modelRow ? m_modelRow->get(QStringLiteral("product")).toString() : QString();
}

QString ModelRowDevice::getProductName()
{
    return m_modelRow ? m_modelRow->get(QStringLiteral("name")).toString() : QString();
}

QString ModelRowDevice::getDeviceType()
{
    // Without a row, the type falls back to what the back-end set.
    return m_modelRow ? m_modelRow->get(QStringLiteral("device_type")).toString() : text8(m_identity.deviceType);
}

QString ModelRowDevice::getSerialNumber()
{
    return text8(m_identity.serialNumber);
}
QString ModelRowDevice::getSerialNumberUsb()
{
    return text8(m_identity.serialNumberUsb);
}
QString ModelRowDevice::getCurrentVersion()
{
    return text8(m_identity.currentVersion);
}
QString ModelRowDevice::getLatestVersion()
{
    return text8(m_identity.latestVersion);
}
QString ModelRowDevice::getPath()
{
    return text8(m_identity.path);
}
QString ModelRowDevice::getImagePath()
{
    return text8(m_identity.imagePath);
}

QVariant ModelRowDevice::getConfig(QString key)
{
    return m_modelRow ? m_modelRow->get(key) : QVariant();
}

void ModelRowDevice::refreshImagePath()
{
    // The picture path is a file: URL built from the installed data folder and the row's model.
    const QString path = QStringLiteral("file:") + vyrnos::installedDataDir() + QStringLiteral("/resource/")
        + getConfig(QStringLiteral("model")).toString() + QStringLiteral("/X3.png");
    setImagePath(path.toUtf8().constData());
}
