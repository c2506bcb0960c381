#include "core/base/BoundedFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFile {

namespace {

Content Unreadable(const QString& reason)
{
    Content content;
    content.status = Content::Status::Unreadable;
    content.reason = reason;
    return content;
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor whatever way the read ends.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

QString SizeText(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / (kKiB * kKiB));
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return QStringLiteral("%1 KiB").arg(bytes / kKiB);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

Content Read(const QString& path, qint64 limit)
{
    if (path.isEmpty()) {
        return Unreadable(QStringLiteral("no file named"));
    }
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO whose writer never comes returns at once; a device
    // that could be read for ever is refused below before a byte is read.
    const Descriptor file{::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        const int error = errno;
        struct stat info = {};
        if (error == ENOENT && ::lstat(native.constData(), &info) != 0) {
            Content missing;
            missing.reason = QStringLiteral("there is no such file");
            return missing;
        }
        return Unreadable(ErrnoText(error));
    }
    struct stat info = {};
    if (::fstat(file.fd, &info) != 0) {
        return Unreadable(ErrnoText(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return Unreadable(QStringLiteral("it is a folder"));
    }
    if (!S_ISREG(info.st_mode)) {
        return Unreadable(QStringLiteral("not a regular file"));
    }
    const QString tooLarge = QStringLiteral("larger than %1").arg(SizeText(limit));
    if (info.st_size > limit) {
        return Unreadable(tooLarge);
    }
    // The size is only a hint: the file may grow while it is read, so the limit holds here too.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > limit) {
                return Unreadable(tooLarge);
            }
            bytes.resize(qsizetype(qMin<qint64>(limit + 1, qint64(have) * 2 + 4096)));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + have, size_t(bytes.size() - have));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Unreadable(ErrnoText(errno));
        }
        if (got == 0) {
            break;
        }
        have += got;
    }
    if (have > limit) {
        return Unreadable(tooLarge);
    }
    bytes.truncate(have);
    Content content;
    content.status = Content::Status::Read;
    content.bytes = std::move(bytes);
    return content;
}

} // namespace BoundedFile
