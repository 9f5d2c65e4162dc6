// Lock and activation between two holders in one process (flock locks are
// per open file, so a second holder here behaves like a second program).
#include "singleinstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <atomic>
#include <thread>

namespace {

class Instance : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QByteArray old;
    void SetUp() override
    {
        old = qgetenv("XDG_RUNTIME_DIR");
        ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", old); }
};

TEST_F(Instance, SecondHolderIsRefusedAndActivatesTheFirst)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    vyrnos::SingleInstance first("VyrnosTest");
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(tmp.path() + "/VyrnosTest").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    int activations = 0;
    QObject::connect(&first, &vyrnos::SingleInstance::activateRequested, [&] { ++activations; });

    vyrnos::SingleInstance second("VyrnosTest");
    EXPECT_FALSE(second.tryLock());
    // Read by this thread while the client runs.
    std::atomic<bool> answered{false};
    std::thread client([&] { answered = second.activateRunning(5000); });
    QElapsedTimer t;
    t.start();
    while (activations == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Let the answer go out before the client gives up.
    while (t.elapsed() < 5000 && !answered) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (activations)
            break;
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.join();
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(answered);
}

TEST_F(Instance, RuntimeFolderOpenToOthersIsTightened)
{
    const QString dir = tmp.path() + "/Loose";
    ::mkdir(QFile::encodeName(dir).constData(), 0777);
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    EXPECT_EQ(vyrnos::SingleInstance::runtimeDir("Loose"), dir);
    struct stat st
    {
    };
    ::stat(QFile::encodeName(dir).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Instance, LinkInPlaceOfTheFolderIsRefused)
{
    const QString target = tmp.path() + "/elsewhere";
    ::mkdir(QFile::encodeName(target).constData(), 0700);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(tmp.path() + "/Linked").constData()),
              0);
    EXPECT_TRUE(vyrnos::SingleInstance::runtimeDir("Linked").isEmpty());
}

TEST_F(Instance, LockIsFreedWhenTheHolderGoes)
{
    {
        vyrnos::SingleInstance a("VyrnosTest2");
        ASSERT_TRUE(a.tryLock());
        vyrnos::SingleInstance b("VyrnosTest2");
        EXPECT_FALSE(b.tryLock());
    }
    vyrnos::SingleInstance c("VyrnosTest2");
    EXPECT_TRUE(c.tryLock());
}

// Two starts with different runtime folders and one home: the data folder's
// lock refuses the second, which still reaches the first to bring it forward.
TEST_F(Instance, OneDataFolderIsOneInstanceWhateverTheRuntimeFolder)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir otherRuntime, data;
    ::chmod(QFile::encodeName(otherRuntime.path()).constData(), 0700);
    const QString dataDir = data.path() + "/share/Vyrnos";  // made by the lock

    vyrnos::SingleInstance first("VyrnosData");
    first.setDataDir(dataDir);
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(first.tryLock());  // taken once, kept
    int activations = 0;
    QObject::connect(&first, &vyrnos::SingleInstance::activateRequested, [&] { ++activations; });

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path()));
    {
        vyrnos::SingleInstance elsewhere("VyrnosData");
        ASSERT_NE(elsewhere.lockPath(), first.lockPath());
        // Without the data folder the two would not meet.
        EXPECT_TRUE(elsewhere.tryLock());
    }
    vyrnos::SingleInstance second("VyrnosData");
    second.setDataDir(dataDir);
    EXPECT_FALSE(second.tryLock());
    std::atomic<bool> answered{false};
    std::thread client([&] { answered = second.activateRunning(5000); });
    QElapsedTimer t;
    t.start();
    while (!answered && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(activations, 1);

    // Another data folder is another instance; the first gone, the data folder is free.
    vyrnos::SingleInstance other("VyrnosData2");
    other.setDataDir(data.path() + "/other");
    EXPECT_TRUE(other.tryLock());
}

TEST_F(Instance, DataFolderIsFreedWhenTheHolderGoes)
{
    QTemporaryDir data;
    QTemporaryDir runtimeB;
    ::chmod(QFile::encodeName(runtimeB.path()).constData(), 0700);
    {
        vyrnos::SingleInstance a("VyrnosData3");
        a.setDataDir(data.path());
        ASSERT_TRUE(a.tryLock());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeB.path()));
        vyrnos::SingleInstance b("VyrnosData3");
        b.setDataDir(data.path());
        EXPECT_FALSE(b.tryLock());
        EXPECT_FALSE(b.isLocked());  // the runtime lock it took is given back
    }
    vyrnos::SingleInstance c("VyrnosData3");
    c.setDataDir(data.path());
    EXPECT_TRUE(c.tryLock());
}

}  // namespace
