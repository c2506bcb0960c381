#pragma once

#include "core/http/HttpParsing.h"
#include "core/http/InternetHeaders.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// Reads one HTTP response out of the bytes of its connection: the status line and header block,
// then the body piece by piece, then the end. It owns no socket and no file: the caller feeds the
// bytes in whatever pieces they came and says when the connection closed, and takes one step at a
// time with Next(). The result never depends on how the bytes were cut, except where the header
// block's end is sought (over everything fed so far; see HttpParsing::FindHeaderBlockEnd).
//
// Where the response ends:
//   - a response to HEAD, and a 2xx answer to a proxy's CONNECT, with its header block;
//   - one that announces a valid Content-length, after exactly that many body bytes (whatever the
//     server sends beyond is not part of it);
//   - any other, when the connection closes.
// A body cut short by the close ends with what came; so does a header block the close cuts off
// (no head, status 0). A header block longer than kMaxHeaderBlock fails.
//
// Body bytes may also bypass the reader (a connection moving them straight into a file): the
// caller asks BodyBytesWanted() how many may go that way and reports them with
// BodyMovedDirectly(), so the reader still knows where the body ends.
//
// Time and memory are linear in the bytes fed: the header block is scanned once however it
// trickles in, and body bytes are handed on without copying unless a piece must be cut.
class ResponseReader
{
public:
    // The most a header block may take, status line included, before the response fails with
    // HttpError::HeaderBlockTooLarge.
    static constexpr qsizetype kMaxHeaderBlock = 1024 * 1024;

    // What the response answers, which decides whether it can have a body.
    enum class Request
    {
        Ordinary, // GET or POST
        Head,     // HEAD: no body, whatever the head says
        Connect,  // CONNECT to a web proxy: a 2xx answer has no body (the tunnel follows)
    };

    // How the end of the body is known.
    enum class Framing
    {
        None,          // no body: the response ends with its header block
        ContentLength, // after AnnouncedLength() bytes
        Close,         // when the connection closes
        // Chunked transfer coding, which also ends a body without a close, is to come here.
    };

    enum class Step
    {
        NeedMore, // everything fed is used: Feed more, or Close
        Head,     // the header block is in: Status(), Headers(), BodyFraming()
        Body,     // a piece of the body; the first comes right after Head, even when empty
        End,      // the response is over; Next() keeps saying so
        Failed,   // the response cannot be read (ErrorCode()); Next() keeps saying so
    };

    explicit ResponseReader(Request request = Request::Ordinary) { Start(request); }

    // Forgets everything, for a new response to `request`.
    void Start(Request request);
    // Bytes from the connection, in the order they came.
    void Feed(QByteArray bytes);
    // The connection closed: nothing follows what was fed.
    void Close() { _closed = true; }
    // Next() has said End: the response is over.
    bool AtEnd() const { return _state == State::Ended; }
    // What the bytes fed so far tell next. For Step::Body, `body` receives the piece.
    Step Next(QByteArray& body);

    // How many body bytes may now bypass the reader: -1 for any number (the body runs until the
    // close), else what is left of the announced length. 0 before the body, after its end, and
    // while bytes fed to the reader still wait to be handed out (they come first).
    qint64 BodyBytesWanted() const;
    // `count` more body bytes arrived directly, past the reader (at most BodyBytesWanted()).
    void BodyMovedDirectly(qint64 count) { _bodyLength += count; }

    // The response's head; null before it has come (and when the close cut it off).
    const InternetHeaders* Headers() const { return _headers.get(); }
    // The status code from the status line, 0 before the head or when it names none.
    int Status() const { return _status; }
    Framing BodyFraming() const { return _framing; }
    // What "Content-length" announced, or -1 when the head announced nothing readable.
    qint64 AnnouncedLength() const { return _announced; }
    // Body bytes so far, handed out and moved directly.
    qint64 BodyLength() const { return _bodyLength; }
    // Bytes fed but not handed out: after End, what the server sent beyond the response.
    qsizetype Unread() const { return _buffer.size(); }
    // Why the response failed: an HttpError code, 0 when it has not.
    int ErrorCode() const { return _error; }

private:
    enum class State
    {
        ReadingHead,
        BodyStarts,
        ReadingBody,
        Ended,
        Failed,
    };

    Step ReadHead();
    Step Fail(int code);
    QByteArray TakeBody();

    Request _request = Request::Ordinary;
    State _state = State::ReadingHead;
    QByteArray _buffer;
    HttpParsing::HeaderBlockScanner _scanner;
    bool _closed = false;
    std::unique_ptr<InternetHeaders> _headers;
    int _status = 0;
    Framing _framing = Framing::Close;
    qint64 _announced = -1;
    qint64 _bodyLength = 0;
    int _error = 0;
};
