// A device whose identity is its model row plus what its back-end is told at
// arrival: product name, type, serial numbers, versions, HID path, picture.
// The back-ends without a protocol library of their own share it; their
// cascade is the device alone.
#pragma once

#include "abstractdevice.h"
#include "deviceidentity.h"

#include <QByteArray>

class ModelRowDevice : public AbstractDevice
{
    Q_OBJECT
public:
    explicit ModelRowDevice(QObject* parent = nullptr);

public slots:
    // The device is its own one-entry cascade.
    int getState() override { return m_state; }
    void setState(int s) override;
    int getCount() override { return 1; }
    DeviceListPtr getCascades() override { return m_cascades; }
    void createCascadeList() override;

    void setProduct(const char* str) override { Q_UNUSED(str) }
    void setProductName(const char* str) override { m_identity.productName = str; }
    void setDeviceType(const char* str) override { m_identity.deviceType = str; }
    void setSerialNumber(const char* str) override { m_identity.serialNumber = str; }
    void setSerialNumberUsb(const char* str) override { m_identity.serialNumberUsb = str; }
    void setCurrentVersion(const char* str) override { m_identity.currentVersion = str; }
    void setLatestVersion(const char* str) override { m_identity.latestVersion = str; }
    void setPath(const char* str) override { m_identity.path = str; }
    void setImagePath(const char* str) override { m_identity.imagePath = str; }

    // Product, name and type come from the row while there is one.
    QString getProduct() override;
    QString getProductName() override;
    QString getDeviceType() override;
    QString getSerialNumber() override;
    QString getSerialNumberUsb() override;
    QString getCurrentVersion() override;
    QString getLatestVersion() override;
    QString getPath() override;
    QString getImagePath() override;
    QVariant getConfig(QString key) override;

    // What the last upgrade showed (the update page's card).
    int getUpdateState() override { return m_updateState; }
    void setUpdateState(int state) override
    {
        if (state == m_updateState)
            return;
        m_updateState = state;
        emit updateStateChanged();
    }
    int getUpdateProgress() override { return m_updateProgress; }
    void setUpdateProgress(int progress) override { m_updateProgress = progress; }

protected:
    // The model's picture in the installed resources.
    void refreshImagePath();
    // Latin-1 up to the first zero byte.
    static QString text8(const QByteArray& b);

    DeviceIdentity m_identity;
    int m_state = 0;
    DeviceListPtr m_cascades;
    int m_updateState = 0;
    int m_updateProgress = 0;
};
