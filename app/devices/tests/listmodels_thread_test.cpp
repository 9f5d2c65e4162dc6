// The list models while a library thread rebuilds cascades, announces
// appends, reports unit states and changes the manager: every change reaches
// the models queued on the GUI thread, the row count never changes without a
// notification, and the rows end equal to the lists.
#include "devicelistmodel.h"
#include "devicemanager.h"
#include "fakeunits.h"
#include "modeltestlog.h"
#include "subdevicelistmodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <random>
#include <thread>

namespace {

using Tester = QAbstractItemModelTester;

// Fifty passes let queued signals from the library thread, and any events they post in turn, be
// delivered before the final checks.
void drainEvents()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Reads every role of every row so that reads interleave with the library thread's changes; the
// values are discarded.
void readEveryValue(QAbstractItemModel& model)
{
    const QList<int> roles = model.roleNames().keys();
    for (int r = 0; r < model.rowCount(); ++r)
        for (int role : roles)
            model.data(model.index(r, 0), role);
}

TEST(ModelsThreaded, LibraryThreadSignals)
{
    takeModelTestComplaints();
    DeviceManager mgr;
    // Three tops are in the manager from the start, and four spares are appended during the run.
    // Each top has a pool of six units, with the first two in its cascade.
    constexpr int kTops = 3, kPool = 6, kSpare = 4;
    QList<FakeTop*> tops, spares;
    QList<QList<AbstractDevice*>> pools;
    for (int t = 0; t < kTops + kSpare; ++t) {
        auto* top = new FakeTop(&mgr);
        top->serial = QString("T%1").arg(t);
        QList<AbstractDevice*> pool;
        for (int u = 0; u < kPool; ++u) {
            auto* unit = new FakeUnit(top);
            unit->serial = QString("T%1-%2").arg(t).arg(u);
            unit->row = {{"model", "U"}, {"settingsEnable", u}};
            pool.append(unit);
        }
        top->cascade->reset(pool.mid(0, 2));
        pools.append(pool);
        if (t < kTops) {
            mgr.appendDevice(top);
            tops.append(top);
        } else {
            spares.append(top);
        }
    }

    DeviceListModel devices;
    devices.setDeviceManager(&mgr);
    SubDeviceListModel units;
    units.setDeviceManager(&mgr);
    units.setIndex(0);
    Tester devicesTester(&devices, Tester::FailureReportingMode::Warning);
    Tester unitsTester(&units, Tester::FailureReportingMode::Warning);

    std::atomic<bool> done{false};
    std::thread library([&] {
        // The fixed seed makes the sequence of actions repeatable. Each step picks one of the
        // first three tops and one of six actions.
        std::mt19937 rng(7);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        for (int i = 0; i < 20000; ++i) {
            const int t = pick(kTops);
            FakeTop* top = tops[t];
            DeviceList* list = top->cascade.get();
            switch (pick(6)) {
            case 0: {
                // A new device-information reply: the list is rebuilt.
                QList<AbstractDevice*> next = pools[t];
                std::shuffle(next.begin(), next.end(), rng);
                // pick(kPool + 1) gives 0 to 6, so the rebuilt cascade can be empty or hold the
                // whole pool.
                list->reset(next.mid(0, pick(kPool + 1)));
                break;
            }
            case 1: {
                // An announced append. The library thread does not read the
                // list (its lock would order everything for the sanitizer),
                // so the position it announces may be stale.
                emit list->preDeviceAppend(pick(kPool));
                list->append(pools[t][pick(kPool)]);
                emit list->postDeviceAppended();
                break;
            }
            case 2: {
                const int at = pick(kPool);
                qobject_cast<FakeUnit*>(pools[t][at])->mute = pick(2);
                emit list->muteStateChanged(at);
                break;
            }
            case 3:
                // Positions range from -1 to 6, so negative and past-the-end positions are sent as
                // well.
                emit list->stateChanged(pick(kPool + 2) - 1);
                emit list->postUpdateProgressChanged(pick(kPool));
                emit list->postUpdateStateChanged(pick(kPool));
                break;
            case 4:
                mgr.setStateByPtr(top, pick(2));
                break;
            case 5:
                // Indices 0 to 7 include one past the seven devices the manager ends with.
                emit mgr.sigDeviceInfoChanged(pick(kTops + kSpare + 1));
                break;
            }
            // Steps 250, 750, 1250 and 1750 append the four spares, bringing the manager to seven
            // devices.
            if (i % 500 == 250 && !spares.isEmpty())
                mgr.appendDevice(spares.takeFirst());
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        done = true;
    });

    QElapsedTimer timer;
    timer.start();
    int switches = 0;
    // The GUI thread pumps events for up to 5 ms at a time and gives up after 60 s. Every seventh
    // pass it moves the shown cascade through indexes 0 to 3.
    while (!done && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (++switches % 7 == 0)
            units.setIndex(switches % (kTops + 1));
        readEveryValue(devices);
        readEveryValue(units);
    }
    library.join();
    ASSERT_TRUE(done);
    drainEvents();

    EXPECT_EQ(takeModelTestComplaints(), QStringList());
    // Once the queue is drained, the device rows must match the manager one for one, by pointer.
    EXPECT_EQ(devices.rowCount(), mgr.deviceCount());
    ASSERT_EQ(devices.rowCount(), kTops + kSpare);
    for (int r = 0; r < devices.rowCount(); ++r)
        EXPECT_EQ(devices.data(devices.index(r, 0), DeviceListModel::DevicePtrRole).value<AbstractDevice*>(),
                  mgr.getDevice(r));
    // Whatever cascade is shown, the rows are its units.
    const QList<AbstractDevice*> shown = units.cascades() ? units.cascades()->snapshot() : QList<AbstractDevice*>();
    ASSERT_EQ(units.count(), shown.size());
    for (int r = 0; r < shown.size(); ++r)
        EXPECT_EQ(units.data(units.index(r, 0), SubDeviceListModel::SerialNumberRole).toString(),
                  shown[r]->getSerialNumber());
}

}  // namespace
