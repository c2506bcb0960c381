/*
 * FolderItem handles files by path; the path is cleaned on construction, and an empty path means
 * none. Writing goes through OutputStream, which owns a raw descriptor, writes every byte with
 * ::write and remembers any failure, so later writes and Close report it. Both create calls get
 * their stream from OpenForWriting.
 */
#include "core/base/FolderItem.h"

#include "core/base/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputStream::OutputStream(int fd) : _fd(fd) {}

OutputStream::~OutputStream()
{
    Close();
}

bool OutputStream::Write(const QByteArray& bytes)
{
    if (!IsOpen()) {
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // Loops because write may take only part of the bytes; once _ok is false no more bytes are
    // tried, so every later Write returns false too.
    while (left > 0 && _ok) {
        const ssize_t written = ::write(_fd, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
        } else if (written < 0 && errno == EINTR) {
            // A write interrupted by a signal is retried rather than counted as a failure.
            continue;
        } else {
            // A write of zero bytes also lands here, ending the loop instead of spinning.
            _ok = false;
        }
    }
    return _ok;
}

bool OutputStream::WriteLine(const QByteArray& bytes)
{
    return Write(bytes + EndOfLineBytes());
}

bool OutputStream::Close()
{
    if (IsOpen()) {
        if (::close(_fd) != 0) {
            _ok = false;
        }
        // The descriptor is dropped even when close fails, so the destructor never closes it a
        // second time.
        _fd = -1;
    }
    return _ok;
}

// Cleaning turns "a//b/./c/" into "a/b/c", so two items naming the same path in different
// spellings compare equal.
FolderItem::FolderItem(const QString& path) : _path(path.isEmpty() ? QString() : QDir::cleanPath(path)) {}

QString FolderItem::Name() const
{
    return QFileInfo(_path).fileName();
}

bool FolderItem::Exists() const
{
    return IsValid() && QFileInfo::exists(_path);
}

bool FolderItem::IsFolder() const
{
    return IsValid() && QFileInfo(_path).isDir();
}

FolderItem FolderItem::Parent() const
{
    if (!IsValid()) {
        return {};
    }
    return FolderItem(QFileInfo(_path).absolutePath());
}

FolderItem FolderItem::Child(const QString& name) const
{
    if (!IsValid() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
        return {};
    }
    return FolderItem(_path + QLatin1Char('/') + name);
}

bool FolderItem::Delete() const
{
    if (!IsValid()) {
        return false;
    }
    const QFileInfo info(_path);
    // A dangling link reports that it does not exist, yet it is still removed below, by
    // QFile::remove.
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    // A link to a folder is removed as a link, never through rmdir on its target.
    if (info.isDir() && !info.isSymLink()) {
        return QDir().rmdir(_path);
    }
    return QFile::remove(_path);
}

QByteArray FolderItem::ReadAll(bool* ok) const
{
    QFile file(_path);
    const bool opened = IsValid() && !QFileInfo(_path).isDir() && file.open(QIODevice::ReadOnly);
    if (ok) {
        *ok = opened;
    }
    return opened ? file.readAll() : QByteArray();
}

std::unique_ptr<OutputStream> FolderItem::CreateTextFile() const
{
    return OpenForWriting();
}

std::unique_ptr<OutputStream> FolderItem::OpenBinaryForWriting() const
{
    return OpenForWriting();
}

std::unique_ptr<OutputStream> FolderItem::OpenForWriting() const
{
    if (!IsValid()) {
        return nullptr;
    }
    const QByteArray native = QFile::encodeName(_path);
    // Most files written are new (a download's temporary file always is): one system call
    // creates and opens them.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Truncating a file makes ext4 flush all of it to disk when it is closed, which stalls
        // the program for a large download; an empty file needs no truncation.
        struct stat info = {};
        // stat follows links, so a folder, or a link to one, standing at the path gives no stream.
        if (::stat(native.constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
            return nullptr;
        }
        // An existing file of 0 bytes is opened without O_TRUNC; one of 10 bytes is truncated.
        fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC | (info.st_size > 0 ? O_TRUNC : 0));
    }
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<OutputStream>(fd);
}

bool FolderItem::MoveOver(const FolderItem& target) const
{
    if (!IsValid() || !target.IsValid()) {
        return false;
    }
    return std::rename(QFile::encodeName(_path).constData(), QFile::encodeName(target._path).constData()) == 0;
}

QByteArray FolderItem::ReadFirstLine(qint64 limit) const
{
    QFile file(_path);
    if (!IsValid() || IsFolder() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // At most `limit` bytes are read; when they hold no line break, all of them are returned.
    const QByteArray head = file.read(limit);
    const qsizetype end = FirstLineEnd(head);
    return end < 0 ? head : head.left(end);
}

qint64 FolderItem::Size() const
{
    return IsValid() ? QFileInfo(_path).size() : 0;
}
