// A device kind for tests and benchmarks of the arrival path: it opens the
// protocol library's accessor on connect (which starts the library's three
// threads) and releases it on disconnect and destruction, as the protocol
// device does, and keeps what the setters give it.
#pragma once

#include "abstractdevice.h"
#include "deviceconfig.h"

#include <orvix/orvix.h>

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class ProbeDevice : public AbstractDevice
{
    Q_OBJECT
public:
    using AbstractDevice::AbstractDevice;
    ~ProbeDevice() override { release(); }

    static std::atomic<int>& forcedConnectResult()
    {
        static std::atomic<int> r{0};  // 0: really connect
        return r;
    }

    std::atomic<int> connects{0};
    std::atomic<int> infoRequests{0};
    std::atomic<int> reboots{0};
    QString upgradeUrl;
    int upgradeDst = -1;
    QStringList overwrites;

public slots:
    void setPath(const char* s) override { m_path = QString::fromUtf8(s); }
    QString getPath() override { return m_path; }
    void setSerialNumber(const char* s) override { m_serial = QString::fromUtf8(s); }
    QString getSerialNumber() override { return m_serial; }
    void setSerialNumberUsb(const char* s) override { m_serialUsb = QString::fromUtf8(s); }
    QString getSerialNumberUsb() override { return m_serialUsb; }
    int getState() override { return m_state; }
    void setState(int s) override
    {
        m_state = s;
        emit stateChanged();
    }
    int getDeviceInfo() override
    {
        ++infoRequests;
        return 0;
    }
    void overWriteSerialNumber(QString s) override { overwrites << s; }
    // A single unit reading its own model row.
    void enumerateDevices(devCB cb) override { cb(this); }
    QVariant getConfig(QString key) override
    {
        DeviceConfig* row = getDeviceConf();
        return row ? row->get(key) : QVariant();
    }
    bool rebootSupported() override { return true; }
    int reboot() override
    {
        ++reboots;
        return 0;
    }
    // It takes upgrades (recording them below).
    bool flashSupported() override { return true; }
    int startUpgrade(QString path, ushort dst = 0, QString md5 = QString()) override
    {
        Q_UNUSED(md5)
        upgradeUrl = path;
        upgradeDst = dst;
        return 0;
    }

    int connect(int vid, int pid, wchar_t* serial) override
    {
        ++connects;
        if (int forced = forcedConnectResult().load())
            return forced;
        release();
        std::unique_ptr<orvix::DeviceAccessor> a(orvix::DeviceAccessor::Create(vid, pid, serial));
        if (!a)
            return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_accessor = std::move(a);
        return 0;
    }
    int disconnect() override
    {
        release();
        return 0;
    }

public:
    bool hasAccessor()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accessor != nullptr;
    }

private:
    void release()
    {
        std::unique_ptr<orvix::DeviceAccessor> a;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            a = std::move(m_accessor);
        }
        a.reset();  // joins the library's threads
    }

    QString m_path, m_serial, m_serialUsb;
    int m_state = 0;
    std::mutex m_mutex;
    std::unique_ptr<orvix::DeviceAccessor> m_accessor;
};
