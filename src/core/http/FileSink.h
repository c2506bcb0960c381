#pragma once

#include "core/base/FolderItem.h"
#include "core/http/BodySink.h"
#include "core/net/Connection.h"

#include <QByteArray>

#include <memory>

// How far into a body its first line is kept (FileSink::FirstLine).
constexpr qint64 FirstLineLimit = 1 << 20;

// A response's body written into a file, with its size and first line known as the bytes go by,
// so nobody needs to read the file back to judge it. The caller owns it and hands it to the HTTP
// engine for one transaction at a time; it must outlive that transaction (or the transaction must
// be abandoned first).
//
// Bytes that a connection moves into the file directly (MoveFrom) bypass Write, so the first line
// could not be seen in them: the file takes direct moves only once its first line is whole.
class FileSink : public BodySink
{
public:
    explicit FileSink(const FolderItem& file) : _file(file) {}
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    const FolderItem& File() const { return _file; }

    // Opens the file for writing from its start, creating it or emptying it, and forgets what an
    // earlier attempt wrote. False when it cannot be opened (a folder stands there, no such folder).
    bool Begin() override;
    bool Write(const QByteArray& bytes) override;
    qint64 Bytes() const override { return _bytes; }
    // Lets `connection` move up to `max` body bytes (all when negative) that wait on it straight
    // into the file, after what was written (Connection::MoveToFile). Returns how many it moved,
    // 0 when it moved none (the first line is not whole yet, nothing waits, or the system moves
    // nothing into this file: then the bytes go through Write), or -1 when writing the file failed.
    qint64 MoveFrom(Connection& connection, qint64 max);
    // Closes the file. False when some byte did not reach it whole (a write, a move or the close
    // failed).
    bool Close();

    // The body's first line: the bytes before its first CR or LF, at most FirstLineLimit of them.
    QByteArray FirstLine() const { return _firstLine; }

protected:
    // The file opened for writing from its start, emptied; none when it cannot be opened.
    virtual std::unique_ptr<OutputStream> OpenStream() { return _file.OpenBinaryForWriting(); }
    // Whether the next `wanted` body bytes (-1: all until the close) may be moved into the file
    // directly, past Write.
    virtual bool MayMove(qint64 /*wanted*/) const { return true; }
    // Body bytes were added to the file (written, or moved into it); Bytes() counts them already.
    virtual void BytesAdded() {}

private:
    FolderItem _file;
    std::unique_ptr<OutputStream> _stream;
    qint64 _bytes = 0;
    QByteArray _firstLine;
    // The first line's end (or the limit) has been seen.
    bool _firstLineWhole = false;
    // False once the system would not move bytes into this file.
    bool _movable = true;
    bool _moveFailed = false;
};
