// Plays arbitrary response bytes through ResponseReader, fed in pieces the fuzzer chooses, with
// some body bytes moved past the reader as a connection moving them into a file would, and checks
// what it reads against the same bytes taken apart directly: the head where the blank line is first
// found in what had been fed (after any interim 1xx heads, asked with HTTP/1.1), the body after it
// (cut at a valid Content-length, or decoded from chunks by ChunkedReference), no body for HEAD, a
// 2xx answer to CONNECT, or an HTTP/1.1 204 or 304, the end exactly where the framing puts it,
// whether the connection may be kept, and every byte fed accounted for.
#include "ChunkedReference.h"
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
using Request = ResponseReader::Request;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The mode: the request (low two bits), whether body bytes bypass the reader (bit 2), and the
    // HTTP/1.1 form (bit 3).
    CutReply input;
    if (!input.Read(data, size)) {
        return 0;
    }
    const auto request = Request((input.mode & 3) % 3);
    const bool moveDirectly = input.mode & 4;
    const bool http11 = input.mode & 8;
    const QByteArray& reply = input.reply;
    QList<qsizetype> cutAt = input.cuts;
    cutAt.append(reply.size());

    ResponseReader reader(request, http11 ? ResponseReader::Form::Http11 : ResponseReader::Form::Http10);
    int heads = 0;
    bool ended = false;
    bool failed = false;
    bool closed = false;
    QByteArray body;      // the pieces and the moved bytes, in order
    qsizetype fed = 0;    // bytes given to Feed
    qsizetype moved = 0;  // bytes moved past the reader
    qsizetype passed = 0; // bytes of the reply fed or moved so far
    // Where the head being sought starts (after the interim heads skipped), and what was found.
    qsizetype headStart = 0;
    qsizetype interimBytes = 0;
    HttpParsing::HeaderBlockEnd head;
    bool tooLarge = false;
    Framing framing = Framing::None;
    bool mayKeep = false;

    // Takes every step the bytes so far allow; false once the response is over.
    const auto drain = [&] {
        for (;;) {
            while (heads == 0 && !tooLarge) {
                // The blank line is sought in everything fed so far (looked at in place: the fuzzer
                // runs faster the fewer allocations it makes).
                const QByteArray seeking = QByteArray::fromRawData(reply.constData() + headStart, fed - headStart);
                head = HttpParsing::FindHeaderBlockEnd(seeking);
                tooLarge = interimBytes + (head.Found() ? head.headerLength : seeking.size()) >
                           ResponseReader::kMaxHeaderBlock;
                const int status =
                    head.Found() ? HttpParsing::ParseStatusCode(reply.mid(headStart, head.headerLength)) : 0;
                if (!head.Found() || tooLarge || !http11 || status < 100 || status > 199 || status == 101) {
                    break;
                }
                // An interim answer, skipped.
                interimBytes += head.headerLength + head.blankLineLength;
                headStart += head.headerLength + head.blankLineLength;
            }
            QByteArray piece;
            switch (reader.Next(piece)) {
            case Step::NeedMore:
                Check(!closed && !tooLarge && !reader.AtEnd());
                return true;
            case Step::Head: {
                Check(++heads == 1 && head.Found() && !tooLarge);
                const QByteArray text = reply.mid(headStart, head.headerLength);
                const InternetHeaders* headers = reader.Headers();
                Check(headers && headers->Source() == text);
                const int status = reader.Status();
                Check(status == HttpParsing::ParseStatusCode(text));
                const bool answer11 = HttpParsing::IsHttp11OrLater(text);
                const bool coded = headers->NameCount("Transfer-encoding") > 0;
                const bool bodyless = request == Request::Head ||
                                      (request == Request::Connect && status >= 200 && status < 300) ||
                                      (http11 && (status == 204 || status == 304));
                const qint64 announced =
                    http11 ? HttpParsing::StrictContentLength(*headers) : HttpParsing::ContentLength(*headers);
                if (bodyless) {
                    framing = Framing::None;
                } else if (http11 && status == 101) {
                    framing = Framing::Close;
                } else if (coded) {
                    framing =
                        answer11 && HttpParsing::IsChunkedAlone(headers->CommaSeparatedValues("Transfer-encoding"))
                            ? Framing::Chunked
                            : Framing::Refused;
                } else {
                    framing = announced >= 0 ? Framing::ContentLength : Framing::Close;
                }
                Check(reader.BodyFraming() == framing);
                Check(reader.AnnouncedLength() == (coded && !bodyless && status != 101 ? -1 : announced));
                mayKeep = http11 && answer11 && request != Request::Connect && framing != Framing::Close &&
                          !HttpParsing::HasToken(headers->CommaSeparatedValues("Connection"), "close") &&
                          !(coded && framing == Framing::Chunked && headers->NameCount("Content-length") > 0);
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
                Check(
                    (tooLarge && reader.ErrorCode() == HttpError::HeaderBlockTooLarge) ||
                    (!tooLarge && framing == Framing::Chunked && reader.ErrorCode() == HttpError::ChunkedBodyBroken) ||
                    (!tooLarge && framing == Framing::Refused &&
                     reader.ErrorCode() == HttpError::TransferCodingRefused));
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
    Check(reader.Started() == (passed > 0));
    const qsizetype headEnd = headStart + (heads == 1 ? head.headerLength + head.blankLineLength : 0);
    if (framing == Framing::Chunked) {
        // The same body decoded from all its bytes at once, whatever the cuts and moves.
        const ChunkedReference reference = ChunkedReference::Decode(QByteArrayView(reply).sliced(headEnd));
        Check(body == reference.data && reader.BodyLength() == body.size());
        Check(failed == (reference.outcome == ChunkedReference::Outcome::Broken));
        Check(endedBeforeClose == (reference.outcome == ChunkedReference::Outcome::Complete));
        if (endedBeforeClose) {
            Check(passed == headEnd + reference.end + reader.Unread());
        }
        Check(reader.KeepsConnection() == (mayKeep && endedBeforeClose && reader.Unread() == 0));
        return 0;
    }
    // A coding the reader does not take fails right after the head, before any byte of the body.
    Check(framing != Framing::Refused || (failed && body.isEmpty()));
    if (failed) {
        Check(!reader.KeepsConnection());
        return 0;
    }

    QByteArray expected;
    if (heads == 0) {
        Check(!endedBeforeClose);
    } else if (framing == Framing::None) {
        Check(endedBeforeClose);
    } else if (framing == Framing::Close) {
        Check(!endedBeforeClose);
        expected = reply.mid(headEnd);
    } else {
        // A body that is whole ends without waiting for the close, the bytes past it unread.
        Check(endedBeforeClose == (passed - headEnd >= reader.AnnouncedLength()));
        expected = reply.mid(headEnd, qsizetype(qMin<qint64>(reader.AnnouncedLength(), reply.size())));
    }
    Check(body == expected && reader.BodyLength() == body.size());
    // Every byte fed is a head, a body piece, or left unread.
    Check(fed == headEnd + (body.size() - moved) + reader.Unread());
    Check(reader.KeepsConnection() == (heads == 1 && mayKeep && endedBeforeClose && reader.Unread() == 0));
    return 0;
}
