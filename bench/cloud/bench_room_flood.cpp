// cloud.room_flood_ratio: the time the program takes to answer a flood of
// room upgrade orders (10,000, for devices that are not here, with repeats
// and the settle pass that follows) against as many KeepAlives, through the
// facade's own message handler and upgrade queue. Median of alternating
// rounds.
#include "databasemanager.h"
#include "figures.h"
#include "vyrnos.h"

#include "cloud/deviceupdatemanager.h"
#include "cloud/messagehandler.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kOrders = 10000;
constexpr int kRounds = 7;

QStringList keepAlives()
{
    QStringList out;
    for (int i = 0; i < kOrders; ++i)
        out << QStringLiteral(R"({"Class":"System","Method":"KeepAlive","Seq":%1})").arg(i);
    return out;
}

// Orders for 1,000 serial numbers none of which is plugged: the queue fills
// to its bounds and every later order is answered too.
QStringList orders()
{
    QStringList out;
    for (int i = 0; i < kOrders; ++i)
        out << QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":%1,"Param":{"Destination":%2,)"
                              R"("Md5":"0123456789abcdef0123456789abcdef","SerialNumber":"FLOOD-%3",)"
                              R"("Url":"https://fw.example/pkg%4.bin"}})")
                   .arg(i)
                   .arg(2 << (i % 7))
                   .arg(i % 1000)
                   .arg(i % 3);
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("VYRNOS_DEVSIM", "empty");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool text = !QCoreApplication::arguments().contains(QStringLiteral("--benchmark_format=json"));
    QTemporaryDir tmp;
    auto facade = std::make_unique<Vyrnos>();
    DatabaseManager* db = facade->getDatabaseManager();
    db->setSystemConfigPath(tmp.path() + "/config.db");
    db->setUserDataDir(tmp.path() + "/user");
    db->init();
    facade->init();
    MessageHandler* handler = facade->getMessageHandler();
    DeviceUpdateManager* queue = facade->getDeviceUpdateManager();
    int answered = 0;
    handler->setSendFunction([&answered](const QString&) { ++answered; });

    const QStringList alive = keepAlives(), flood = orders();
    auto run = [&](const QStringList& messages, bool settle) {
        answered = 0;
        QElapsedTimer t;
        t.start();
        for (const QString& m : messages)
            handler->webSocketMessage(m);
        if (settle)
            facade->startQueuedUpgrades();
        const double s = t.nsecsElapsed() / 1e9;
        return answered == messages.size() ? s : -1.0;
    };
    auto clear = [&] {
        for (int i = 0; i < 1000; ++i)
            queue->removeTask(QStringLiteral("FLOOD-%1").arg(i));
    };
    std::vector<double> ratios;
    for (int i = -1; i < kRounds; ++i) {
        clear();
        double o = 0, k = 0;
        if (i % 2 == 0) {
            o = run(flood, true);
            k = run(alive, false);
        } else {
            k = run(alive, false);
            o = run(flood, true);
        }
        if (o < 0 || k <= 0) {
            std::fprintf(stderr, "bench_room_flood: not every message was answered\n");
            return 1;
        }
        if (i >= 0)
            ratios.push_back(o / k);
    }
    std::fprintf(stderr, "bench_room_flood: %d orders, queue holds %d\n", kOrders, queue->count());
    facade.reset();
    bench::printFigures({{"cloud.room_flood_ratio", median(ratios)}}, text, 2);
    return 0;
}
