/*
 * Wraps a file-system path cleaned on construction; an invalid item makes each operation return
 * empty, false, zero or null. Writing goes through OpenForWriting, which hands the open QFile to
 * an OutputStream that owns it. The stream's _ok flag stays false after the first short write or
 * failed flush, and its destructor closes the file.
 */
#include "platform/FolderItem.h"

#include "platform/TextUtils.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

OutputStream::OutputStream(std::unique_ptr<QFile> file) : _file(std::move(file)) {}

OutputStream::~OutputStream()
{
    Close();
}

// Once _ok is false, every later Write and Close also answers false, so a caller can check only at
// the end.
bool OutputStream::Write(const QByteArray& bytes)
{
    if (!IsOpen()) {
        return false;
    }
    if (_file->write(bytes) != bytes.size()) {
        _ok = false;
    }
    return _ok;
}

bool OutputStream::WriteLine(const QByteArray& bytes)
{
    return Write(bytes + EndOfLineBytes());
}

// The destructor calls this, so a stream dropped without Close is still flushed and closed.
bool OutputStream::Close()
{
    if (IsOpen()) {
        if (!_file->flush()) {
            _ok = false;
        }
        _file->close();
    }
    return _ok;
}

// Example: "a//b/../c/" becomes "a/c"; an empty path stays empty.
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

// absolutePath makes a relative path absolute: the parent of "/a/b" is "/a".
FolderItem FolderItem::Parent() const
{
    if (!IsValid()) {
        return {};
    }
    return FolderItem(QFileInfo(_path).absolutePath());
}

// Accepts a single path component only, so "x/y", "." and ".." give an invalid item and a child
// cannot leave the folder.
FolderItem FolderItem::Child(const QString& name) const
{
    if (!IsValid() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
        return {};
    }
    return FolderItem(_path + QLatin1Char('/') + name);
}

// A missing path counts as deleted. A symbolic link, even a dangling one, is removed as a link and
// its target is left alone. A real folder goes through rmdir.
bool FolderItem::Delete() const
{
    if (!IsValid()) {
        return false;
    }
    const QFileInfo info(_path);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    if (info.isDir() && !info.isSymLink()) {
        return QDir().rmdir(_path);
    }
    return QFile::remove(_path);
}

// ok separates an empty file from a failure; a folder or an unopenable path gives an empty array
// with *ok false.
QByteArray FolderItem::ReadAll(bool* ok) const
{
    QFile file(_path);
    const bool opened = IsValid() && !QFileInfo(_path).isDir() && file.open(QIODevice::ReadOnly);
    if (ok) {
        *ok = opened;
    }
    return opened ? file.readAll() : QByteArray();
}

// Opens the same way as OpenBinaryForWriting: both use OpenForWriting.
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
    if (!IsValid() || IsFolder()) {
        return nullptr;
    }
    auto file = std::make_unique<QFile>(_path);
    // Truncating a file makes ext4 flush all of it to disk when it is closed, which stalls the
    // program for a large download. A missing or empty file needs no truncation, so it is
    // opened without one.
    const QFileInfo info(_path);
    // WriteOnly alone makes Qt truncate an existing file. NewOnly fails if the file appears in
    // between. Append on an empty file still writes from the start.
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (!info.exists()) {
        mode |= QIODevice::NewOnly;
    } else if (info.size() == 0) {
        mode |= QIODevice::Append;
    }
    if (!file->open(mode)) {
        return nullptr;
    }
    return std::make_unique<OutputStream>(std::move(file));
}

bool FolderItem::MoveOver(const FolderItem& target) const
{
    if (!IsValid() || !target.IsValid()) {
        return false;
    }
    // std::rename on the encoded local names: on POSIX an existing target file is replaced.
    return std::rename(QFile::encodeName(_path).constData(), QFile::encodeName(target._path).constData()) == 0;
}

// Reads at most limit bytes; the earliest CR or LF ends the line. Example: "abc\r\n" gives "abc".
// If no line end falls within limit, the whole head comes back.
QByteArray FolderItem::ReadFirstLine(qint64 limit) const
{
    QFile file(_path);
    if (!IsValid() || IsFolder() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray head = file.read(limit);
    qsizetype end = head.size();
    for (const char eol : {'\r', '\n'}) {
        const qsizetype at = head.indexOf(eol);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return head.left(end);
}

// An invalid item and a missing file both measure 0.
qint64 FolderItem::Size() const
{
    return IsValid() ? QFileInfo(_path).size() : 0;
}
