/*
 * Appends raw audio to audio.pcm in a configured folder, opening the file on the first accepted
 * write and tracking its size so writes stop at max_bytes_. configure() closes any open file and
 * clears the failure and cap flags, so a failed open or a reached cap holds until the next
 * configure. Each open reads the existing file's size, so bytes already there count against the
 * cap.
 */
#include "PcmDump.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PcmDump::~PcmDump()
{
    close();
}

void PcmDump::configure(bool enabled, const QString& data_folder, qint64 max_bytes)
{
    close();
    // An empty folder turns dumping off, so filePath() is never a bare "/audio.pcm".
    enabled_ = enabled && !data_folder.isEmpty();
    folder_ = data_folder;
    max_bytes_ = max_bytes;
    open_failed_ = false;
    cap_reported_ = false;
}

QString PcmDump::filePath() const
{
    return folder_.isEmpty() ? QString() : folder_ + "/audio.pcm";
}

qint64 PcmDump::write(const void* data, qint64 length)
{
    if (!enabled_ || open_failed_ || !data || length <= 0)
        return 0;
    if (fd_ < 0) {
        QDir().mkpath(folder_);
        const QByteArray path = QFile::encodeName(filePath());
        // O_APPEND keeps what an earlier run wrote; O_NOFOLLOW makes the open fail when the path
        // is a symbolic link.
        fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat st
        {
        };
        // fstat confirms a regular file and gives the starting size the cap counts from.
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            qWarning() << "Failed to open audio file" << filePath();
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
            open_failed_ = true;
            return 0;
        }
        ::fchmod(fd_, 0600);  // an older file may have been readable by others
        size_ = st.st_size;
    }
    qint64 room = max_bytes_ - size_;
    if (room <= 0) {
        if (!cap_reported_) {
            qWarning() << "audio.pcm reached its size cap, further audio dropped, bytes:" << size_;
            cap_reported_ = true;
        }
        return 0;
    }
    // With a 100-byte cap, 90 bytes written and 30 offered, want is 10: 10 is returned and the
    // short write is logged.
    qint64 want = qMin(length, room);
    qint64 written = 0;
    const char* p = static_cast<const char*>(data);
    while (written < want) {
        ssize_t n = ::write(fd_, p + written, static_cast<size_t>(want - written));
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero or an error stops the loop; the bytes written so far still count.
        if (n <= 0)
            break;
        written += n;
    }
    size_ += written;
    if (written < length)
        qWarning() << "PCM data write incomplete, expected:" << length << "actual:" << written;
    return written;
}

void PcmDump::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
