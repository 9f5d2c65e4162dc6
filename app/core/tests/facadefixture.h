// A facade on temporary databases and a model table of the test's own, with
// the simulator and the device kinds cleared around every test.
#pragma once

#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "facadesupport.h"
#include "vyrnos.h"

#include <devsim/devsim.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

class FacadeFixture : public ::testing::Test
{
protected:
    QTemporaryDir tmp;

    // Clears the simulator and the kinds (so choose the default kind after),
    // then writes the system configuration (`configValues`: SQL rows of key
    // and value) and the model table.
    void prepare(const char* configValues, const char* table)
    {
        devsim::Simulator::instance().clear();
        DeviceKinds::clear();
        QDir().mkpath(tmp.path() + "/sys");
        QDir().mkpath(tmp.path() + "/user");
        SQLite::Database sys((tmp.path() + "/sys/config.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        sys.exec("CREATE TABLE config(key TEXT PRIMARY KEY, value TEXT)");
        sys.exec(std::string("INSERT INTO config VALUES") + configValues);
        QFile file(tmp.path() + "/devices.csv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(table);
    }

    void TearDown() override
    {
        devsim::Simulator::instance().clear();
        DeviceKinds::clear();
    }

    // A facade on the temporary databases and table, not yet initialised.
    std::unique_ptr<Vyrnos> makeFacade()
    {
        auto v = std::make_unique<Vyrnos>();
        DatabaseManager* db = v->getDatabaseManager();
        db->setSystemConfigPath(tmp.path() + "/sys/config.db");
        db->setUserDataDir(tmp.path() + "/user");
        db->init();
        v->getDeviceConfigManager()->loadFrom(tmp.path() + "/devices.csv");
        return v;
    }
};
