/*
 * Hashes a day's file while it is still being written. Start names the file and resets the running
 * hash. ReadSome opens the file when it first can and feeds whatever has arrived into the hash.
 * Finish reads the rest and uses the running hash only if what was read matches the file's final
 * size; otherwise it hashes the saved file from scratch.
 */
#include "core/download/GrowingFileHash.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the reusable read buffer; each read in ReadSome asks for at most this many bytes.
constexpr qint64 kBuffer = 1 << 18;
// How much is read in one go when the day ends and the rest of the file is caught up with.
constexpr qint64 kCatchUpPiece = 1 << 20;

} // namespace

GrowingFileHash::GrowingFileHash() : _buffer(kBuffer, Qt::Uninitialized) {}

GrowingFileHash::~GrowingFileHash()
{
    Close();
}

void GrowingFileHash::Start(const QString& path)
{
    // Starting the same file again before any byte was read, and without an error, changes
    // nothing, so the open descriptor is kept.
    if (path == _path && _read == 0 && !_broken) {
        return;
    }
    // A restart of the file already followed means the bytes hashed so far may not match the new
    // body, so Finish will hash the saved file instead.
    _restarted = path == _path;
    Close();
    _path = path;
    _hash.Reset();
    _read = 0;
}

bool GrowingFileHash::ReadSome(qint64 limit)
{
    if (_path.isEmpty() || _broken) {
        return false;
    }
    if (_fd < 0) {
        _fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_CLOEXEC);
        if (_fd < 0) {
            return false;
        }
    }
    qint64 done = 0;
    while (done < limit) {
        const ssize_t n = ::read(_fd, _buffer.data(), size_t(qMin<qint64>(kBuffer, limit - done)));
        if (n > 0) {
            _hash.Add(_buffer.constData(), n);
            _read += n;
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A read of zero bytes is only the end of what has arrived so far; only a failing read
            // marks the follow broken, until Close clears it.
            _broken = n < 0;
            return false;
        }
    }
    return true;
}

QString GrowingFileHash::Finish(const QString& savedPath, qint64 bytes)
{
    QString hex;
    if (_fd >= 0 && !_restarted) {
        while (ReadSome(kCatchUpPiece)) {
        }
        struct stat st
        {
        };
        // The running hash is trusted only when every byte was read and the file on disk has
        // exactly `bytes` bytes; if 900 bytes were read and `bytes` is 1000, hex stays empty and
        // the saved file is hashed.
        if (!_broken && _read == bytes && ::fstat(_fd, &st) == 0 && st.st_size == bytes) {
            hex = _hash.HexResult();
        }
    }
    EndDay();
    return hex.isEmpty() ? Sha256::OfFile(savedPath) : hex;
}

void GrowingFileHash::EndDay()
{
    Close();
    _path.clear();
    _read = 0;
    _restarted = false;
}

void GrowingFileHash::Close()
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    _broken = false;
}
