#include "core/settings/UserFiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFiles {

Content Read(const FolderItem& file, qint64 limit)
{
    Content content;
    if (!file.IsValid()) {
        return content;
    }
    const QByteArray native = QFile::encodeName(file.Path());
    // Non-blocking, so that opening a pipe someone put there returns at once; it is refused below.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        struct stat info = {};
        const bool missing = errno == ENOENT && ::lstat(native.constData(), &info) != 0;
        content.status = missing ? Content::Status::Missing : Content::Status::Unreadable;
        return content;
    }
    content.status = Content::Status::Unreadable;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
        ::close(fd);
        return content;
    }
    // The size is only a hint: the file may grow while it is read, so the limit is kept here too.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > limit) {
                ::close(fd);
                return content;
            }
            bytes.resize(qMin<qint64>(limit + 1, have * 2 + 4096));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return content;
        }
        if (got == 0) {
            break;
        }
        have += got;
    }
    ::close(fd);
    if (have > limit) {
        return content;
    }
    bytes.truncate(have);
    content.status = Content::Status::Read;
    content.bytes = bytes;
    return content;
}

FolderItem SetAside(const FolderItem& file)
{
    const QByteArray from = QFile::encodeName(file.Path());
    const FolderItem folder = file.Parent();
    for (int n = 1; n < 100; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable.%1").arg(n);
        const FolderItem aside = folder.Child(file.Name() + suffix);
        const QByteArray to = QFile::encodeName(aside.Path());
        // Never over another file: one set aside before is kept as well.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        // A file system that cannot refuse to replace: look first, then rename.
        if (errno == EINVAL && !aside.Exists() && ::rename(from.constData(), to.constData()) == 0) {
            return aside;
        }
        return {};
    }
    return {};
}

QString UnreadableNotice(const QString& what, const FolderItem& file, const FolderItem& aside)
{
    if (!aside.IsValid()) {
        return QStringLiteral("The %1 %2 cannot be read.").arg(what, file.Path());
    }
    return QStringLiteral("The %1 %2 could not be read. It has been renamed to %3.")
        .arg(what, file.Path(), aside.Name());
}

} // namespace UserFiles
