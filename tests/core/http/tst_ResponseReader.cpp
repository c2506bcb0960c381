/*
 * Tests ResponseReader, which takes a response's bytes through Feed and Close and hands them back
 * step by step through Next as Head, Body, End, Failed or NeedMore. The Read helper feeds a
 * response piece by piece and drains Next after each piece, closing only when neither End nor a
 * failure came. It records status, body, framing, unread bytes and whether the connection may be
 * kept in a Reading. Every row is played whole and, unless turned off, also split in two at each
 * offset and fed one byte at a time, and each play must give the same result. The last two slots
 * cover body bytes that bypass the reader and one reader reused through Start.
 */
#include "core/base/ErrorCodes.h"
#include "core/http/ResponseReader.h"

#include <QTest>

namespace {

using Request = ResponseReader::Request;
using Form = ResponseReader::Form;
using Framing = ResponseReader::Framing;
using Step = ResponseReader::Step;

// What a reader made of one response, fed piece by piece and closed unless it ended before.
struct Reading
{
    // True only when a Head step came and Headers() is still non-null after the reading.
    bool head = false;
    // Stays -1 only if Status() is never read, which Read always does before returning.
    int status = -1;
    QByteArray body;
    int bodySteps = 0;
    // Zero until a Failed step stores ErrorCode().
    int error = 0;
    bool ended = false;
    // Whether End came while pieces were still being fed, before Close.
    bool endedBeforeClose = false;
    // Next() asked for more after the close, or took a step after the end.
    bool stepAfterEnd = false;
    // Bytes the reader holds past the response's end, taken from Unread().
    qsizetype unread = -1;
    Framing framing = Framing::None;
    bool keeps = false;
};

Reading Read(Request request, const QList<QByteArray>& pieces, Form form = Form::Http10)
{
    ResponseReader reader(request, form);
    Reading reading;
    // Returns true when the reader wants more bytes, and false once End or Failed came. Head and
    // Body steps just loop on, each into a fresh piece.
    const auto drain = [&] {
        for (;;) {
            QByteArray piece;
            switch (reader.Next(piece)) {
            case Step::NeedMore:
                return true;
            case Step::Head:
                reading.head = true;
                break;
            case Step::Body:
                reading.body += piece;
                ++reading.bodySteps;
                break;
            case Step::End:
                reading.ended = true;
                return false;
            case Step::Failed:
                reading.error = reader.ErrorCode();
                return false;
            }
        }
    };
    bool going = true;
    for (const QByteArray& piece : pieces) {
        reader.Feed(piece);
        // After End or a failure the remaining pieces are never fed. That is why unread counts are
        // checked only for the play fed whole.
        if (!(going = drain())) {
            break;
        }
    }
    reading.endedBeforeClose = reading.ended;
    // Close is reached only while the reader still wanted more. Draining after it must end or
    // fail, so a NeedMore there counts as a step after the end.
    if (going) {
        reader.Close();
        reading.stepAfterEnd = drain();
    }
    QByteArray piece;
    // One more Next after finishing must repeat End, or Failed after a failure. Anything else also
    // marks a step after the end.
    reading.stepAfterEnd = reading.stepAfterEnd || reader.Next(piece) != (reading.error ? Step::Failed : Step::End);
    reading.status = reader.Status();
    reading.head = reading.head && reader.Headers() != nullptr;
    reading.unread = reader.Unread();
    reading.framing = reader.BodyFraming();
    reading.keeps = reader.KeepsConnection();
    return reading;
}

QList<QByteArray> SplitAt(const QByteArray& bytes, qsizetype at)
{
    // With at equal to 0 or to the size, one of the two pieces is empty, so feeding an empty piece
    // is exercised too.
    return {bytes.left(at), bytes.mid(at)};
}

QList<QByteArray> OneByteAtATime(const QByteArray& bytes)
{
    QList<QByteArray> pieces;
    for (const char c : bytes) {
        pieces.append(QByteArray(1, c));
    }
    return pieces;
}

// The ways a reply is fed: whole; then, when `everySplit`, cut in two at every place and one byte
// at a time.
QList<QList<QByteArray>> Plays(const QByteArray& reply, bool everySplit)
{
    // The whole reply is play 0, which the slots rely on when checking unread. A reply of n bytes
    // with every split gives n+3 plays: 1 whole, n+1 two-piece splits and 1 byte by byte.
    QList<QList<QByteArray>> plays{{reply}};
    if (everySplit) {
        for (qsizetype at = 0; at <= reply.size(); ++at) {
            plays.append(SplitAt(reply, at));
        }
        plays.append(OneByteAtATime(reply));
    }
    return plays;
}

} // namespace

class tst_ResponseReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void responses_data();
    void responses();
    void http11Responses_data();
    void http11Responses();
    void bodyBytesMovedPastTheReader_data();
    void bodyBytesMovedPastTheReader();
    void startForgetsTheLastResponse();
};

void tst_ResponseReader::responses_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Enums travel through int columns and are cast back in the slot.
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("otherBody"); // when the split decides where the header block ends
    QTest::addColumn<bool>("endsBeforeClose");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("unread"); // bytes past the end, played whole
    QTest::addColumn<bool>("everySplit");

    // Without a head, every byte stays unread.
    const auto add = [](const char* name, const QByteArray& reply, bool head, int status, const QByteArray& body,
                        bool endsBeforeClose = false, int unread = 0, Request request = Request::Ordinary,
                        const QByteArray& otherBody = QByteArray()) {
        // Error None and every split played for each row. With no head expected, the unread column
        // takes the whole reply's size, per the comment above.
        QTest::newRow(name) << reply << int(request) << head << status << body << otherBody << endsBeforeClose
                            << int(HttpError::None) << (head ? unread : int(reply.size())) << true;
    };
    const qsizetype limit = ResponseReader::kMaxHeaderBlock;
    // A header block that is still open 100 bytes past the limit.
    const QByteArray endless = "HTTP/1.0 200 OK\r\nX: " + QByteArray(limit + 100, 'a');

    // No length is announced, so the body runs until Close and End comes only after it.
    add("until the close", "HTTP/1.0 200 OK\r\nA: 1\r\n\r\nbody", true, 200, "body");
    add("LF alone", "HTTP/1.0 200 OK\nA: 1\n\nbody\nline", true, 200, "body\nline");
    add("CR alone", "HTTP/1.0 200 OK\rA: 1\r\rbody", true, 200, "body");
    // A status line ended by CR LF and a block ended by LF LF still end the header block.
    add("mixed line ends", "HTTP/1.0 200 OK\r\nA: 1\n\nbody", true, 200, "body");
    // The row accepts either body: "y", read past the CR LF CR LF, or the whole tail that comes
    // out when the LF LF is taken as the block's end.
    add("CR LF CR LF in the body of an LF block", "HTTP/1.0 200 OK\nA: 1\n\nx\r\n\r\ny", true, 200, "y", false, 0,
        Request::Ordinary, "x\r\n\r\ny");
    add("Content-length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 200, "hello", true);
    // Only the 3 announced bytes are handed out, and the other 3 stay unread.
    add("body longer than Content-length", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", true, 200, "abc", true,
        3);
    // A length of 0 ends the response with its head, and all 3 body bytes stay unread.
    add("Content-length 0 with a body", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc", true, 200, "", true, 3);
    // Fewer bytes than announced end only at the close, with what came and no error.
    add("body shorter than Content-length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc", true, 200, "abc");
    // A length that is not a number is ignored, and the body runs until Close.
    add("Content-length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 3x\r\n\r\nabcdef", true, 200, "abcdef");
    // A length too large for 64 bits is ignored the same way.
    add("Content-length beyond 64 bits", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nb", true,
        200, "b");
    // Content-Length matches in any case, and a 404's body is read like any other.
    add("Content-length in other letters", "HTTP/1.1 404 Not Found\r\ncontent-LENGTH: 4\r\n\r\ngone", true, 404, "gone",
        true);
    // The redirect is not followed: an empty body that ends at the close.
    add("302 is a response like any other", "HTTP/1.0 302 Found\r\nLocation: http://h/e\r\n\r\n", true, 302, "");
    // Interim answers and 204 are HTTP/1.1's; asked with HTTP/1.0, the first head is the answer.
    add("interim answer is the answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx", true, 100,
        "HTTP/1.1 200 OK\r\n\r\nx");
    // In the HTTP/1.0 form a 204 still gets a body read until the close.
    add("204 with bytes after it", "HTTP/1.1 204 No Content\r\n\r\nx", true, 204, "x");
    // The transfer coding frames the body whatever the request said, and Content-length then says nothing.
    add("chunked body decoded", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n", true,
        200, "body", true);
    add("chunked body with a Content-length that lies",
        "HTTP/1.1 200 OK\r\nContent-Length: 999999\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n", true,
        200, "body", true);
    // Any other coding would be saved still encoded: the response fails right after its head.
    const auto refused = [](const char* name, const QByteArray& reply) {
        // A head with status 200 and no body bytes, then TransferCodingRefused. The check in
        // responses also expects no Body step for these rows.
        QTest::newRow(name) << reply << int(Request::Ordinary) << true << 200 << QByteArray() << QByteArray() << false
                            << int(HttpError::TransferCodingRefused) << 0 << true;
    };
    refused("gzip coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n\x1f\x8b");
    refused("gzip, then chunked",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n\x1f\x8b\r\n0\r\n\r\n");
    // The answer's version decides here: chunked in an HTTP/1.0 answer is refused.
    refused("chunked in an HTTP/1.0 answer",
            "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
    // Without a status line the status is 0, yet the fields are parsed and the body is read.
    add("no status line", "Server: s\r\n\r\nbody", true, 0, "body");
    add("garbage status", "HTTP/1.0 abc OK\r\n\r\nbody", true, 0, "body");
    // A status too large for 32 bits reads as 0.
    add("status beyond 32 bits", "HTTP/1.0 4294967496 OK\r\n\r\nb", true, 0, "b");
    add("colon in the reason", "HTTP/1.0 200 OK: fine\r\n\r\nbody", true, 200, "body");
    add("header lines without a colon", "HTTP/1.0 200 OK\r\nno colon here\r\n\r\nbody", true, 200, "body");
    // The explicit length of 29 keeps the NUL bytes in the header value and in the body.
    add("NUL bytes", QByteArray("HTTP/1.0 200 OK\r\nA: \0\r\n\r\nb\0dy", 29), true, 200, QByteArray("b\0dy", 4));
    // A blank line first ends an empty header block, giving a head with status 0.
    add("blank line first", "\r\n\r\nbody", true, 0, "body");
    // Cut off before the header block ended: a response that said nothing.
    add("nothing at all", "", false, 0, "");
    add("not HTTP at all", "SSH-2.0-x\r\n", false, 0, "");
    // The explicit length of 7 keeps the NUL bytes in the reply.
    add("binary garbage", QByteArray("\x16\x03\x01\x00\xa5\x01\x00", 7), false, 0, "");
    add("status line alone", "HTTP/1.0 200 OK\r\n", false, 0, "");
    add("status line without a line end", "HTTP/1.0 200 OK", false, 0, "");
    add("close inside a header line", "HTTP/1.0 200 OK\r\nContent-Le", false, 0, "");
    add("close inside the blank line", "HTTP/1.0 200 OK\r\nA: 1\r\n\r", false, 0, "");
    // HEAD, and a proxy's answer to CONNECT: a 2xx has no body; the bytes after it stay unread.
    add("HEAD", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody", true, 200, "", true, 4, Request::Head);
    add("HEAD answered 404", "HTTP/1.0 404 Not Found\r\n\r\n<p>", true, 404, "", true, 3, Request::Head);
    add("tunnel granted", "HTTP/1.0 200 Connection established\r\n\r\n", true, 200, "", true, 0, Request::Connect);
    // A 204 is also a 2xx, so it grants the tunnel too.
    add("tunnel granted, LF alone", "HTTP/1.0 204 Fine\n\n", true, 204, "", true, 0, Request::Connect);
    // The 6 bytes after a granted tunnel's head stay unread instead of being handed out as body.
    add("tunnel granted, then bytes", "HTTP/1.0 200 OK\r\n\r\nforged", true, 200, "", true, 6, Request::Connect);
    // A refusal to CONNECT carries an ordinary body, read here until the close.
    add("tunnel refused with a page", "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n<p>who?</p>", true, 407,
        "<p>who?</p>", false, 0, Request::Connect);
    add("tunnel refused, announced length", "HTTP/1.0 502 Bad Gateway\r\nContent-Length: 3\r\n\r\nbad", true, 502,
        "bad", true, 0, Request::Connect);

    const auto tooLarge = [](const char* name, const QByteArray& reply) {
        // Neither a head nor a status comes, only the HeaderBlockTooLarge error, and each such
        // reply is played whole only.
        QTest::newRow(name) << reply << int(Request::Ordinary) << false << 0 << QByteArray() << QByteArray() << false
                            << int(HttpError::HeaderBlockTooLarge) << 0 << false;
    };
    tooLarge("endless header block", endless);
    // The block's end arrives only after the limit is already passed, and the reply still fails.
    tooLarge("header block over the limit, then its end", endless + "\r\n\r\nbody");
    // Ending 100 bytes short of the limit, the block is accepted and the body is read until the
    // close.
    QTest::newRow("header block just under the limit")
        << "HTTP/1.0 200 OK\r\nX: " + QByteArray(limit - 100, 'a') + "\r\n\r\nbody" << int(Request::Ordinary) << true
        << 200 << QByteArray("body") << QByteArray() << false << int(HttpError::None) << 0 << false;
}

void tst_ResponseReader::responses()
{
    // Played whole, cut in two at every offset and one byte at a time: the reading must not
    // depend on how the bytes came, except where the header block's end is first found.
    QFETCH(QByteArray, reply);
    QFETCH(int, request);
    QFETCH(bool, head);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, otherBody);
    QFETCH(bool, endsBeforeClose);
    QFETCH(int, error);
    QFETCH(int, unread);
    QFETCH(bool, everySplit);

    const QList<QList<QByteArray>> plays = Plays(reply, everySplit);
    for (qsizetype i = 0; i < plays.size(); ++i) {
        // The HTTP/1.0 form is used, Read's default.
        const Reading reading = Read(Request(request), plays.at(i));
        const QByteArray play = "play " + QByteArray::number(i);
        QVERIFY2(!reading.stepAfterEnd, play);
        QCOMPARE(reading.error, error);
        // A reading must end exactly when no error was expected.
        QVERIFY2(reading.ended == (error == HttpError::None), play);
        QCOMPARE(reading.head, head);
        QCOMPARE(reading.status, status);
        // otherBody is a null array in most rows, and only a row that sets it accepts a second
        // body.
        QVERIFY2(reading.body == body || (!otherBody.isNull() && reading.body == otherBody),
                 play + ": " + reading.body.toHex());
        QVERIFY2(reading.endedBeforeClose == endsBeforeClose, play);
        // The body's start is told at once, even when its first piece is empty. HEAD and a granted
        // tunnel have none.
        const bool tunnel = Request(request) == Request::Connect && status / 100 == 2;
        QVERIFY2((reading.bodySteps > 0) == (head && Request(request) != Request::Head && !tunnel &&
                                             error != HttpError::TransferCodingRefused),
                 play);
        // Unread is compared only for the whole play, because split plays stop feeding at End and
        // never pass the later bytes.
        if (i == 0) {
            QCOMPARE(reading.unread, qsizetype(unread));
        }
    }
}

void tst_ResponseReader::http11Responses_data()
{
    // Asked with HTTP/1.1 on a connection that may carry the next request: chunked bodies, interim
    // answers, bodiless statuses, and whether the connection may be kept once the response ended.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("framing");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("endsBeforeClose");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("unread"); // bytes past the end, played whole
    QTest::addColumn<bool>("keeps");
    QTest::addColumn<bool>("everySplit");

    const auto row = [](const char* name, const QByteArray& reply, int status, Framing framing, const QByteArray& body,
                        bool endsBeforeClose, bool keeps, int unread = 0, Request request = Request::Ordinary) {
        // Error None, every split played.
        QTest::newRow(name) << reply << int(request) << status << int(framing) << body << endsBeforeClose
                            << int(HttpError::None) << unread << keeps << true;
    };
    // A chunked body that breaks: what came before the break is handed out, then the failure.
    const auto broken = [](const char* name, const QByteArray& chunks, const QByteArray& body, bool everySplit = true) {
        // Framing is always Chunked with status 200. The reply never ends before the close, cannot
        // keep the connection, and fails with ChunkedBodyBroken.
        QTest::newRow(name) << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks
                            << int(Request::Ordinary) << 200 << int(Framing::Chunked) << body << false
                            << int(HttpError::ChunkedBodyBroken) << 0 << false << everySplit;
    };
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const auto chunked = [&](const char* name, const QByteArray& chunks, const QByteArray& body, bool keeps = true,
                             int unread = 0) {
        // A good chunked body ends before the close. By default it keeps the connection with
        // nothing unread.
        row(name, chunkedHead + chunks, 200, Framing::Chunked, body, true, keeps, unread);
    };

    // An HTTP/1.1 answer framed by its length, with nothing after it, keeps the connection.
    row("Content-length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, Framing::ContentLength, "hello",
        true, true);
    // Bytes past the announced end forbid keeping the connection and are left unread, 3 here.
    row("bytes past the announced end", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 200,
        Framing::ContentLength, "abc", true, false, 3);
    row("Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", 200,
        Framing::ContentLength, "ok", true, false);
    // The close token is found among others, in any case and with blanks around it.
    row("close among other tokens", "HTTP/1.1 200 OK\r\nConnection: x, CLOSE \r\nContent-Length: 2\r\n\r\nok", 200,
        Framing::ContentLength, "ok", true, false);
    // close in any Connection field wins over keep-alive in another.
    row("close in a second Connection field",
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", 200,
        Framing::ContentLength, "ok", true, false);
    row("Connection: keep-alive", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok", 200,
        Framing::ContentLength, "ok", true, true);
    // An HTTP/1.0 answer never keeps the connection, even when it says keep-alive, as the next row
    // shows.
    row("HTTP/1.0 answer", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, Framing::ContentLength, "ok", true,
        false);
    row("HTTP/1.0 answer that says keep-alive",
        "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok", 200, Framing::ContentLength, "ok",
        true, false);
    // "1.10" is read as minor version 10, which is later than 1.1, so the connection is kept.
    row("later minor version", "HTTP/1.10 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, Framing::ContentLength, "ok",
        true, true);
    // A lower-case "http" version is not taken as 1.1 for keeping the connection, though its
    // status 200 is read.
    row("version in other letters", "http/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, Framing::ContentLength, "ok",
        true, false);
    // Without a status line the body is still framed by its length, but the connection is not
    // kept.
    row("no status line", "Server: s\r\nContent-Length: 2\r\n\r\nok", 0, Framing::ContentLength, "ok", true, false);
    row("neither length nor chunks", "HTTP/1.1 200 OK\r\n\r\nbody", 200, Framing::Close, "body", false, false);
    // The same length twice is accepted. The fourth byte stays unread, and so the connection is
    // not kept.
    row("same Content-length twice", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabcd", 200,
        Framing::ContentLength, "abc", true, false, 1);
    // A list repeating one value counts as that value and keeps the connection.
    row("Content-length list of one value", "HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\n\r\nabc", 200,
        Framing::ContentLength, "abc", true, true);
    // Lengths that disagree frame the body by the close instead, so all 6 bytes are read.
    row("Content-lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcdef", 200,
        Framing::Close, "abcdef", false, false);
    row("Content-length list that disagrees", "HTTP/1.1 200 OK\r\nContent-Length: 3, 4\r\n\r\nabcdef", 200,
        Framing::Close, "abcdef", false, false);
    row("Content-length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc", 200, Framing::Close,
        "abc", false, false);
    // 204 and 304 have no body, whatever length they announce.
    row("204 ends with its head", "HTTP/1.1 204 No Content\r\n\r\n", 204, Framing::None, "", true, true);
    // Bytes after a 204 stay unread, 3 here, and forbid keeping the connection.
    row("204 that announces a body", "HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\nabc", 204, Framing::None, "",
        true, false, 3);
    row("304 ends with its head", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", 304, Framing::None, "",
        true, true);
    row("HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 200, Framing::None, "", true, true, 0, Request::Head);
    // In the HTTP/1.1 form interim 1xx heads are skipped, and the status comes from the final
    // head.
    row("interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200,
        Framing::ContentLength, "ok", true, true);
    row("interim answers with fields, LF alone",
        "HTTP/1.1 103 Early Hints\nLink: </s.css>\n\nHTTP/1.1 100 Continue\n\nHTTP/1.1 404 Not Found\n"
        "Content-Length: 4\n\ngone",
        404, Framing::ContentLength, "gone", true, true);
    // 101 is not skipped as an interim answer. What follows its head is read until the close.
    row("101 is final", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nraw", 101, Framing::Close, "raw", false,
        false);
    // Only an interim head before the close: no final status, framing None, and yet End without an
    // error.
    QTest::newRow("interim answer, then the close")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << int(Request::Ordinary) << 0 << int(Framing::None)
        << QByteArray() << false << int(HttpError::None) << 0 << false << true;
    // Each interim head is 25 bytes, repeated until their total passes kMaxHeaderBlock, so the
    // interim heads together hit the header limit.
    QByteArray interims;
    while (interims.size() <= ResponseReader::kMaxHeaderBlock) {
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    }
    QTest::newRow("endless interim answers")
        << interims + "HTTP/1.1 200 OK\r\n\r\nbody" << int(Request::Ordinary) << 0 << int(Framing::None) << QByteArray()
        << false << int(HttpError::HeaderBlockTooLarge) << 0 << false << false;

    chunked("chunked", "4\r\nbody\r\n0\r\n\r\n", "body");
    chunked("several chunks", "5\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n", "hello world");
    // Hex sizes in either case, with leading zeros: 0A and 00a are both 10, and 000 is the last
    // chunk.
    chunked("sizes in both cases, leading zeros", "0A\r\n0123456789\r\n00a\r\nabcdefghij\r\n000\r\n\r\n",
            "0123456789abcdefghij");
    // Anything after a ";" is ignored, including a quoted ";", and blanks may come before the ";".
    chunked("extensions", "4;name=value\r\nbody\r\n2 ; q=\"a;b\"\t;x\r\n!!\r\n0;last\r\n\r\n", "body!!");
    // Blanks after the size are allowed, while a blank before it fails, as "blank before the size"
    // below shows.
    chunked("blanks after the size", "4 \t\r\nbody\r\n0\r\n\r\n", "body");
    // Trailer fields are read past and never join the body.
    chunked("trailer fields", "4\r\nbody\r\n0\r\nChecksum: abc\r\nX-Other: 1\r\n\r\n", "body");
    chunked("LF alone", "4\nbody\n0\nX: 1\n\n", "body");
    // Data is counted by its size, so CR LF inside the 6 and 2 bytes is data, not a line end.
    chunked("line ends inside the data", "6\r\nab\r\ncd\r\n2\r\n\r\n\r\n0\r\n\r\n", "ab\r\ncd\r\n");
    // The explicit length of 13 keeps the three NUL bytes.
    chunked("NUL bytes in the data", QByteArray("3\r\n\0\0\0\r\n0\r\n\r\n", 13), QByteArray(3, '\0'));
    chunked("empty body", "0\r\n\r\n", "");
    // The 17 bytes of a following status line stay unread, and the connection is not kept.
    chunked("bytes past the last chunk", "4\r\nbody\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n", "body", false, 17);
    // When both codings are given, chunked wins, and the connection is not kept.
    row("chunked beats a Content-length that lies, and the connection goes",
        "HTTP/1.1 200 OK\r\nContent-Length: 999999\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n", 200,
        Framing::Chunked, "body", true, false);
    // The field name and the coding name both match in any case.
    row("coding names in other letters", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
        200, Framing::Chunked, "ok", true, true);
    row("chunked beats Content-length, and the connection goes",
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200,
        Framing::Chunked, "ok", true, false);
    // Any other coding, or a coding in an HTTP/1.0 answer, is no file as the server has it.
    const auto refused = [](const char* name, const QByteArray& reply) {
        // Framing Refused with status 200: no body, no kept connection, TransferCodingRefused.
        QTest::newRow(name) << reply << int(Request::Ordinary) << 200 << int(Framing::Refused) << QByteArray() << false
                            << int(HttpError::TransferCodingRefused) << 0 << false << true;
    };
    refused("chunked after another coding",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n\x1f\x8b\r\n0\r\n\r\n");
    refused("another coding last",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\nContent-Length: 2\r\n\r\n2\r\nok\r\n0\r\n\r\n");
    // chunked named twice, across two fields, is refused like any other coding list.
    refused("chunked twice",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
    refused("identity", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nok");
    refused("chunked in an HTTP/1.0 answer",
            "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
    // Every chunk came: a trailer the close cuts off loses nothing.
    row("close before the last blank line", chunkedHead + "4\r\nbody\r\n0\r\n", 200, Framing::Chunked, "body", false,
        false);
    row("close inside a trailer line", chunkedHead + "4\r\nbody\r\n0\r\nX: 1", 200, Framing::Chunked, "body", false,
        false);

    broken("close right after the head", "", "");
    // The data handed out before the break stays handed out, "body" here.
    broken("close inside a size line", "4\r\nbody\r\n1", "body");
    broken("close inside the data", "8\r\nbody", "body");
    broken("close before the data's line end", "4\r\nbody", "body");
    broken("close inside the data's line end", "4\r\nbody\r", "body");
    broken("size that is no number", "g\r\nbody\r\n0\r\n\r\n", "");
    // An empty size line is no size at all.
    broken("no size", "\r\nbody\r\n0\r\n\r\n", "");
    broken("size with a sign", "+4\r\nbody\r\n0\r\n\r\n", "");
    broken("negative size", "-1\r\nx\r\n0\r\n\r\n", "");
    broken("size with 0x", "0x4\r\nbody\r\n0\r\n\r\n", "");
    broken("blank before the size", " 4\r\nbody\r\n0\r\n\r\n", "");
    broken("text after the size", "4 four\r\nbody\r\n0\r\n\r\n", "");
    broken("NUL after the size", QByteArray("4\0\r\nbody\r\n0\r\n\r\n", 15), "");
    broken("size beyond 64 bits", "10000000000000000\r\nx\r\n0\r\n\r\n", "");
    broken("size beyond 62 bits", "4000000000000000\r\nx\r\n0\r\n\r\n", "");
    // In a chunked body a lone CR does not end a size line.
    broken("CR alone ends the size line", "4\rbody\r\n0\r\n\r\n", "");
    // "body" is handed out first, and then an "X" where the line end belongs breaks the body.
    broken("data longer than its size", "4\r\nbodyX\r\n0\r\n\r\n", "body");
    broken("no line end after the data", "4\r\nbody0\r\n\r\n", "body");
    broken("CR alone after the data", "4\r\nbody\r0\r\n\r\n", "body");
    broken("second chunk broken", "2\r\nok\r\nzz\r\nmore\r\n0\r\n\r\n", "ok");
    broken("CR alone inside a trailer line", "0\r\nX: a\rb\r\n\r\n", "");
    // kMaxChunkLine bytes of extension alone make the line too long, and the reply is played whole
    // only.
    broken("size line too long", "4;" + QByteArray(ResponseReader::kMaxChunkLine, 'x') + "\r\nbody\r\n0\r\n\r\n", "",
           false);
    // Each padding line is 1013 bytes, added until the trailer passes kMaxHeaderBlock.
    QByteArray trailers;
    while (trailers.size() <= ResponseReader::kMaxHeaderBlock) {
        trailers += "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
    }
    broken("endless trailer", "2\r\nok\r\n0\r\n" + trailers + "\r\n", "ok", false);
    broken("trailer line too long", "0\r\nX: " + QByteArray(ResponseReader::kMaxChunkLine, 'x') + "\r\n\r\n", "",
           false);
}

void tst_ResponseReader::http11Responses()
{
    // Played whole, cut in two at every offset and one byte at a time.
    QFETCH(QByteArray, reply);
    QFETCH(int, request);
    QFETCH(int, status);
    QFETCH(int, framing);
    QFETCH(QByteArray, body);
    QFETCH(bool, endsBeforeClose);
    QFETCH(int, error);
    QFETCH(int, unread);
    QFETCH(bool, keeps);
    QFETCH(bool, everySplit);

    const QList<QList<QByteArray>> plays = Plays(reply, everySplit);
    for (qsizetype i = 0; i < plays.size(); ++i) {
        // Every play uses the HTTP/1.1 form.
        const Reading reading = Read(Request(request), plays.at(i), Form::Http11);
        const QByteArray play = "play " + QByteArray::number(i);
        QVERIFY2(!reading.stepAfterEnd, play);
        QCOMPARE(reading.error, error);
        QVERIFY2(reading.ended == (error == HttpError::None), play);
        QCOMPARE(reading.status, status);
        QVERIFY2(reading.body == body, play + ": " + reading.body.toHex());
        QVERIFY2(reading.endedBeforeClose == endsBeforeClose, play);
        // Framing and body steps are checked only when a final head with a status came.
        if (error != HttpError::HeaderBlockTooLarge && status != 0) {
            QCOMPARE(int(reading.framing), framing);
            // Only a response with a body gives a body step, the first right after the head.
            QVERIFY2((reading.bodySteps > 0) == (framing != int(Framing::None) && framing != int(Framing::Refused)),
                     play);
        }
        // Bytes past the end that come only after it are the connection's to find.
        QVERIFY2(reading.keeps == keeps || (i > 0 && unread > 0), play);
        // Unread is compared only for the play fed whole, for the same reason as in responses.
        if (i == 0) {
            QCOMPARE(reading.unread, qsizetype(unread));
        }
    }
}

void tst_ResponseReader::bodyBytesMovedPastTheReader_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("request");
    QTest::addColumn<QByteArray>("first");   // fed, then every step taken
    QTest::addColumn<qint64>("wanted");      // BodyBytesWanted() then
    QTest::addColumn<qint64>("move");        // reported as moved past the reader
    QTest::addColumn<qint64>("wantedAfter"); // BodyBytesWanted() after that
    QTest::addColumn<QByteArray>("rest");    // fed after the move
    QTest::addColumn<QByteArray>("pieces");  // every body piece the reader handed out
    QTest::addColumn<qint64>("bodyLength");  // BodyLength() at the end
    QTest::addColumn<bool>("endsBeforeClose");

    const QByteArray length10 = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n";
    // After "ab", 8 of the 10 bytes are still wanted. Moving all 8 ends the response, so "surplus"
    // is never fed. BodyLength counts the moved bytes: 2+8 = 10.
    QTest::newRow("the rest of the announced length")
        << int(Form::Http10) << int(Request::Ordinary) << length10 + "ab" << qint64(8) << qint64(8) << qint64(0)
        << QByteArray("surplus") << QByteArray("ab") << qint64(10) << true;
    // Moving 5 of 8 leaves 3 wanted. "xyz" is handed out and "+" is left over, giving 2+5+3 = 10.
    QTest::newRow("part of it, then the last bytes fed")
        << int(Form::Http10) << int(Request::Ordinary) << length10 + "ab" << qint64(8) << qint64(5) << qint64(3)
        << QByteArray("xyz+") << QByteArray("abxyz") << qint64(10) << true;
    // -1 means no bound before the close, and it stays -1 after a move. The length counts
    // everything: 2+1000+2 = 1004.
    QTest::newRow("until the close") << int(Form::Http10) << int(Request::Ordinary)
                                     << QByteArray("HTTP/1.0 200 OK\r\n\r\nab") << qint64(-1) << qint64(1000)
                                     << qint64(-1) << QByteArray("cd") << QByteArray("abcd") << qint64(1004) << false;
    // Before the head nothing is wanted, so no move is made.
    QTest::newRow("before the head") << int(Form::Http10) << int(Request::Ordinary) << QByteArray("HTTP/1.0 200 OK\r\n")
                                     << qint64(0) << qint64(0) << qint64(0) << QByteArray("\r\nab") << QByteArray("ab")
                                     << qint64(2) << false;
    QTest::newRow("HEAD") << int(Form::Http10) << int(Request::Head) << length10 << qint64(0) << qint64(0) << qint64(0)
                          << QByteArray() << QByteArray() << qint64(0) << true;
    QTest::newRow("granted tunnel") << int(Form::Http10) << int(Request::Connect)
                                    << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << qint64(0) << qint64(0) << qint64(0)
                                    << QByteArray() << QByteArray() << qint64(0) << true;
    // Only a chunk's data may bypass the reader, never the framing around it.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // An 8-byte chunk with "ab" fed leaves 6 wanted. After moving them, only framing and a 3-byte
    // chunk follow: 2+6+3 = 11.
    QTest::newRow("the rest of a chunk") << int(Form::Http11) << int(Request::Ordinary) << chunked + "8\r\nab"
                                         << qint64(6) << qint64(6) << qint64(0)
                                         << QByteArray("\r\n3\r\nxyz\r\n0\r\n\r\n") << QByteArray("abxyz") << qint64(11)
                                         << true;
    // Moving 4 of 6 leaves 2 for "gh": 2+4+2 = 8.
    QTest::newRow("part of a chunk") << int(Form::Http11) << int(Request::Ordinary) << chunked + "8\r\nab" << qint64(6)
                                     << qint64(4) << qint64(2) << QByteArray("gh\r\n0\r\n\r\n") << QByteArray("abgh")
                                     << qint64(8) << true;
    // Between chunks, and inside a size line in the next row, the next chunk's size is not yet
    // known, so nothing is wanted.
    QTest::newRow("between chunks") << int(Form::Http11) << int(Request::Ordinary) << chunked + "2\r\nab\r\n"
                                    << qint64(0) << qint64(0) << qint64(0) << QByteArray("0\r\n\r\n")
                                    << QByteArray("ab") << qint64(2) << true;
    QTest::newRow("inside a size line") << int(Form::Http11) << int(Request::Ordinary) << chunked + "2" << qint64(0)
                                        << qint64(0) << qint64(0) << QByteArray("\r\nab\r\n0\r\n\r\n")
                                        << QByteArray("ab") << qint64(2) << true;
}

void tst_ResponseReader::bodyBytesMovedPastTheReader()
{
    QFETCH(int, form);
    QFETCH(int, request);
    QFETCH(QByteArray, first);
    QFETCH(qint64, wanted);
    QFETCH(qint64, move);
    QFETCH(qint64, wantedAfter);
    QFETCH(QByteArray, rest);
    QFETCH(QByteArray, pieces);
    QFETCH(qint64, bodyLength);
    QFETCH(bool, endsBeforeClose);

    ResponseReader reader{Request(request), Form(form)};
    QByteArray handedOut;
    bool ended = false;
    bool failed = false;
    const auto drain = [&] {
        QByteArray piece;
        // Stops at NeedMore, or after End or Failed has been seen.
        for (Step step = reader.Next(piece); step != Step::NeedMore && !ended && !failed; step = reader.Next(piece)) {
            ended = step == Step::End;
            failed = step == Step::Failed;
            if (step == Step::Body) {
                handedOut += piece;
            }
        }
    };
    reader.Feed(first);
    // Bytes fed but not yet handed out by Next are still inside the reader, so nothing may bypass
    // it yet.
    QCOMPARE(reader.BodyBytesWanted(), qint64(0));
    drain();
    QCOMPARE(reader.BodyBytesWanted(), wanted);
    if (move > 0) {
        // A move is reported only when the row has one.
        reader.BodyMovedDirectly(move);
    }
    QCOMPARE(reader.BodyBytesWanted(), wantedAfter);
    // Once the response has ended, rest is not fed at all.
    if (!ended) {
        reader.Feed(rest);
        // Bytes fed and not yet handed out come first: nothing may bypass them.
        if (!rest.isEmpty()) {
            QCOMPARE(reader.BodyBytesWanted(), qint64(0));
        }
        drain();
    }
    QCOMPARE(ended, endsBeforeClose);
    // Closing and draining once more must end the response without failure, whether or not it
    // ended before.
    reader.Close();
    drain();
    QVERIFY(ended && !failed);
    QCOMPARE(handedOut, pieces);
    QCOMPARE(reader.BodyLength(), bodyLength);
    QCOMPARE(reader.BodyBytesWanted(), qint64(0));
}

void tst_ResponseReader::startForgetsTheLastResponse()
{
    // One reader serves response after response, as the engine's does.
    ResponseReader reader;
    // A 2-byte body followed by 3 bytes past its end.
    reader.Feed("HTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\nnoXYZ");
    QByteArray piece;
    while (reader.Next(piece) != Step::End) {
    }
    QCOMPARE(reader.Unread(), qsizetype(3));

    // Start begins a new response for a HEAD request. Every value read below is back to its state
    // before any response.
    reader.Start(Request::Head);
    QVERIFY(!reader.Headers());
    QCOMPARE(reader.Status(), 0);
    // -1 stands for no announced length.
    QCOMPARE(reader.AnnouncedLength(), qint64(-1));
    QCOMPARE(reader.BodyLength(), qint64(0));
    QCOMPARE(reader.Unread(), qsizetype(0));
    QVERIFY(!reader.AtEnd());
    // The 3 leftover bytes are not carried into the new response: nothing was fed, so NeedMore
    // comes.
    QCOMPARE(reader.Next(piece), Step::NeedMore);
    reader.Feed("HTTP/1.0 200 OK\r\nX: 1\r\n\r\n");
    QCOMPARE(reader.Next(piece), Step::Head);
    QCOMPARE(reader.Headers()->Value("x"), QByteArray("1"));
    // For HEAD the response ends right after its head.
    QCOMPARE(reader.Next(piece), Step::End);
}

// Creates a QCoreApplication with no GUI. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(tst_ResponseReader)
#include "tst_ResponseReader.moc"
