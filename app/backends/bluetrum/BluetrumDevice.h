// A device built on a Bluetrum Bluetooth chip. No protocol library: the
// program opens the chip's vendor HID interface (usage page 0xFF90, usage
// 0x01) and knows one command, the factory reset of the audio pages.
// Everything else it shows comes from its model row.
#pragma once

#include "abstractdevice.h"

#include <QByteArray>

typedef struct hid_device_ hid_device;

class BluetrumDevice : public AbstractDevice
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit BluetrumDevice(QObject* parent = nullptr);
    ~BluetrumDevice() override;

    // The vendor interface and the reset command it takes.
    static constexpr uint16_t kUsagePage = 0xFF90;
    static constexpr uint16_t kUsage = 0x01;

    bool isOpen() const { return m_handle != nullptr; }
    // The HID path of the interface opened by connect (empty while closed).
    QString openedPath() const { return m_openedPath; }

signals:
    void sigGetDeviceInfo();
    void sigStartUpgrade(QString file_path, QString md5);

public slots:
    void setProduct(const char* str) override { Q_UNUSED(str) }
    void setProductName(const char* str) override { m_productName = str; }
    void setDeviceType(const char* str) override { m_deviceType = str; }
    void setSerialNumber(const char* str) override { m_serialNumber = str; }
    void setSerialNumberUsb(const char* str) override { m_serialNumberUsb = str; }
    void setCurrentVersion(const char* str) override { m_currentVersion = str; }
    void setLatestVersion(const char* str) override { m_latestVersion = str; }
    void setPath(const char* str) override { m_path = str; }
    void setImagePath(const char* str) override { m_imagePath = str; }
    void setDeviceConf(DeviceConfig* ptr) override;

    int getState() override { return m_state; }
    void setState(int s) override;
    int getCount() override { return 1; }
    DeviceLstPtr getCascades() override { return m_cascades; }
    void createCascadeList() override;

    int connect(int vid, int pid, wchar_t* serial_number) override;
    int disconnect() override;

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

    int startUpgrade(QString file_path, ushort dst = 0, QString md5 = QString()) override;
    int setBTRestore() override;

    void onStateUpdate(int state) { Q_UNUSED(state) }
    void onGetDeviceInformation(QString serialNumber, QString version);

private:
    void refreshImagePath();
    void close();

    QByteArray m_productName;
    QByteArray m_deviceType;
    QByteArray m_serialNumber;
    QByteArray m_serialNumberUsb;
    QByteArray m_currentVersion;
    QByteArray m_latestVersion;
    QByteArray m_imagePath;
    QByteArray m_path;
    int m_state = 0;
    DeviceConfig* m_row = nullptr;
    DeviceLstPtr m_cascades;
    hid_device* m_handle = nullptr;
    QString m_openedPath;
};
