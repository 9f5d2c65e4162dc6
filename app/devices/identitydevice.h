// A device that keeps the identity texts its back-end is told (the protocol
// and the outside-SDK back-ends): every setter stores, every getter reads,
// from any thread. Back-ends override only the texts they take from
// elsewhere (the model row, the device record).
#pragma once

#include "abstractdevice.h"
#include "deviceidentity.h"

#include <mutex>

class IdentityDevice : public AbstractDevice
{
    Q_OBJECT
public:
    using AbstractDevice::AbstractDevice;

public slots:
    void setProduct(const char* str) override { store(&DeviceIdentity::product, str); }
    void setProductName(const char* str) override { store(&DeviceIdentity::productName, str); }
    void setDeviceType(const char* str) override { store(&DeviceIdentity::deviceType, str); }
    void setSerialNumber(const char* str) override { store(&DeviceIdentity::serialNumber, str); }
    void setSerialNumberUsb(const char* str) override { store(&DeviceIdentity::serialNumberUsb, str); }
    void setCurrentVersion(const char* str) override { store(&DeviceIdentity::currentVersion, str); }
    void setLatestVersion(const char* str) override { store(&DeviceIdentity::latestVersion, str); }
    void setUniqueId(const char* str) override { store(&DeviceIdentity::uniqueId, str); }
    void setPath(const char* str) override { store(&DeviceIdentity::path, str); }
    void setImagePath(const char* str) override { store(&DeviceIdentity::imagePath, str); }
    void setDeviceModel(const char* str) override { store(&DeviceIdentity::deviceModel, str); }
    void setDeviceX(QString v) override { store(&DeviceIdentity::deviceX, v); }
    void setDeviceY(QString v) override { store(&DeviceIdentity::deviceY, v); }
    void setDeviceZ(QString v) override { store(&DeviceIdentity::deviceZ, v); }
    void setRotation(QString v) override { store(&DeviceIdentity::rotation, v); }
    void setOrientation(QString v) override { store(&DeviceIdentity::orientation, v); }
    void setSpeakerHeight(QString v) override { store(&DeviceIdentity::speakerHeight, v); }

    QString getProduct() override { return read(&DeviceIdentity::product); }
    QString getProductName() override { return read(&DeviceIdentity::productName); }
    QString getDeviceType() override { return read(&DeviceIdentity::deviceType); }
    QString getSerialNumber() override { return read(&DeviceIdentity::serialNumber); }
    QString getSerialNumberUsb() override { return read(&DeviceIdentity::serialNumberUsb); }
    QString getCurrentVersion() override { return read(&DeviceIdentity::currentVersion); }
    QString getLatestVersion() override { return read(&DeviceIdentity::latestVersion); }
    QString getUniqueId() override { return read(&DeviceIdentity::uniqueId); }
    QString getPath() override { return read(&DeviceIdentity::path); }
    QString getImagePath() override { return read(&DeviceIdentity::imagePath); }
    QString getDeviceModel() override { return read(&DeviceIdentity::deviceModel); }
    QString getDeviceX() override { return read(&DeviceIdentity::deviceX); }
    QString getDeviceY() override { return read(&DeviceIdentity::deviceY); }
    QString getDeviceZ() override { return read(&DeviceIdentity::deviceZ); }
    QString getRotation() override { return read(&DeviceIdentity::rotation); }
    QString getOrientation() override { return read(&DeviceIdentity::orientation); }
    QString getSpeakerHeight() override { return read(&DeviceIdentity::speakerHeight); }

protected:
    using Text = QByteArray DeviceIdentity::*;
    // A null text stores as empty; QStrings store as UTF-8.
    void store(Text field, const char* str);
    void store(Text field, const QString& str);
    // Up to the first zero byte, decoded as the back-end's texts are.
    QString read(Text field) const;
    QString decodeText(const QByteArray& bytes) const;

    // The outside SDK's texts are UTF-8; the protocol's are Latin-1.
    bool m_utf8Texts = false;
    // Guards m_identity: back-ends set it on their library threads.
    mutable std::mutex m_identityMutex;
    DeviceIdentity m_identity;
};
