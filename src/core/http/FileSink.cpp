#include "core/http/FileSink.h"

#include "core/base/TextUtils.h"

FileSink::~FileSink()
{
    Close();
}

bool FileSink::Begin()
{
    Close();
    _bytes = 0;
    _firstLine.clear();
    _firstLineWhole = false;
    _movable = true;
    _moveFailed = false;
    // Opening for writing creates the file, or empties one that is there, in one step; it fails
    // for a folder of that name.
    _stream = OpenStream();
    return _stream != nullptr;
}

bool FileSink::Write(const QByteArray& bytes)
{
    if (!_stream) {
        return false;
    }
    if (!_firstLineWhole) {
        const QByteArrayView piece =
            QByteArrayView(bytes).first(qMin(bytes.size(), qsizetype(FirstLineLimit) - _firstLine.size()));
        const qsizetype end = FirstLineEnd(piece);
        _firstLine.append(end < 0 ? piece : piece.first(end));
        _firstLineWhole = end >= 0 || _firstLine.size() >= FirstLineLimit;
    }
    _bytes += bytes.size();
    const bool written = _stream->Write(bytes);
    BytesAdded();
    return written;
}

qint64 FileSink::MoveFrom(Connection& connection, qint64 max)
{
    if (!_stream || !_firstLineWhole || !_movable || _moveFailed || !MayMove(max)) {
        return 0;
    }
    // The stream's own writes follow the descriptor's offset, so the moved bytes come after the
    // written ones and before the next.
    const qint64 moved = connection.MoveToFile(_stream->Handle(), max);
    if (moved == Connection::MoveUnsupported) {
        _movable = false;
        return 0;
    }
    if (moved == Connection::MoveFileFailed) {
        _moveFailed = true;
        return -1;
    }
    _bytes += moved;
    if (moved > 0) {
        BytesAdded();
    }
    return moved;
}

bool FileSink::Close()
{
    if (!_stream) {
        return true;
    }
    const bool whole = _stream->Close() && !_moveFailed;
    _stream.reset();
    return whole;
}
