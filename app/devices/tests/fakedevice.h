// Device kinds for the tests: they keep what the setters give them.
#pragma once

#include "abstractdevice.h"
#include "deviceinfo.h"

#include <QThread>

// FakeDevice only records what it is given: each setter stores its argument in a public field and
// each getter returns it. A test can therefore preset fields directly, or read afterwards what the
// code under test passed in.
class FakeDevice : public AbstractDevice
{
    Q_OBJECT
public:
    using AbstractDevice::AbstractDevice;

    QString path, serial, serialUsb, productName, model, current, latest;
    DeviceInfo* info = nullptr;
    int state = 0;
    // These count calls to connect() and disconnect(), whose arguments are ignored and whose
    // result is always 0.
    int connects = 0;
    int disconnects = 0;
    QString lastUpgradePath;
    // The sentinels -99 and "unset" tell "never called" apart from a call that used startUpgrade's
    // defaults, which are dst 0 and an empty md5.
    int lastUpgradeDst = -99;
    QString lastUpgradeMd5 = "unset";
    QVariant lastJson;
    // This stays -99 until setConfigJson runs; a call that omits dst records 2.
    int lastJsonDst = -99;

public slots:
    void setPath(const char* s) override { path = QString::fromUtf8(s); }
    QString getPath() override { return path; }
    void setSerialNumber(const char* s) override { serial = QString::fromUtf8(s); }
    QString getSerialNumber() override { return serial; }
    void setSerialNumberUsb(const char* s) override { serialUsb = QString::fromUtf8(s); }
    QString getSerialNumberUsb() override { return serialUsb; }
    void setProductName(const char* s) override { productName = QString::fromUtf8(s); }
    // A name the user gave (the name record) comes first, as on the real kinds.
    QString getProductName() override
    {
        const QString given = info ? info->get(QStringLiteral("device_name")) : QString();
        // For example, with productName "X" and no info, or a stored name that is empty, the
        // result is "X".
        return given.isEmpty() ? productName : given;
    }
    // The pointer is only stored, never deleted here, so the caller must keep the DeviceInfo alive
    // while the device uses it.
    void setDeviceLocalInfo(DeviceInfo* i) override { info = i; }
    void setDeviceName(const char* s) override
    {
        // Without info the name is dropped, not copied into productName, so getProductName keeps
        // returning productName.
        if (info)
            info->set(QStringLiteral("device_name"), QString::fromUtf8(s));
    }
    void setDeviceModel(const char* s) override { model = QString::fromUtf8(s); }
    QString getDeviceModel() override { return model; }
    void setCurrentVersion(const char* s) override { current = QString::fromUtf8(s); }
    QString getCurrentVersion() override { return current; }
    void setLatestVersion(const char* s) override { latest = QString::fromUtf8(s); }
    QString getLatestVersion() override { return latest; }
    int getState() override { return state; }
    void setState(int s) override
    {
        state = s;
        // stateChanged is emitted on every call, even when the value is unchanged.
        emit stateChanged();
    }
    int connect(int, int, wchar_t*) override
    {
        ++connects;
        return 0;
    }
    int disconnect() override
    {
        ++disconnects;
        return 0;
    }
    int startUpgrade(QString p, ushort dst = 0, QString md5 = QString()) override
    {
        lastUpgradePath = p;
        lastUpgradeDst = dst;
        lastUpgradeMd5 = md5;
        return 0;
    }
    int setConfigJson(QVariant json, int dst = 2) override
    {
        lastJson = json;
        lastJsonDst = dst;
        return 0;
    }
    // Answers on a thread of its own, as a back-end does.
    int getFlipState() override
    {
        // The lambda captures this, so the device must outlive the thread. The call returns 0 at
        // once; the signal carrying 1 comes from the worker thread, so receivers in the test
        // thread get it only when their event loop runs.
        QThread* t = QThread::create([this] { emit sigGetFlipState(1); });
        // The QThread object lives in the creating thread, so deleteLater frees it through that
        // thread's event loop after it finishes.
        QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
        t->start();
        return 0;
    }
};

// ProtocolKind, SdkKind and ChipKind differ from FakeDevice only in their class and meta-object,
// so each can stand in for a different device kind.
class ProtocolKind : public FakeDevice
{
    Q_OBJECT
public:
    using FakeDevice::FakeDevice;
};

class SdkKind : public FakeDevice
{
    Q_OBJECT
public:
    using FakeDevice::FakeDevice;
};

class ChipKind : public FakeDevice
{
    Q_OBJECT
public:
    using FakeDevice::FakeDevice;
};
