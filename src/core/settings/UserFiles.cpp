/*
 * Reads a user file through BoundedFile and folds the outcome into three statuses, renames an
 * unreadable file out of the way without overwriting anything, and words the message about it. A
 * caller reads first, calls SetAside only on Unreadable, and passes whatever SetAside returned,
 * valid or not, to UnreadableNotice.
 */
#include "core/settings/UserFiles.h"

#include "core/base/BoundedFile.h"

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
    // An invalid item keeps the default status, Missing, so the caller treats it as no file at
    // all.
    if (!file.IsValid()) {
        return content;
    }
    BoundedFile::Content read = BoundedFile::Read(file.Path(), limit);
    content.status = read.status == BoundedFile::Content::Status::Read      ? Content::Status::Read
                     : read.status == BoundedFile::Content::Status::Missing ? Content::Status::Missing
                                                                            : Content::Status::Unreadable;
    content.bytes = std::move(read.bytes);
    content.reason = read.reason;
    return content;
}

FolderItem SetAside(const FolderItem& file)
{
    const QByteArray from = QFile::encodeName(file.Path());
    const FolderItem folder = file.Parent();
    // Tries ".unreadable", then ".unreadable.2" up to ".unreadable.99". With
    // "sources.txt.unreadable" already there, "sources.txt" becomes "sources.txt.unreadable.2".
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
        // Any other failure gives none and leaves the file where it is.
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
