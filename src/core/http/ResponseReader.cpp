#include "core/http/ResponseReader.h"

#include "core/base/ErrorCodes.h"

#include <utility>

void ResponseReader::Start(Request request)
{
    _request = request;
    _state = State::ReadingHead;
    _buffer.clear();
    _scanner.Reset();
    _closed = false;
    _headers.reset();
    _status = 0;
    _framing = Framing::None;
    _announced = -1;
    _bodyLength = 0;
    _error = HttpError::None;
}

void ResponseReader::Feed(QByteArray bytes)
{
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
        _state = State::ReadingBody;
        body = TakeBody();
        return Step::Body;
    case State::ReadingBody:
        if (_framing == Framing::ContentLength && _bodyLength >= _announced) {
            _state = State::Ended;
            return Step::End;
        }
        if (!_buffer.isEmpty()) {
            body = TakeBody();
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
    return Step::Failed;
}

ResponseReader::Step ResponseReader::ReadHead()
{
    const HttpParsing::HeaderBlockEnd end = _scanner.Scan(_buffer);
    if (!end.Found()) {
        if (_buffer.size() > kMaxHeaderBlock) {
            return Fail(HttpError::HeaderBlockTooLarge);
        }
        if (_closed) {
            // Cut off before its header block ended: a response that said nothing.
            _state = State::Ended;
            return Step::End;
        }
        return Step::NeedMore;
    }
    if (end.headerLength > kMaxHeaderBlock) {
        return Fail(HttpError::HeaderBlockTooLarge);
    }
    const QByteArray headerText = _buffer.left(end.headerLength);
    // Taking the head off the front moves no body byte.
    _buffer.remove(0, end.headerLength + end.blankLineLength);
    _status = HttpParsing::ParseStatusCode(headerText);
    _headers = std::make_unique<InternetHeaders>();
    _headers->ParseHeaders(headerText);
    _announced = HttpParsing::ContentLength(*_headers);
    const bool tunnel = _request == Request::Connect && _status >= 200 && _status < 300;
    if (_request == Request::Head || tunnel) {
        _framing = Framing::None;
        _state = State::Ended;
    } else {
        _framing = _announced >= 0 ? Framing::ContentLength : Framing::Close;
        _state = State::BodyStarts;
    }
    return Step::Head;
}

ResponseReader::Step ResponseReader::Fail(int code)
{
    _state = State::Failed;
    _error = code;
    _buffer.clear();
    return Step::Failed;
}

QByteArray ResponseReader::TakeBody()
{
    qsizetype take = _buffer.size();
    if (_framing == Framing::ContentLength) {
        take = qsizetype(qMin<qint64>(take, qMax<qint64>(_announced - _bodyLength, 0)));
    }
    QByteArray piece;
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
    if (_state != State::ReadingBody || !_buffer.isEmpty() || _closed) {
        return 0;
    }
    if (_framing == Framing::Close) {
        return -1;
    }
    return qMax<qint64>(_announced - _bodyLength, 0);
}
