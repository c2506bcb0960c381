// Plays arbitrary response bytes through ResponseReader, fed in pieces the fuzzer chooses, with
// some body bytes moved past the reader as a connection moving them into a file would, and checks
// what it reads against the same bytes taken apart directly: the head where the blank line is first
// found in what had been fed, the body after it (cut at a valid Content-length), no body for HEAD
// or a 2xx answer to CONNECT, the end exactly where the framing puts it, and every byte fed
// accounted for.
#include "CutReply.h"
#include "core/base/ErrorCodes.h"
#include "core/http/HttpParsing.h"
#include "core/http/ResponseReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition) {
        abort();
    }
}

using Step = ResponseReader::Step;
using Framing = ResponseReader::Framing;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The mode: the request (low two bits) and whether body bytes bypass the reader (bit 2).
    CutReply input;
    if (!input.Read(data, size)) {
        return 0;
    }
    const auto request = ResponseReader::Request((input.mode & 3) % 3);
    const bool moveDirectly = input.mode & 4;
    const QByteArray& reply = input.reply;
    QList<qsizetype> cutAt = input.cuts;
    cutAt.append(reply.size());

    ResponseReader reader(request);
    int heads = 0;
    bool ended = false;
    bool failed = false;
    bool closed = false;
    QByteArray body;      // the pieces and the moved bytes, in order
    qsizetype fed = 0;    // bytes given to Feed
    qsizetype moved = 0;  // bytes moved past the reader
    qsizetype passed = 0; // bytes of the reply fed or moved so far
    HttpParsing::HeaderBlockEnd head;
    bool tooLarge = false;

    // Takes every step the bytes so far allow; false once the response is over.
    const auto drain = [&] {
        for (;;) {
            if (heads == 0 && !tooLarge) {
                // The blank line is sought in everything fed so far (looked at in place: the fuzzer
                // runs faster the fewer allocations it makes).
                head = HttpParsing::FindHeaderBlockEnd(QByteArray::fromRawData(reply.constData(), fed));
                tooLarge = head.Found() ? head.headerLength > ResponseReader::kMaxHeaderBlock
                                        : fed > ResponseReader::kMaxHeaderBlock;
            }
            QByteArray piece;
            switch (reader.Next(piece)) {
            case Step::NeedMore:
                Check(!closed && !tooLarge && !reader.AtEnd());
                return true;
            case Step::Head: {
                Check(++heads == 1 && head.Found() && !tooLarge);
                const QByteArray text = reply.left(head.headerLength);
                Check(reader.Headers() && reader.Headers()->Source() == text);
                Check(reader.Status() == HttpParsing::ParseStatusCode(text));
                Check(reader.AnnouncedLength() == HttpParsing::ContentLength(*reader.Headers()));
                const int status = reader.Status();
                const bool bodyless = request == ResponseReader::Request::Head ||
                                      (request == ResponseReader::Request::Connect && status >= 200 && status < 300);
                const Framing framing = bodyless                        ? Framing::None
                                        : reader.AnnouncedLength() >= 0 ? Framing::ContentLength
                                                                        : Framing::Close;
                Check(reader.BodyFraming() == framing);
                break;
            }
            case Step::Body:
                Check(heads == 1);
                body += piece;
                break;
            case Step::End:
                Check(!tooLarge);
                ended = true;
                return false;
            case Step::Failed:
                Check(tooLarge && reader.ErrorCode() == HttpError::HeaderBlockTooLarge);
                failed = true;
                return false;
            }
        }
    };

    bool going = true;
    for (qsizetype i = 0; i < cutAt.size() && going; ++i) {
        const qsizetype to = qMin(cutAt.at(i), reply.size());
        if (to <= passed) {
            continue;
        }
        // Before the piece is fed, the connection may move part of it past the reader.
        const qint64 wanted = reader.BodyBytesWanted();
        if (moveDirectly && wanted != 0) {
            const qsizetype count = qsizetype(wanted < 0 ? (to - passed + 1) / 2 : qMin<qint64>(wanted, to - passed));
            body += reply.mid(passed, count);
            reader.BodyMovedDirectly(count);
            moved += count;
            passed += count;
        }
        reader.Feed(reply.mid(passed, to - passed));
        fed += to - passed;
        passed = to;
        going = drain();
    }
    const bool endedBeforeClose = ended;
    if (going) {
        reader.Close();
        closed = true;
        Check(!drain());
    }
    // The end repeats; the reader wants no more.
    QByteArray piece;
    Check(reader.Next(piece) == (failed ? Step::Failed : Step::End) && failed != ended);
    Check(reader.BodyBytesWanted() == 0);
    if (failed) {
        return 0;
    }

    const qsizetype headBytes = heads == 1 ? head.headerLength + head.blankLineLength : 0;
    QByteArray expected;
    if (heads == 0) {
        Check(!endedBeforeClose);
    } else if (reader.BodyFraming() == Framing::None) {
        Check(endedBeforeClose);
    } else if (reader.BodyFraming() == Framing::Close) {
        Check(!endedBeforeClose);
        expected = reply.mid(headBytes);
    } else {
        // A body that is whole ends without waiting for the close, the bytes past it unread.
        Check(endedBeforeClose == (passed - headBytes >= reader.AnnouncedLength()));
        expected = reply.mid(headBytes, qsizetype(qMin<qint64>(reader.AnnouncedLength(), reply.size())));
    }
    Check(body == expected && reader.BodyLength() == body.size());
    // Every byte fed is the head, a body piece, or left unread.
    Check(fed == headBytes + (body.size() - moved) + reader.Unread());
    return 0;
}
