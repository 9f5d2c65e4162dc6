// Device information records, alone and stored in the information database.
#include "databasemanager.h"
#include "deviceinfo.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

DeviceInfo row(const QString& sn, const QString& name)
{
    DeviceInfo i;
    i.setValues({{"serial_number", sn}, {"device_name", name}, {"device_model", "M"}, {"version", "1"}});
    return i;
}

TEST(DeviceInfoRecords, LoadedRecordsAreFoundBySerial)
{
    DeviceInfoManager mgr;
    mgr.setSyncFunction([](DeviceInfo&) {});
    DeviceInfo x = row("X", "x"), y = row("Y", "y");
    // loadDeviceInfo takes the values out of its argument, so x cannot be read again after this
    // call.
    mgr.loadDeviceInfo(x);
    mgr.loadDeviceInfo(y);
    EXPECT_TRUE(x.values().isEmpty());  // moved out
    ASSERT_NE(mgr.getDeviceInfo("Y"), nullptr);
    EXPECT_EQ(mgr.getDeviceInfo("Y")->get("device_name"), "y");
    // A serial with no loaded record gives null, never a blank record.
    EXPECT_EQ(mgr.getDeviceInfo("Z"), nullptr);
}

TEST(DeviceInfoRecords, CreateStoresOnceAndIsReusedForLaterReplies)
{
    DeviceInfoManager mgr;
    QList<QHash<QString, QString>> stored;
    // Each write is appended as a snapshot, so stored.size() counts the writes and stored.last()
    // is the most recently written state.
    mgr.setSyncFunction([&](DeviceInfo& i) { stored << i.values(); });
    // The four-argument form creates the record and writes it once, with the four keys and an
    // empty name.
    DeviceInfo* a = mgr.createDeviceInfo("S1", "", "JTK477", "1.0");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].size(), 4);
    EXPECT_EQ(stored[0].value("version"), "1.0");

    // The user names the device; the record is stored with the name.
    a->set("device_name", "Board room");
    a->sync();
    EXPECT_EQ(stored.last().value("device_name"), "Board room");

    // A later information reply finds the same record and keeps the name.
    DeviceInfo* b = mgr.createDeviceInfo("S1", "", "JTK477", "1.1");
    EXPECT_EQ(a, b);
    EXPECT_EQ(mgr.getDeviceInfo("S1"), a);
    EXPECT_EQ(b->get("device_name"), "Board room");
    EXPECT_EQ(b->get("version"), "1.1");
    EXPECT_EQ(stored.last().value("device_name"), "Board room");
    // A single record for S1 shows that the second reply did not add a duplicate.
    EXPECT_EQ(mgr.count(), 1);
}

TEST(DeviceInfoRecords, UnknownSerialSyncDoesNothing)
{
    DeviceInfoManager mgr;
    int calls = 0;
    mgr.setSyncFunction([&](DeviceInfo&) { ++calls; });
    // Syncing a serial with no record never reaches the sync function.
    mgr.sync(QString("nobody"));
    EXPECT_EQ(calls, 0);
    QString sn = "S9";
    DeviceInfo* r = mgr.createDeviceInfo(sn);
    EXPECT_EQ(calls, 0);  // the one-argument form stores nothing yet
    EXPECT_EQ(r->get("device_name"), "");
    // A key missing from the record reads as empty, just like a key whose value is empty.
    EXPECT_EQ(r->get("not a key"), "");
    EXPECT_EQ(r->values().size(), 4);
    r->set("device_name", "n");
    r->sync();
    EXPECT_EQ(calls, 1);
}

// The whole path: records written through the database survive a restart,
// and a reply after the restart keeps the user's name.
TEST(DeviceInfoRecords, RenameSurvivesRepliesAndRestarts)
{
    QTemporaryDir tmp;
    // Each call opens a new DatabaseManager over the same temporary paths, so a second call acts
    // as a restart that reads the first session's files.
    auto openDb = [&] {
        auto db = std::make_unique<DatabaseManager>();
        db->setSystemConfigPath(tmp.path() + "/sys/config.db");
        db->setUserDataDir(tmp.path() + "/user");
        db->init();
        return db;
    };
    {
        auto db = openDb();
        DeviceInfoManager mgr;
        // Every sync is an insert, and the final row count of one shows that rewriting SN-7
        // replaces its row rather than adding another.
        mgr.setSyncFunction([&](DeviceInfo& i) { db->insertDeviceInfo(i.values()); });
        DeviceInfo* r = mgr.createDeviceInfo("SN-7", "", "JQ84S", "2.0");
        r->set("device_name", "Front mic");
        r->sync();
        // This reply is written with the name kept; leaving the block destroys the manager and
        // database, which ends the first session.
        mgr.createDeviceInfo("SN-7", "", "JQ84S", "2.1");
    }
    auto db = openDb();
    DeviceInfoManager mgr;
    mgr.setSyncFunction([&](DeviceInfo& i) { db->insertDeviceInfo(i.values()); });
    // The stored records are read back and loaded into a new, empty manager, just as at start-up.
    db->enumerateDeviceInfoRecords([&](const QHash<QString, QString>& values) {
        DeviceInfo i;
        i.setValues(values);
        mgr.loadDeviceInfo(i);
    });
    ASSERT_NE(mgr.getDeviceInfo("SN-7"), nullptr);
    EXPECT_EQ(mgr.getDeviceInfo("SN-7")->get("device_name"), "Front mic");
    EXPECT_EQ(mgr.getDeviceInfo("SN-7")->get("version"), "2.1");
    // After the restart, the 2.2 reply finds the loaded record, so the name survives and version
    // 2.2 is written over the one row.
    DeviceInfo* again = mgr.createDeviceInfo("SN-7", "", "JQ84S", "2.2");
    EXPECT_EQ(again->get("device_name"), "Front mic");
    int rows = 0;
    db->enumerateDeviceInfoRecords([&](const QHash<QString, QString>& v) {
        ++rows;
        EXPECT_EQ(v.value("device_name"), "Front mic");
        EXPECT_EQ(v.value("version"), "2.2");
    });
    EXPECT_EQ(rows, 1);
}

}  // namespace
