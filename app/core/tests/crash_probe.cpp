// Helper for the crash tests: installs the crash handler as the program does
// and then dies of the signal named on the command line.
#include "crashdump.h"
#include "thread/thread.h"

#include <QThread>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <thread>

namespace {

volatile bool g_stop = false;  // never set: the stack ends first

// Recursion without end: each frame keeps a buffer the compiler cannot drop.
__attribute__((noinline)) int overflow(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (g_stop)
        return 0;
    return overflow(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    if (std::strcmp(argv[4], "keys-used-up") == 0) {
        // Before any thread: the alternate stacks' key cannot be made then.
        pthread_key_t key;
        while (pthread_key_create(&key, nullptr) == 0) {
        }
        int ran = 0;
        std::thread([&ran] { ran = 1; }).join();
        return ran ? 0 : 4;
    }
    vyrnos::crash::setCrashFolder(QString::fromLocal8Bit(argv[1]));
    vyrnos::crash::setUploadProgram(QString::fromLocal8Bit(argv[2]));
    vyrnos::crash::addCrashFormField(QStringLiteral("version"), QStringLiteral("1.2.3"));
    vyrnos::crash::addCrashFormField(QStringLiteral("fileType"), QStringLiteral("dmp"));
    vyrnos::crash::addCrashFormField(QStringLiteral("project"), QStringLiteral("Vyrnos"));
    vyrnos::crash::addCrashFormField(QStringLiteral("terminalType"), QStringLiteral("Linux"));
    if (vyrnos::crash::setCrashUploadUrl(QString::fromLocal8Bit(argv[3])) != 1)
        return 3;
    if (std::strcmp(argv[4], "segv") == 0) {
        // A real fault at an unmapped low address (not a null store, which
        // the undefined-behaviour checker would stop first).
        volatile std::uintptr_t address = 16;
        volatile int* p = reinterpret_cast<volatile int*>(address);
        *p = 42;
    } else if (std::strcmp(argv[4], "abort") == 0) {
        std::abort();
    } else if (std::strcmp(argv[4], "overflow-std") == 0) {
        std::thread([] { overflow(0); }).join();
    } else if (std::strcmp(argv[4], "overflow-qthread") == 0) {
        QThread* t = QThread::create([] { overflow(0); });
        t->start();
        t->wait();
    } else if (std::strcmp(argv[4], "overflow-thread") == 0) {
        vyrnos::Thread([] { overflow(0); }).join();
    }
    return 0;
}
