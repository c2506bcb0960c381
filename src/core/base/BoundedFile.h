#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reading a whole file that a user or a setting names, whatever stands at that path: only a
// regular file (after following links) of at most a given size is read. The open never blocks (a
// pipe or a device at the path is refused at once) and the memory taken never exceeds the limit,
// even when the file grows while it is read.
namespace BoundedFile {

struct Content
{
    enum class Status
    {
        Read,       // `bytes` holds the whole file
        Missing,    // nothing at the path (nor a dangling link)
        Unreadable, // anything else; `reason` says why
    };
    Status status = Status::Missing;
    QByteArray bytes;
    // Why the file was not read, as a user reads it after "cannot be read: ".
    QString reason;
};

// The whole file at `path` when it is a regular file of at most `limit` bytes.
Content Read(const QString& path, qint64 limit);

// "16 MiB", "512 KiB", "100 bytes": a limit as a reason names it.
QString SizeText(qint64 bytes);

} // namespace BoundedFile
