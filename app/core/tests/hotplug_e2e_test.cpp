// The program itself, offscreen on the simulator: it lists the scenario's
// devices, and devsimctl plugs and unplugs a device while it runs, the list
// following.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

// One devsimctl run: code stays -1 when it did not finish in time, with its standard output and
// error as text.
struct CtlRun
{
    int code = -1;
    QString out, err;
};

// Each test gets a fresh temporary home; `program` is the application, stopped in TearDown if it
// still runs.
class HotplugEndToEnd : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QProcess program;

    QProcessEnvironment env() const
    {
        // The program and devsimctl get the same environment: HOME and every XDG folder inside the
        // temporary home so runs share no state, the offscreen platform so no display is needed,
        // and room.json as the simulator's scenario.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", home.path());
        e.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        e.insert("XDG_DATA_HOME", home.path() + "/data");
        e.insert("XDG_CONFIG_HOME", home.path() + "/config");
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("VYRNOS_DEVSIM", VYRNOS_SOURCE_DIR "/tools/devsim/scenarios/room.json");
        // Removed so that values set in the caller's own environment reach neither child.
        e.remove("VYRNOS_DEVSIM_SOCKET");
        e.remove("VYRNOS_STARTUP_PROBE");
        return e;
    }

    CtlRun ctl(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        // devsimctl runs under python3 with the same environment, so it looks for the socket in
        // the same run folder.
        p.start("python3", QStringList{VYRNOS_SOURCE_DIR "/tools/devsim/devsimctl"} + args);
        CtlRun r;
        // After 30 s the run is killed and returned with code -1 and empty output.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Sleeps 100 ms between checks without running an event loop, since everything awaited happens
    // in other processes.
    static bool waitFor(const std::function<bool()>& cond, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    // The program's row of a serial number in `devsimctl list`, or empty.
    QString listedRow(const QString& serial)
    {
        const CtlRun r = ctl({"list"});
        const QStringList lines = r.out.split('\n');
        // Only lines after this header are searched; without it `at` is -1 and the loop stops at
        // once.
        const int at = lines.indexOf("listed by the program:");
        for (int i = at + 1; at >= 0 && i < lines.size(); ++i)
            if (lines[i].contains(serial))
                return lines[i].simplified();
        return QString();
    }

    void SetUp() override
    {
        // The run folder, where the program puts its socket, is made beforehand and left to its
        // owner alone, as XDG_RUNTIME_DIR requires.
        QDir().mkpath(home.path() + "/run");
        QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        // Terminated first, killed after 10 s, so no program outlives its test.
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished();
            }
        }
    }
};

TEST_F(HotplugEndToEnd, DevsimctlPlugsAndUnplugsWhileTheProgramRuns)
{
    // Nothing runs yet: devsimctl says so with its own status.
    EXPECT_EQ(ctl({"list"}).code, 3);

    program.setProcessEnvironment(env());
    // Merged channels let readAll show all of the program's output when start-up fails.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(VYRNOS_EXE, QStringList{"--console"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString sock = home.path() + "/run/vyrnos-devsim.sock";
    // The socket file appearing is taken as the program being up; up to 60 s are allowed for
    // start-up.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(sock); }, 60000)) << program.readAll().toStdString();

    // The scenario's two devices are listed online.
    ASSERT_TRUE(waitFor([&] { return listedRow("OV25A4B70001").endsWith("online"); }, 30000))
        << ctl({"list"}).out.toStdString();
    ASSERT_TRUE(waitFor([&] { return listedRow("OV24A4AC0007").endsWith("online"); }, 30000));

    // camera2.json describes a device at "sim:orvix:camera-2" with serial OV24A4AC0042; devsimctl
    // must succeed.
    const CtlRun plug = ctl({"plug", VYRNOS_SOURCE_DIR "/tools/devsim/scenarios/devices/camera2.json"});
    ASSERT_EQ(plug.code, 0) << plug.err.toStdString();
    EXPECT_TRUE(waitFor([&] { return listedRow("OV24A4AC0042").endsWith("online"); }, 30000))
        << ctl({"list"}).out.toStdString();

    // The same path twice is refused, with the reason.
    const CtlRun again = ctl({"plug", VYRNOS_SOURCE_DIR "/tools/devsim/scenarios/devices/camera2.json"});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("already plugged")) << again.err.toStdString();

    // Unplugged by its path, the device stays listed but offline, and the scenario's other device
    // stays online.
    const CtlRun unplug = ctl({"unplug", "sim:orvix:camera-2"});
    ASSERT_EQ(unplug.code, 0) << unplug.err.toStdString();
    EXPECT_TRUE(waitFor([&] { return listedRow("OV24A4AC0042").endsWith("offline"); }, 30000))
        << ctl({"list"}).out.toStdString();
    EXPECT_TRUE(listedRow("OV25A4B70001").endsWith("online"));

    // Plugged in again: the same row comes back online.
    ASSERT_EQ(ctl({"plug", VYRNOS_SOURCE_DIR "/tools/devsim/scenarios/devices/camera2.json"}).code, 0);
    EXPECT_TRUE(waitFor([&] { return listedRow("OV24A4AC0042").endsWith("online"); }, 30000));

    // An unknown path to unplug gives 1, like the refused plug; a missing file or an unknown
    // command gives 2.
    EXPECT_EQ(ctl({"unplug", "sim:orvix:nowhere"}).code, 1);
    EXPECT_EQ(ctl({"plug", home.path() + "/missing.json"}).code, 2);
    EXPECT_EQ(ctl({"frobnicate"}).code, 2);
}

// The node a device left is given to another device: the newcomer is listed
// as itself, the first device stays listed offline under its own serial
// number, and comes back as itself at another node.
TEST_F(HotplugEndToEnd, AnotherDeviceAtAReusedNodeIsListedAsItself)
{
    program.setProcessEnvironment(env());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(VYRNOS_EXE, QStringList{"--console"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString sock = home.path() + "/run/vyrnos-devsim.sock";
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(sock); }, 60000)) << program.readAll().toStdString();

    const QString camera2 = VYRNOS_SOURCE_DIR "/tools/devsim/scenarios/devices/camera2.json";
    // Plugging and unplugging camera2 first leaves its node free and the camera known but offline.
    ASSERT_EQ(ctl({"plug", camera2}).code, 0);
    ASSERT_TRUE(waitFor([&] { return listedRow("OV24A4AC0042").endsWith("online"); }, 30000))
        << ctl({"list"}).out.toStdString();
    ASSERT_EQ(ctl({"unplug", "sim:orvix:camera-2"}).code, 0);
    ASSERT_TRUE(waitFor([&] { return listedRow("OV24A4AC0042").endsWith("offline"); }, 30000));

    // A QG47 at the same node.
    auto writeDevice = [&](const QString& name, const QString& path, const QString& json) {
        QFile f(home.path() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString(json).arg(path).toUtf8());
        return f.fileName();
    };
    // Another family, product ID and serial number at the node the camera left.
    const QString qg47 = writeDevice("qg47.json", "sim:orvix:camera-2", R"({"kind": "orvix", "path": "%1",
        "family": "beta", "vid": "0x0525", "pid": "0xB006", "serial": "OV25B0060001", "manufacturer": "Ostravel",
        "product": "Ostravel Cam QG47", "report_length": 64,
        "units": [{"product": "QG47", "version": "1.4.2", "serial": "OV25B0060001", "type": 837}]})");
    const CtlRun plug = ctl({"plug", qg47});
    ASSERT_EQ(plug.code, 0) << plug.err.toStdString();
    // The newcomer must hold the node and show its own model, not the camera's.
    ASSERT_TRUE(waitFor([&] { return listedRow("OV25B0060001").startsWith("sim:orvix:camera-2"); }, 30000))
        << ctl({"list"}).out.toStdString();
    EXPECT_TRUE(listedRow("OV25B0060001").contains("QG47")) << listedRow("OV25B0060001").toStdString();
    EXPECT_FALSE(listedRow("OV25B0060001").contains("ZQ67"));
    // The camera keeps its own row, offline, without the node.
    EXPECT_TRUE(listedRow("OV24A4AC0042").startsWith("-")) << listedRow("OV24A4AC0042").toStdString();
    EXPECT_TRUE(listedRow("OV24A4AC0042").endsWith("offline"));

    // The camera at another node is itself again; the QG47 stays listed.
    const QString moved = writeDevice("camera2-moved.json", "sim:orvix:camera-9",
                                      QString::fromUtf8([&] {
                                          QFile f(camera2);
                                          f.open(QIODevice::ReadOnly);
                                          return f.readAll();
                                      }())
                                          .replace("sim:orvix:camera-2", "%1"));
    ASSERT_EQ(ctl({"plug", moved}).code, 0);
    ASSERT_TRUE(waitFor([&] { return listedRow("OV24A4AC0042").startsWith("sim:orvix:camera-9"); }, 30000))
        << ctl({"list"}).out.toStdString();
    EXPECT_TRUE(waitFor([&] { return listedRow("OV24A4AC0042").endsWith("online"); }, 30000));
    // Taking the camera back does not move the QG47 away from its node.
    EXPECT_TRUE(listedRow("OV25B0060001").startsWith("sim:orvix:camera-2"));
}

// A unit whose serial number holds a line break, a forged critical line and
// terminal and direction controls arrives: the program's log keeps all of it
// inside the arrival's lines, escaped, and no line of the file is forged.
TEST_F(HotplugEndToEnd, SerialNumberCannotForgeLogLines)
{
    program.setProcessEnvironment(env());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(VYRNOS_EXE, QStringList{"--console"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString sock = home.path() + "/run/vyrnos-devsim.sock";
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(sock); }, 60000)) << program.readAll().toStdString();

    const QString forged = R"(OV25B0060009\n[2026-01-01 00:00:00.000] [Vyrnos] [critical] FORGED\u001b[2J\u2028\u202e\u0085)";
    QFile f(home.path() + "/forged.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both %1 receive the forged text, so the device and its unit carry the same serial number.
    f.write(QString(R"({"kind": "orvix", "path": "sim:orvix:forged", "family": "beta", "vid": "0x0525",
        "pid": "0xB006", "serial": "%1", "manufacturer": "Ostravel", "product": "Ostravel Cam QG47",
        "report_length": 64, "units": [{"product": "QG47", "version": "1.4.2", "serial": "%1", "type": 837}]})")
                .arg(forged)
                .toUtf8());
    // Closing flushes the file before devsimctl reads it.
    f.close();
    const CtlRun plug = ctl({"plug", f.fileName()});
    ASSERT_EQ(plug.code, 0) << plug.err.toStdString();

    // Reads and joins every .log file under XDG_DATA_HOME's Vyrnos/log folder, afresh on each
    // call, so the wait sees new writes.
    const auto logText = [&] {
        QByteArray all;
        const QString dir = home.path() + "/data/Vyrnos/log/";
        for (const QString& name : QDir(dir).entryList({"*.log"}, QDir::Files)) {
            QFile log(dir + name);
            if (log.open(QIODevice::ReadOnly))
                all += log.readAll();
        }
        return all;
    };
    // As the log shows it: the escapes of the characters, on the arrival's line.
    const QByteArray shown = QByteArray(R"(OV25B0060009\n[2026-01-01 00:00:00.000] [Vyrnos] [critical] FORGED)")
        + R"(\x1b[2J\u2028\u202e\x85)";
    // On failure the last 3000 bytes of the log are printed.
    ASSERT_TRUE(waitFor([&] { return logText().contains("Device serial number: " + shown); }, 30000))
        << logText().right(3000).toStdString();
    const QByteArray log = logText();
    // Split on real line breaks, so every physical line of the log is checked.
    for (const QByteArray& line : log.split('\n')) {
        // The forged entry's text must never begin a line of its own.
        EXPECT_FALSE(line.startsWith("[2026-01-01")) << line.toStdString();
        EXPECT_FALSE(line.contains("\x1b")) << line.toStdString();
        for (const char* mark : {"\xE2\x80\xA8", "\xE2\x80\xAE", "\xC2\x85"})
            EXPECT_FALSE(line.contains(mark)) << line.toStdString();
        if (line.contains("FORGED")) {
            // FORGED may appear only inside the escaped serial, either as shown or with its
            // backslashes doubled by one more layer of escaping.
            EXPECT_TRUE(line.contains(shown) || line.contains(QByteArray(shown).replace("\\", "\\\\")))
                << line.toStdString();
        }
    }
}

}  // namespace
