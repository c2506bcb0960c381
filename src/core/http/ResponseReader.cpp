/*
 * Implements the response reader as a state machine. Feed gathers bytes into `_buffer`, and Next
 * acts according to `_state`. ReadHead finds the header block and skips interim answers.
 * ChooseFraming then fixes `_framing`, `_announced` and `_persistent`, and body pieces come from
 * TakeBody or, for chunked bodies, NextChunked. Fail and Ended are terminal until Start is called
 * again. BodyBytesWanted and BodyMovedDirectly keep `_bodyLength` and `_chunkLeft` correct when
 * bytes skip `_buffer`.
 */
#include "core/http/ResponseReader.h"

#include "core/base/ErrorCodes.h"

#include <utility>

void ResponseReader::Start(Request request, Form form)
{
    _request = request;
    _form = form;
    _state = State::ReadingHead;
    _buffer.clear();
    // The scanner keeps its progress through `_buffer` between calls, so it must start over for
    // each response.
    _scanner.Reset();
    _interimBytes = 0;
    _closed = false;
    _started = false;
    _headers.reset();
    _status = 0;
    _framing = Framing::None;
    _persistent = false;
    _announced = -1;
    _bodyLength = 0;
    _chunkPart = ChunkPart::Size;
    _chunkLeft = 0;
    _lineScanned = 0;
    _trailerBytes = 0;
    _error = HttpError::None;
}

void ResponseReader::Feed(QByteArray bytes)
{
    // An empty piece is dropped, so `_started` only turns true when a real byte arrives.
    if (bytes.isEmpty()) {
        return;
    }
    _started = true;
    // The connection's buffer, taken whole, becomes the reader's without a copy.
    if (_buffer.isEmpty()) {
        _buffer = std::move(bytes);
    } else {
        _buffer.append(bytes);
    }
}

ResponseReader::Step ResponseReader::Next(QByteArray& body)
{
    switch (_state) {
    case State::ReadingHead:
        return ReadHead();
    case State::BodyStarts:
        // The failure is reported here rather than in ReadHead, so the caller has already received
        // Step::Head with the status and headers.
        if (_framing == Framing::Refused) {
            return Fail(HttpError::TransferCodingRefused);
        }
        _state = State::ReadingBody;
        // A chunked body's bytes come only once its first size line is read.
        body = _framing == Framing::Chunked ? QByteArray() : TakeBody(-1);
        return Step::Body;
    case State::ReadingBody:
        if (_framing == Framing::Chunked) {
            return NextChunked(body);
        }
        // Once the announced length is reached the response ends even if bytes remain in the
        // buffer. Those bytes stay there as Unread.
        if (_framing == Framing::ContentLength && _bodyLength >= _announced) {
            _state = State::Ended;
            return Step::End;
        }
        if (!_buffer.isEmpty()) {
            body = TakeBody(-1);
            return Step::Body;
        }
        if (_closed) {
            _state = State::Ended;
            return Step::End;
        }
        return Step::NeedMore;
    case State::Ended:
        return Step::End;
    case State::Failed:
        return Step::Failed;
    }
    // Only reached for a `_state` value outside the listed cases.
    return Step::Failed;
}

ResponseReader::Step ResponseReader::ReadHead()
{
    // Interim answers are skipped in a loop: a server may send any number of them in one piece.
    for (;;) {
        const HttpParsing::HeaderBlockEnd end = _scanner.Scan(_buffer);
        if (!end.Found()) {
            // The unfinished block counts everything fed so far, body bytes included. For example,
            // 900 KiB of interim blocks plus 200 KiB with no blank line yet fails, since that is
            // more than 1 MiB.
            if (_interimBytes + _buffer.size() > kMaxHeaderBlock) {
                return Fail(HttpError::HeaderBlockTooLarge);
            }
            if (_closed) {
                // Cut off before its header block ended: a response that said nothing.
                _state = State::Ended;
                return Step::End;
            }
            return Step::NeedMore;
        }
        // Once the end is found, only the block itself is counted, so body bytes that came in the
        // same piece do not count against the limit.
        if (_interimBytes + end.headerLength > kMaxHeaderBlock) {
            return Fail(HttpError::HeaderBlockTooLarge);
        }
        const QByteArray headerText = _buffer.left(end.headerLength);
        // Taking the head off the front moves no body byte.
        _buffer.remove(0, end.headerLength + end.blankLineLength);
        _status = HttpParsing::ParseStatusCode(headerText);
        // Only the HTTP/1.1 form skips 1xx answers. Under Form::Http10 a 1xx status is treated as
        // the final answer.
        if (_form == Form::Http11 && _status >= 100 && _status < 200 && _status != 101) {
            _interimBytes += end.headerLength + end.blankLineLength;
            _status = 0;
            // The front of the buffer has just been removed, so the scanner's saved position no
            // longer applies.
            _scanner.Reset();
            continue;
        }
        _headers = std::make_unique<InternetHeaders>();
        _headers->ParseHeaders(headerText);
        ChooseFraming(headerText);
        // With no body, Step::Head is the last step with content, and the next call to Next
        // returns End.
        _state = _framing == Framing::None ? State::Ended : State::BodyStarts;
        return Step::Head;
    }
}

void ResponseReader::ChooseFraming(const QByteArray& headerText)
{
    const bool http11 = _form == Form::Http11;
    const bool tunnel = _request == Request::Connect && _status >= 200 && _status < 300;
    const bool answerIsHttp11 = HttpParsing::IsHttp11OrLater(headerText);
    // An answer to CONNECT never keeps the connection, even when the tunnel opens.
    _persistent = http11 && answerIsHttp11 && _request != Request::Connect &&
                  !HttpParsing::HasToken(_headers->CommaSeparatedValues("Connection"), "close");
    _announced = http11 ? HttpParsing::StrictContentLength(*_headers) : HttpParsing::ContentLength(*_headers);
    // These checks run in order. Bodiless answers come first, then 101, then Transfer-encoding,
    // and Content-length only last.
    if (_request == Request::Head || tunnel || (http11 && (_status == 204 || _status == 304))) {
        _framing = Framing::None;
        return;
    }
    if (http11 && _status == 101) {
        // The connection now speaks another protocol: what follows is no HTTP body.
        _framing = Framing::Close;
        _persistent = false;
        return;
    }
    if (_headers->NameCount("Transfer-encoding") > 0) {
        // The transfer coding decides, whatever Content-length says; an answer that gives both
        // may be an attempt to smuggle a second response into this one, so its connection goes.
        // Chunked alone is the only coding read here: any other would be saved still encoded, and
        // an HTTP/1.0 answer may not use one at all, so its framing cannot be trusted.
        _announced = -1;
        // For example, "Transfer-encoding: gzip, chunked" in an HTTP/1.1 answer is Refused, as is
        // "chunked" in an HTTP/1.0 answer.
        if (!answerIsHttp11 || !HttpParsing::IsChunkedAlone(_headers->CommaSeparatedValues("Transfer-encoding"))) {
            _framing = Framing::Refused;
            _persistent = false;
            return;
        }
        _persistent = _persistent && _headers->NameCount("Content-length") == 0;
        _framing = Framing::Chunked;
        return;
    }
    _framing = _announced >= 0 ? Framing::ContentLength : Framing::Close;
    // A body that ends only when the connection closes can never leave the connection usable.
    _persistent = _persistent && _framing != Framing::Close;
}

ResponseReader::Step ResponseReader::NextChunked(QByteArray& body)
{
    // The loop passes through size lines and line ends without returning. It only leaves to hand
    // out a data piece, wait for more bytes, end or fail.
    for (;;) {
        switch (_chunkPart) {
        case ChunkPart::Size:
        case ChunkPart::Trailer: {
            QByteArray line;
            // The buffer size before the line is taken lets the trailer count include the line
            // end.
            const qsizetype before = _buffer.size();
            const Line taken = TakeLine(line);
            if (taken == Line::TooLong) {
                return Fail(HttpError::ChunkedBodyBroken);
            }
            if (taken == Line::Partial) {
                if (!_closed) {
                    return Step::NeedMore;
                }
                if (_chunkPart == ChunkPart::Size) {
                    return Fail(HttpError::ChunkedBodyBroken);
                }
                // Every chunk came; only the trailer's end is missing, and what came of it is the
                // response's.
                _buffer.clear();
                // The trailer never finished, so the framing cannot show where this response
                // ended.
                _persistent = false;
                _state = State::Ended;
                return Step::End;
            }
            if (_chunkPart == ChunkPart::Trailer) {
                if (line.isEmpty()) {
                    _state = State::Ended;
                    return Step::End;
                }
                // Trailer fields say nothing this program uses; they are dropped.
                _trailerBytes += before - _buffer.size();
                // TakeLine strips only a CR just before the LF, so any CR left in the line is not
                // followed by an LF.
                if (_trailerBytes > kMaxHeaderBlock || line.contains('\r')) {
                    return Fail(HttpError::ChunkedBodyBroken);
                }
                break;
            }
            const std::optional<qint64> size = HttpParsing::ParseChunkSize(line);
            if (!size) {
                return Fail(HttpError::ChunkedBodyBroken);
            }
            _chunkLeft = *size;
            // A zero size marks the last chunk, and the trailer lines follow it.
            _chunkPart = _chunkLeft == 0 ? ChunkPart::Trailer : ChunkPart::Data;
            break;
        }
        case ChunkPart::Data:
            if (_buffer.isEmpty()) {
                return _closed ? Fail(HttpError::ChunkedBodyBroken) : Step::NeedMore;
            }
            // The limit stops the piece at the chunk's end, so later framing bytes are left in the
            // buffer.
            body = TakeBody(_chunkLeft);
            _chunkLeft -= body.size();
            if (_chunkLeft == 0) {
                _chunkPart = ChunkPart::DataEnd;
            }
            return Step::Body;
        case ChunkPart::DataEnd: {
            // CR LF, or LF alone, as for every line of the framing.
            const qsizetype lineEnd = _buffer.startsWith('\n') ? 1 : _buffer.startsWith("\r\n") ? 2 : 0;
            if (lineEnd == 0) {
                // A lone CR may still be followed by its LF. Any other byte here, such as "xy"
                // after the data, breaks the framing.
                const bool mayStillCome = _buffer.isEmpty() || _buffer == "\r";
                if (mayStillCome && !_closed) {
                    return Step::NeedMore;
                }
                return Fail(HttpError::ChunkedBodyBroken);
            }
            _buffer.remove(0, lineEnd);
            _chunkPart = ChunkPart::Size;
            break;
        }
        }
    }
}

// The line end is searched for starting at `_lineScanned`, so bytes from earlier partial calls are
// not scanned again, and the total work stays linear.
ResponseReader::Line ResponseReader::TakeLine(QByteArray& line)
{
    const qsizetype end = _buffer.indexOf('\n', _lineScanned);
    if (end < 0) {
        _lineScanned = _buffer.size();
        // One byte more may be the CR before the line's end.
        return _buffer.size() > kMaxChunkLine + 1 ? Line::TooLong : Line::Partial;
    }
    const qsizetype length = end > 0 && _buffer.at(end - 1) == '\r' ? end - 1 : end;
    if (length > kMaxChunkLine) {
        return Line::TooLong;
    }
    line = _buffer.left(length);
    // The LF is removed along with the line, and the search position restarts for the next line.
    _buffer.remove(0, end + 1);
    _lineScanned = 0;
    return Line::Whole;
}

ResponseReader::Step ResponseReader::Fail(int code)
{
    _state = State::Failed;
    _error = code;
    // Clearing the buffer means Unread() is 0 after a failure, and none of its bytes pass to a
    // following request.
    _buffer.clear();
    return Step::Failed;
}

QByteArray ResponseReader::TakeBody(qint64 limit)
{
    qsizetype take = _buffer.size();
    if (_framing == Framing::ContentLength) {
        // The remaining announced length is never below 0. For example, with 100 announced, 90
        // read and 25 buffered, the piece is 10 bytes and 15 stay in the buffer.
        take = qsizetype(qMin<qint64>(take, qMax<qint64>(_announced - _bodyLength, 0)));
    }
    if (limit >= 0) {
        take = qsizetype(qMin<qint64>(take, limit));
    }
    QByteArray piece;
    // When the whole buffer is taken it is swapped out without copying. Only a partial piece is
    // copied.
    if (take == _buffer.size()) {
        piece.swap(_buffer);
    } else {
        piece = _buffer.left(take);
        _buffer.remove(0, take);
    }
    _bodyLength += piece.size();
    return piece;
}

qint64 ResponseReader::BodyBytesWanted() const
{
    // While fed bytes are still buffered, the answer is 0, so those bytes are handed out before
    // any bytes that skip the reader. This keeps the body in order.
    if (_state != State::ReadingBody || !_buffer.isEmpty() || _closed) {
        return 0;
    }
    switch (_framing) {
    case Framing::Close:
        return -1;
    case Framing::ContentLength:
        return qMax<qint64>(_announced - _bodyLength, 0);
    case Framing::Chunked:
        return _chunkPart == ChunkPart::Data ? _chunkLeft : 0;
    case Framing::None:
    case Framing::Refused:
        break;
    }
    return 0;
}

void ResponseReader::BodyMovedDirectly(qint64 count)
{
    if (count > 0) {
        _started = true;
    }
    _bodyLength += count;
    if (_framing == Framing::Chunked && _chunkPart == ChunkPart::Data) {
        _chunkLeft -= count;
        // Reaching the chunk's end means the next bytes expected are its CR LF, which must pass
        // through Feed.
        if (_chunkLeft <= 0) {
            _chunkPart = ChunkPart::DataEnd;
        }
    }
}

bool ResponseReader::KeepsConnection() const
{
    // Any byte fed past the end belongs to a later response. This form rules those bytes out,
    // while KeepsConnectionForMore allows them.
    return KeepsConnectionForMore() && _buffer.isEmpty();
}

bool ResponseReader::KeepsConnectionForMore() const
{
    return _state == State::Ended && _persistent && !_closed;
}
