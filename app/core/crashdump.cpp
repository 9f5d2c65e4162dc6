/*
 * Writes a crash dump when the process dies from a fatal signal, and can start an upload program
 * on that dump. Settings change under g_lock, and each change rebuilds the fixed path buffers and
 * a Prepared argument vector, which is published through an atomic pointer. The handler only reads
 * those: it formats the dump with its own byte-level helpers and static buffers, forks the upload
 * program with execve, and then re-raises the signal with its default action. The first
 * setCrashUploadUrl installs the handler, and uploadCrashDump starts the same program on an
 * existing dump outside any signal.
 */
#include "crashdump.h"
#include "threadstart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <memory>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace vyrnos::crash {

namespace {

constexpr int kPathMax = PATH_MAX;

// Everything the handler reads, built outside the handler.
struct Prepared
{
    std::vector<std::string> args;  // args[fileArgIndex] is replaced by fileArg at crash time
    // Ends with a null entry, as execve needs; its file entry points at g_fileArg rather than into
    // args.
    std::vector<char*> argv;
    // Stays -1 when no argument matched the marker, and the handler then forks nothing.
    int fileArgIndex = -1;
    // False when the address fails isUploadUrlAllowed; the dump is still written.
    bool upload = false;
};

QMutex g_lock;  // guards the settings below (never taken by the handler)
QString g_url;
QMap<QString, QString> g_fields;
QString g_folder;
QString g_program = QStringLiteral("/usr/bin/curl");
bool g_installed = false;
int g_installResult = 0;

// Published with one store and read with one load in the handler, so a crash sees either the old
// vector or the new one, complete.
std::atomic<Prepared*> g_prepared{nullptr};
// Every vector ever prepared stays alive: a crashing thread may still read one.
std::vector<std::unique_ptr<Prepared>> g_preparedKeep;
// Fixed buffers, filled outside the handler (folder, program) or by it (dump path, file argument),
// so the handler never allocates.
char g_folderBuf[kPathMax];
char g_programBuf[kPathMax];
// The extra 32 bytes hold "/", the 15-character stamp and ".dmp".
char g_dumpPath[kPathMax + 32];
char g_fileArg[kPathMax + 40];
long g_utcOffset = 0;  // seconds east of UTC, taken at install
// Set by the first crashing thread; any later one parks inside the handler.
std::atomic<bool> g_inHandler{false};
// SA_ONSTACK makes the handler run on this stack, so a crash caused by an exhausted stack still
// has room on the thread that registered it.
char* g_altStack = nullptr;

// Each of these gets crashSignalHandler in installCrashHandler, and signalName names the same six.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

QString defaultCrashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Vyrnos/crash");
}

// Copies at most cap - 1 bytes and always ends with a zero byte, so a longer source is cut; cap
// must be at least 1.
void copyTo(char* dst, size_t cap, const QByteArray& src)
{
    const size_t n = std::min(cap - 1, size_t(src.size()));
    std::memcpy(dst, src.constData(), n);
    dst[n] = '\0';
}

// Rebuilds the prepared argument vector; called with g_lock held.
void prepareLocked()
{
    // An empty folder setting means the default under Documents, the same rule crashFolder
    // applies.
    copyTo(g_folderBuf, sizeof g_folderBuf, QFile::encodeName(g_folder.isEmpty() ? defaultCrashFolder() : g_folder));
    copyTo(g_programBuf, sizeof g_programBuf, QFile::encodeName(g_program));
    auto* p = new Prepared;
    p->upload = isUploadUrlAllowed(g_url);
    // The marker yields a known argument, "file=@@@DUMP@@", which the loop below finds and points
    // at g_fileArg.
    const QStringList args = crashUploadArguments(g_url, QStringLiteral("@@DUMP@@"), g_fields);
    p->args.push_back(QFile::encodeName(g_program).toStdString());
    for (const QString& a : args)
        p->args.push_back(a.toUtf8().toStdString());
    // Pointers are taken only after args stops growing: a growing vector may move its strings, and
    // short strings keep their bytes inside themselves.
    for (size_t i = 0; i < p->args.size(); ++i) {
        if (p->args[i] == "file=@@@DUMP@@")
            p->fileArgIndex = int(i);
        p->argv.push_back(p->args[i].data());
    }
    p->argv.push_back(nullptr);
    // The handler writes "file=@" and the dump path into g_fileArg, which this entry already
    // points at, so argv needs no change at crash time.
    if (p->fileArgIndex >= 0)
        p->argv[size_t(p->fileArgIndex)] = g_fileArg;
    g_preparedKeep.emplace_back(p);
    g_prepared.store(p);
}

// --- async-signal-safe helpers -------------------------------------------

size_t slen(const char* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void put(int fd, const char* s)
{
    size_t n = slen(s);
    // Loops over partial writes until all of s is out, and stops quietly at the first failed
    // write.
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= size_t(w);
    }
}

// Writes v in decimal (or hex) into buf; returns buf.
char* num(char* buf, unsigned long long v, int base = 10, int width = 0)
{
    char tmp[32];
    int n = 0;
    // Digits come out lowest first into tmp and are then reversed into buf. Example: v = 7 with
    // width 2 gives "07", and v = 255 in base 16 gives "ff".
    do {
        const int d = int(v % unsigned(base));
        tmp[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        v /= unsigned(base);
    } while (v && n < 30);
    while (n < width)
        tmp[n++] = '0';
    int i = 0;
    while (n)
        buf[i++] = tmp[--n];
    buf[i] = '\0';
    return buf;
}

void putNum(int fd, unsigned long long v, int base = 10)
{
    char b[40];
    put(fd, num(b, v, base));
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(long long z, int& y, int& m, int& d)
{
    // Months are counted from March, so the leap day ends the year. Example: z = 0 gives era 4,
    // day-of-era 135080, year-of-era 369, day-of-year 306 and mp 10, which yields y 1970, m 1, d
    // 1.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

void appendStr(char*& p, const char* end, const char* s)
{
    // Stops at end without writing a terminator; the caller adds it.
    while (*s && p < end)
        *p++ = *s++;
}

void makeParents(char* path)
{
    // Creates each parent folder in turn by cutting the path at every '/', then creates the folder
    // itself. Errors, an existing folder included, are ignored, and starting at path + 1 skips the
    // leading slash.
    for (char* p = path + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            ::mkdir(path, 0700);
            *p = '/';
        }
    }
    ::mkdir(path, 0700);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "?";
    }
}

void copyFile(int out, const char* path)
{
    // A file that cannot be opened adds nothing. Otherwise it is copied in 4096-byte chunks with
    // plain read and write.
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char buf[4096];
    ssize_t r;
    while ((r = ::read(in, buf, sizeof buf)) > 0) {
        ssize_t off = 0;
        while (off < r) {
            const ssize_t w = ::write(out, buf + off, size_t(r - off));
            if (w <= 0)
                break;
            off += w;
        }
    }
    ::close(in);
}

void crashSignalHandler(int sig, siginfo_t* info, void*)
{
    // exchange returns the old value, so only the first caller sees false and goes on.
    if (g_inHandler.exchange(true)) {
        // A second thread crashing meanwhile: let the first one finish.
        for (;;)
            ::pause();
    }
    // Restored before re-raising, so the interrupted code sees the errno it had.
    const int savedErrno = errno;

    int year, month, day;
    // g_utcOffset turns UTC into local time, since localtime cannot be called here. Example: now =
    // 90061 gives days 1 and secs 3661, that is 01:01:01 on the second day. A negative now is
    // floored, so secs stays within 0..86399.
    const long long now = (long long)::time(nullptr) + g_utcOffset;
    const long long days = (now >= 0 ? now : now - 86399) / 86400;
    const long long secs = now - days * 86400;
    civil(days, year, month, day);
    const int hour = int(secs / 3600), minute = int(secs / 60 % 60), second = int(secs % 60);

    // The folder may not exist yet. The dump name has the same yyyyMMdd-hhmmss.dmp shape as
    // dumpFileName.
    makeParents(g_folderBuf);
    char* p = g_dumpPath;
    const char* end = g_dumpPath + sizeof g_dumpPath - 1;
    char b[40];
    appendStr(p, end, g_folderBuf);
    appendStr(p, end, "/");
    appendStr(p, end, num(b, unsigned(year), 10, 4));
    appendStr(p, end, num(b, unsigned(month), 10, 2));
    appendStr(p, end, num(b, unsigned(day), 10, 2));
    appendStr(p, end, "-");
    appendStr(p, end, num(b, unsigned(hour), 10, 2));
    appendStr(p, end, num(b, unsigned(minute), 10, 2));
    appendStr(p, end, num(b, unsigned(second), 10, 2));
    appendStr(p, end, ".dmp");
    *p = '\0';

    // Mode 0600 keeps the dump for its owner only. When the file cannot be opened there is no dump
    // and no upload, but the signal is still re-raised.
    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        put(fd, "Vyrnos crash dump\nsignal: ");
        putNum(fd, unsigned(sig));
        put(fd, " (");
        put(fd, signalName(sig));
        put(fd, ")\ncode: ");
        const int code = info ? info->si_code : 0;
        if (code < 0)
            put(fd, "-");
        // A negative code is written as "-" followed by its magnitude, taken with unsigned
        // arithmetic. Example: code -6 writes "-6".
        putNum(fd, code < 0 ? 0ull - (unsigned long long)(long long)code : (unsigned long long)code);
        put(fd, "\naddress: 0x");
        putNum(fd, info ? (unsigned long long)(uintptr_t)info->si_addr : 0ull, 16);
        put(fd, "\npid: ");
        putNum(fd, unsigned(::getpid()));
        put(fd, "\nthread: ");
        putNum(fd, (unsigned long long)::syscall(SYS_gettid));
        put(fd, "\n\nbacktrace:\n");
        void* frames[64];
        // backtrace_symbols_fd writes straight to the file, unlike backtrace_symbols, which
        // allocates.
        const int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
        put(fd, "\nmodules:\n");
        // The mappings let each backtrace address be placed in its loaded module.
        copyFile(fd, "/proc/self/maps");
        ::close(fd);

        Prepared* prep = g_prepared.load();
        // Only an allowed address together with a found file argument forks the upload program.
        if (prep && prep->upload && prep->fileArgIndex >= 0) {
            char* q = g_fileArg;
            const char* qend = g_fileArg + sizeof g_fileArg - 1;
            appendStr(q, qend, "file=@");
            appendStr(q, qend, g_dumpPath);
            *q = '\0';
            // The child runs the upload program with the prepared argv and leaves with 127 if
            // execve fails. The parent does not wait for it.
            const pid_t child = ::fork();
            if (child == 0) {
                ::execve(g_programBuf, prep->argv.data(), environ);
                ::_exit(127);
            }
        }
    }

    // With the default action restored, raising again ends the process with the original signal
    // once this handler returns.
    errno = savedErrno;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

bool isUploadUrlAllowed(const QString& url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QStringList crashUploadArguments(const QString& url, const QString& dumpPath, const QMap<QString, QString>& fields)
{
    // The dump file is the first form part. Each extra field follows as its own part, in the map's
    // key order.
    QStringList args{QStringLiteral("-X"),
                     QStringLiteral("POST"),
                     url,
                     QStringLiteral("-H"),
                     QStringLiteral("Accept: */*"),
                     QStringLiteral("-H"),
                     QStringLiteral("Content-Type: multipart/form-data"),
                     QStringLiteral("-F"),
                     QStringLiteral("file=@") + dumpPath};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // With -F a value starting with '@' or '<' would make the upload
        // program send a local file; such a value goes as a plain string.
        const bool fileLike = it.value().startsWith(QLatin1Char('@')) || it.value().startsWith(QLatin1Char('<'));
        // Example: field note = "@x" gives "--form-string", "note=@x"; note = "x" gives "-F",
        // "note=x".
        args << (fileLike ? QStringLiteral("--form-string") : QStringLiteral("-F"))
             << it.key() + QLatin1Char('=') + it.value();
    }
    return args;
}

QString crashFolder()
{
    QMutexLocker locker(&g_lock);
    return g_folder.isEmpty() ? defaultCrashFolder() : g_folder;
}

void setCrashFolder(const QString& folder)
{
    QMutexLocker locker(&g_lock);
    g_folder = folder;
    // Each setter rebuilds the prepared vector at once, so a crash right after it already uses the
    // new value.
    prepareLocked();
}

QString uploadProgram()
{
    QMutexLocker locker(&g_lock);
    return g_program;
}

bool setUploadProgram(const QString& absolutePath)
{
    // Checked before the lock: a relative path changes nothing and returns false.
    if (!QFileInfo(absolutePath).isAbsolute())
        return false;
    QMutexLocker locker(&g_lock);
    g_program = absolutePath;
    prepareLocked();
    return true;
}

QString dumpFileName(int year, int month, int day, int hour, int minute, int second)
{
    // The year is zero-padded to four digits and every other part to two, the same shape the
    // handler builds by hand.
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d.dmp", year, month, day, hour, minute, second);
}

int installCrashHandler()
{
    {
        QMutexLocker locker(&g_lock);
        // Prepares even before any address is set, so the folder and program buffers are filled
        // for the handler.
        prepareLocked();
    }
    // The first backtrace() loads its unwinder with malloc; do it now, not
    // in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // Read once here, because the handler cannot call localtime_r; dumps use this offset for as
    // long as the process runs.
    const time_t t = ::time(nullptr);
    struct tm local
    {
    };
    ::localtime_r(&t, &local);
    g_utcOffset = local.tm_gmtoff;

    // Allocated on the first install only; sigaltstack registers it for the calling thread.
    if (!g_altStack) {
        const size_t size = altStackBytes();
        g_altStack = new char[size];
        stack_t ss{};
        ss.ss_sp = g_altStack;
        ss.ss_size = size;
        ::sigaltstack(&ss, nullptr);
    }
    struct sigaction sa
    {
    };
    sa.sa_sigaction = crashSignalHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // Stops at the first failing sigaction and returns 0; signals set before it keep the handler.
    for (int sig : kSignals)
        if (::sigaction(sig, &sa, nullptr) != 0)
            return 0;
    return 1;
}

int setCrashUploadUrl(const QString& url)
{
    bool first = false;
    {
        QMutexLocker locker(&g_lock);
        g_url = url;
        prepareLocked();
        first = !g_installed;
        g_installed = true;
    }
    if (!first)
        return 1;
    // installCrashHandler takes g_lock itself and QMutex does not nest, so it runs after the
    // locked block. Only the first call installs, and its result is kept in g_installResult.
    g_installResult = installCrashHandler();
    return g_installResult;
}

void addCrashFormField(const QString& key, const QString& value)
{
    // A null QString is ignored, but an empty one is stored.
    if (key.isNull() || value.isNull())
        return;
    QMutexLocker locker(&g_lock);
    g_fields.insert(key, value);
    prepareLocked();
}

int uploadCrashDump(const QString& dumpPath)
{
    // Copies the settings under the lock, then starts the program after releasing it.
    QString url, program;
    QMap<QString, QString> fields;
    {
        QMutexLocker locker(&g_lock);
        url = g_url;
        program = g_program;
        fields = g_fields;
    }
    if (!isUploadUrlAllowed(url))
        return 0;
    // An argument vector, never a shell line: quotes and spaces in the
    // address, the path or a field travel unchanged.
    return QProcess::startDetached(program, crashUploadArguments(url, dumpPath, fields)) ? 1 : 0;
}

}  // namespace vyrnos::crash
