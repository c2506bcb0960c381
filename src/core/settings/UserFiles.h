#pragma once

#include "core/base/FolderItem.h"

#include <QByteArray>
#include <QString>

// Reading the files the program keeps for its user (settings, sources), so that one it cannot use
// never stops it from starting and is never lost.
namespace UserFiles {

// What to do about a file that is there but cannot be read.
enum class Unreadable
{
    Leave,    // leave it where it is (a program that only reads the file, such as tessaly-fetch)
    SetAside, // rename it out of the way, so the defaults can take its place and nothing is lost
};

struct Content
{
    enum class Status
    {
        Read,       // `bytes` holds the whole file
        Missing,    // nothing at the path
        Unreadable, // not a plain file, no access, a read error, or larger than the limit
    };
    Status status = Status::Missing;
    QByteArray bytes;
    // Why it was not read (see BoundedFile::Content).
    QString reason;
};

// The whole of `file` when it is a plain file of at most `limit` bytes, read by BoundedFile: never
// blocks on a pipe or a device standing at the path, never takes more memory than `limit` allows.
Content Read(const FolderItem& file, qint64 limit);

// Renames `file` to "<name>.unreadable" (with ".2", ".3"... added when that is taken), never over
// another file. The new item, or none when it could not be renamed.
FolderItem SetAside(const FolderItem& file);

// What the user is told about `file` (a "settings file", a "sources file": `what`), which could
// not be read and is now `aside` (none when it could not be renamed or was left in place).
QString UnreadableNotice(const QString& what, const FolderItem& file, const FolderItem& aside);

} // namespace UserFiles
