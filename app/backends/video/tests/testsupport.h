// Shared fixture: the per-model table from config/devices.csv, a record
// manager, the services VideoDevice reaches, and helpers that run the event
// loop while waiting.
#pragma once

#include "fakeaccessor.h"
#include "video/videodevice.h"

#include "cloud/upgradecoordinator.h"
#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicelist.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

inline bool waitUntil(const std::function<bool()>& pred, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
    }
    return true;
}

// Runs the queued calls posted so far (and whatever they post in turn).
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records a signal's arguments on the GUI thread: queued when the signal is
// emitted on a library thread, as the program's own receivers get it.
class Catcher : public QObject
{
public:
    template <typename Obj, typename Base, typename... A> void watch(Obj* sender, void (Base::*signal)(A...))
    {
        QObject::connect(sender, signal, this,
                         [this](A... a) { calls.append(QVariantList{QVariant::fromValue(a)...}); });
    }
    int count() const { return calls.size(); }
    const QVariantList& operator[](int i) const { return calls[i]; }

    QList<QVariantList> calls;
};

inline orvix::DeviceInformationSt unitRecord(uint16_t type, const char* sn, const char* version = "1.0.0",
                                             int indexId = -1, const char* name = "Unit")
{
    orvix::DeviceInformationSt r{};
    r.deviceType = type;
    std::strncpy(r.productName, name, sizeof r.productName - 1);
    std::strncpy(r.currentVersion, version, sizeof r.currentVersion - 1);
    std::strncpy(r.serialNumber, sn, sizeof r.serialNumber - 1);
    std::snprintf(r.uniqueId, sizeof r.uniqueId, "uid-%s", sn);
    r.indexId = indexId;
    return r;
}

class VideoFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(configs.loadFrom(QStringLiteral(VYRNOS_DEVICES_CSV)), 0);
        installServices();
    }
    void TearDown() override { context.reset(); }

    // The context devices of the test get (give()), with an upgrade owner
    // over the test's session.
    virtual void installServices()
    {
        auto c = std::make_shared<DeviceContext>();
        c->infos = &infos;
        c->configs = &configs;
        c->addOverwriteSerialNumberTask = [this](AbstractDevice*, QString a, QString b) { overwriteTasks << a + "->" + b; };
        c->setDeviceState = [this](AbstractDevice* d, int st) {
            stateChanges << st;
            d->setState(st);
        };
        c->createAccessor = factory;
        upgrades.setStateFunction(c->setDeviceState);
        upgrades.setSessionManager(session);
        c->upgrades = &upgrades;
        context = c;
    }
    template <typename T> T* give(T* d)
    {
        d->setContext(context);
        return d;
    }

    // Devices opened from here on get a recording accessor (kept in `fake`).
    void useFakeAccessors()
    {
        factory = [this](int, int, const wchar_t*) -> orvix::DeviceAccessor* {
            fake = new FakeAccessor;
            return fake;
        };
        installServices();
    }

    DeviceConfig* row(const char* model, const char* brand = "Ostravel")
    {
        return configs.getConfig(QString::fromLatin1(model), QString::fromLatin1(brand));
    }

    // A top-level device of that model, connected to a recording accessor.
    std::unique_ptr<VideoDevice> fakeDevice(const char* model)
    {
        useFakeAccessors();
        auto d = std::make_unique<VideoDevice>();
        give(d.get());
        d->setDeviceConf(row(model));
        static wchar_t sn[] = L"SIM";
        EXPECT_EQ(d->connect(0x0525, 0xA4B7, sn), 0);
        return d;
    }

    // Delivers a device-information reply as the library's worker does and
    // waits for the GUI-thread rebuild.
    void deliverInfo(VideoDevice& d, const std::vector<orvix::DeviceInformationSt>& records)
    {
        std::thread worker([&] { d.onGetDeviceInformation(records.data(), uint16_t(records.size())); });
        worker.join();
        drainEvents();
    }

    DeviceConfigManager configs;
    DeviceInfoManager infos;
    SessionManager* session = nullptr;
    UpgradeCoordinator upgrades;
    DeviceContextPtr context;
    std::function<orvix::DeviceAccessor*(int, int, const wchar_t*)> factory;
    FakeAccessor* fake = nullptr;
    QStringList overwriteTasks;
    QList<int> stateChanges;
};
