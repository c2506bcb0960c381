#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// An open file that is written from the start; closing it (or destroying the stream) flushes it.
class OutputStream
{
public:
    // Takes over the open file descriptor `fd`.
    explicit OutputStream(int fd);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // False once any write failed (disk full, file gone). Bytes go to the system at once: the
    // stream holds none back.
    bool Write(const QByteArray& bytes);
    // Writes the bytes followed by the platform line ending.
    bool WriteLine(const QByteArray& bytes);
    bool Close();
    bool IsOpen() const { return _fd >= 0; }

    // For writing into the file behind the stream's back: the descriptor, whose offset the
    // stream's own writes follow, so bytes written there directly simply come before the next
    // Write.
    int Handle() const { return _fd; }

private:
    int _fd = -1;
    bool _ok = true;
};

// A reference to a file or folder by path. The item may name something that does not exist
// yet; an item built from no path at all is "none" (IsValid() false) and every operation on it
// fails quietly.
class FolderItem
{
public:
    FolderItem() = default;
    explicit FolderItem(const QString& path);

    bool IsValid() const { return !_path.isEmpty(); }
    QString Path() const { return _path; }
    // The last component of the path.
    QString Name() const;
    bool Exists() const;
    bool IsFolder() const;
    FolderItem Parent() const;

    // The entry called `name` inside this folder. A name that is not a single plain path
    // component ("", ".", "..", anything holding "/" or NUL) gives none: a name taken from
    // outside can never reach beyond this folder.
    FolderItem Child(const QString& name) const;

    // Removes the file (or empty folder). True when nothing is left at the path.
    bool Delete() const;

    // Renames this file over `target` in one step: `target` is replaced whole or left as it was.
    bool MoveOver(const FolderItem& target) const;

    // The whole content; `ok` (when given) tells whether the file could be read at all.
    QByteArray ReadAll(bool* ok = nullptr) const;
    // The text up to the first line break (CR or LF), reading at most `limit` bytes.
    QByteArray ReadFirstLine(qint64 limit) const;
    // Size in bytes; 0 for a missing file.
    qint64 Size() const;

    // Creates the file anew (an existing one is emptied) and opens it for writing.
    // Null when the file cannot be created, for instance because a folder stands there.
    std::unique_ptr<OutputStream> CreateTextFile() const;
    // Opens the file for writing bytes from its start, creating it when missing (an existing
    // one is emptied).
    std::unique_ptr<OutputStream> OpenBinaryForWriting() const;

    friend bool operator==(const FolderItem& a, const FolderItem& b) { return a._path == b._path; }
    friend bool operator!=(const FolderItem& a, const FolderItem& b) { return a._path != b._path; }

private:
    std::unique_ptr<OutputStream> OpenForWriting() const;

    QString _path;
};
