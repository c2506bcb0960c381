#pragma once

#include "core/base/Sha256.h"

#include <QByteArray>
#include <QString>

// The SHA-256 of a day's body, read along as the body grows in its temporary file, so that even a
// very large file's hash is ready about when its last byte is. The file is opened when it first can
// be (a run names it before it creates it). A body that starts again after bytes of it were read,
// or whose length at the end is not what was read, is hashed again from the saved file. Not
// thread-safe: one thread follows one file at a time.
class GrowingFileHash
{
public:
    GrowingFileHash();
    ~GrowingFileHash();
    GrowingFileHash(const GrowingFileHash&) = delete;
    GrowingFileHash& operator=(const GrowingFileHash&) = delete;

    // The day's body starts (again) in the file at `path`.
    void Start(const QString& path);
    bool Following() const { return !_path.isEmpty(); }
    qint64 BytesRead() const { return _read; }

    // Reads what has arrived, up to `limit` bytes; false at the end of what is there.
    bool ReadSome(qint64 limit);

    // The hash of the day's file of `bytes` bytes, now saved at `savedPath` (the temporary file
    // was moved there); empty when it cannot be read. Ends the day.
    QString Finish(const QString& savedPath, qint64 bytes);
    // Ends the day without a hash (nothing was saved).
    void EndDay();

private:
    void Close();

    QString _path;
    int _fd = -1;
    bool _restarted = false;
    bool _broken = false;
    qint64 _read = 0;
    Sha256 _hash;
    QByteArray _buffer;
};
