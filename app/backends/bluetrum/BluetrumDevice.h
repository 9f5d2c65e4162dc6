// A device built on a Bluetrum Bluetooth chip. No protocol library: the
// program opens the chip's vendor HID interface (usage page 0xFF90, usage
// 0x01) and knows one command, the factory reset of the audio pages.
// Everything else it shows comes from its model row.
#pragma once

#include "modelrowdevice.h"

typedef struct hid_device_ hid_device;

class BluetrumDevice : public ModelRowDevice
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

public slots:
    int connect(int vid, int pid, wchar_t* serial_number) override;
    int disconnect() override;

    // The serial number of the USB descriptor where the row says so.
    QString getSerialNumber() override;

    int setBTRestore() override;

    void onStateUpdate(int state) { Q_UNUSED(state) }
    void onGetDeviceInformation(QString serialNumber, QString version);

private:
    void close();

    hid_device* m_handle = nullptr;
    QString m_openedPath;
};
