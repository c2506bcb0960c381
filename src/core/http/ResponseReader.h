#pragma once

#include "core/http/HttpParsing.h"
#include "core/http/InternetHeaders.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <utility>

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
//   - one with "Transfer-encoding" (in either form): "chunked" alone in an HTTP/1.1 (or later)
//     answer is decoded, whatever Content-length says: it ends after its last chunk, trailer fields
//     and blank line; a malformed one, or one the close cuts off before its last chunk, fails
//     (HttpError::ChunkedBodyBroken). Any other coding, or one in an HTTP/1.0 answer, fails right
//     after its head (HttpError::TransferCodingRefused): its bytes are no file as the server has it.
// A request in the HTTP/1.1 form (Form::Http11) may also be answered with
//   - 204 and 304, which end with their header block;
//   - interim 1xx answers before the real one, which are skipped (101 is final: it gives the
//     connection up to another protocol, so its body runs until the close);
// and Content-length must then be one number however often it is given.
// A body cut short by the close ends with what came; so does a header block the close cuts off
// (no head, status 0). Header blocks longer than kMaxHeaderBlock together (interim ones included)
// fail.
//
// KeepsConnection() says whether the connection can carry the next request once the response has
// ended: only in the HTTP/1.1 form, for an HTTP/1.1 (or later) answer without "Connection: close"
// whose end the framing told (not the close), with nothing fed beyond it.
//
// Body bytes may also bypass the reader (a connection moving them straight into a file): the
// caller asks BodyBytesWanted() how many may go that way and reports them with
// BodyMovedDirectly(), so the reader still knows where the body ends. Only bytes of the current
// response's body are ever wanted, never a chunk's framing.
//
// Time and memory are linear in the bytes fed: the header block and each chunk line are scanned
// once however they trickle in, and body bytes are handed on without copying unless a piece must
// be cut.
class ResponseReader
{
public:
    // The most a header block may take, status line included, before the response fails with
    // HttpError::HeaderBlockTooLarge.
    static constexpr qsizetype kMaxHeaderBlock = 1024 * 1024;
    // The most a chunk's size line (with its extensions) or one trailer line may take, line end
    // excluded, before the body fails with HttpError::ChunkedBodyBroken. The trailer fields
    // together may take kMaxHeaderBlock.
    static constexpr qsizetype kMaxChunkLine = 16 * 1024;

    // What the response answers, which decides whether it can have a body.
    enum class Request
    {
        Ordinary, // GET or POST
        Head,     // HEAD: no body, whatever the head says
        Connect,  // CONNECT to a web proxy: a 2xx answer has no body (the tunnel follows)
    };

    // The form the request went out in, which decides how its answer may be framed.
    enum class Form
    {
        Http10, // HTTP/1.0: a connection per request
        Http11, // HTTP/1.1 on a connection that may carry further requests
    };

    // How the end of the body is known.
    enum class Framing
    {
        None,          // no body: the response ends with its header block
        ContentLength, // after AnnouncedLength() bytes
        Chunked,       // after the last chunk of the chunked transfer coding
        Close,         // when the connection closes
        Refused,       // a transfer coding this reader does not take: the body fails (Next says so
                       // right after Head)
    };

    enum class Step
    {
        NeedMore, // everything fed is used: Feed more, or Close
        Head,     // the header block is in: Status(), Headers(), BodyFraming()
        Body,     // a piece of the body; the first comes right after Head, even when empty
        End,      // the response is over; Next() keeps saying so
        Failed,   // the response cannot be read (ErrorCode()); Next() keeps saying so
    };

    explicit ResponseReader(Request request = Request::Ordinary, Form form = Form::Http10) { Start(request, form); }

    // Forgets everything, for a new response to `request` sent in `form`.
    void Start(Request request, Form form = Form::Http10);
    // Bytes from the connection, in the order they came.
    void Feed(QByteArray bytes);
    // The connection closed: nothing follows what was fed.
    void Close() { _closed = true; }
    // Next() has said End: the response is over.
    bool AtEnd() const { return _state == State::Ended; }
    // What the bytes fed so far tell next. For Step::Body, `body` receives the piece.
    Step Next(QByteArray& body);

    // How many body bytes may now bypass the reader: -1 for any number (the body runs until the
    // close), else what is left of the announced length or of the current chunk. 0 before the
    // body, after its end, between chunks, and while bytes fed to the reader still wait to be
    // handed out (they come first).
    qint64 BodyBytesWanted() const;
    // `count` more body bytes arrived directly, past the reader (at most BodyBytesWanted()).
    void BodyMovedDirectly(qint64 count);

    // The response has ended and its connection may carry the next request (see above).
    bool KeepsConnection() const;
    // The same, whatever the server sent behind the response: with requests sent ahead, that is
    // their answers.
    bool KeepsConnectionForMore() const;
    // Some byte of the response has come (fed or moved directly) since Start().
    bool Started() const { return _started; }

    // The response's head; null before it has come (and when the close cut it off).
    const InternetHeaders* Headers() const { return _headers.get(); }
    // The status code from the status line, 0 before the head or when it names none.
    int Status() const { return _status; }
    Framing BodyFraming() const { return _framing; }
    // What "Content-length" announced, or -1 when the head announced nothing readable (or the body
    // is chunked).
    qint64 AnnouncedLength() const { return _announced; }
    // Body bytes so far, handed out and moved directly.
    qint64 BodyLength() const { return _bodyLength; }
    // Bytes fed but not handed out: after End, what the server sent beyond the response.
    qsizetype Unread() const { return _buffer.size(); }
    // Hands over the bytes fed but not handed out (after End: the start of what the server sent
    // next, on a connection that carries several requests at once) and forgets them.
    QByteArray TakeUnread() { return std::exchange(_buffer, QByteArray()); }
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

    // Where a chunked body stands.
    enum class ChunkPart
    {
        Size,    // reading a chunk's size line
        Data,    // _chunkLeft bytes of the chunk's data still to come
        DataEnd, // the line end after a chunk's data
        Trailer, // after the last chunk: trailer lines up to a blank one
    };

    enum class Line
    {
        Whole,   // the line is taken off the buffer
        Partial, // its end has not come yet
        TooLong, // longer than kMaxChunkLine
    };

    Step ReadHead();
    // Decides how the response that `headerText` heads is framed and whether it may keep its
    // connection.
    void ChooseFraming(const QByteArray& headerText);
    Step NextChunked(QByteArray& body);
    Line TakeLine(QByteArray& line);
    Step Fail(int code);
    // Takes up to `limit` bytes (all when negative) off the front of the buffer as a body piece.
    QByteArray TakeBody(qint64 limit);

    Request _request = Request::Ordinary;
    Form _form = Form::Http10;
    State _state = State::ReadingHead;
    QByteArray _buffer;
    HttpParsing::HeaderBlockScanner _scanner;
    // Bytes of interim (1xx) header blocks skipped so far.
    qsizetype _interimBytes = 0;
    bool _closed = false;
    bool _started = false;
    std::unique_ptr<InternetHeaders> _headers;
    int _status = 0;
    Framing _framing = Framing::Close;
    // The head lets the connection carry another request once the body has ended.
    bool _persistent = false;
    qint64 _announced = -1;
    qint64 _bodyLength = 0;
    ChunkPart _chunkPart = ChunkPart::Size;
    qint64 _chunkLeft = 0;
    // How far the line at the front of the buffer has been searched for its end.
    qsizetype _lineScanned = 0;
    qsizetype _trailerBytes = 0;
    int _error = 0;
};
