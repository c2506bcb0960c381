// Plays arbitrary response bytes, cut at points the fuzzer chooses, through HTTPSocket's receive
// path (without a network), and checks that the transaction ends exactly once and that the body
// handed out is the part of the bytes after the header block, cut at the announced
// Content-length, if any; the transaction may end before the close only once that body is in. A
// response with a transfer coding ends once, with the body it reported (chunked) or an error.
// Kept alive (HTTP/1.1, where chunked bodies, interim answers and kept connections come in), it
// checks that the transaction ends exactly once with the body it reported piece by piece, and that
// a connection the engine kept carries the next request at once.
#include "CutReply.h"
#include "core/http/HTTPSocket.h"
#include "core/http/HttpParsing.h"
#include "support/FeedingConnection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Seen
{
    int terminals = 0;
    QByteArray progress;
    QByteArray content;
    bool error = false;
};

} // namespace

// The engine runs timers (its inactivity limit), which want an application object in the thread.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    // The mode says how the transaction runs.
    CutReply input;
    if (!input.Read(data, size)) {
        return 0;
    }
    const uint8_t mode = input.mode;
    const QList<qsizetype>& cutAt = input.cuts;
    const QByteArray& reply = input.reply;

    HTTPSocket socket;

    FeedingConnection& peer = FeedingConnection::Into(socket);
    Seen seen;
    QObject::connect(&socket, &HTTPSocket::ReceiveProgress, &socket,
                     [&](int, int, const QByteArray& d) { seen.progress += d; });
    QObject::connect(&socket, &HTTPSocket::PageReceived, &socket,
                     [&](const QString&, int, const InternetHeaders*, const QByteArray& c) {
                         ++seen.terminals;
                         seen.content = c;
                     });
    QObject::connect(&socket, &HTTPSocket::DownloadComplete, &socket,
                     [&](const QString&, int, const InternetHeaders*, const FolderItem& f) {
                         ++seen.terminals;
                         seen.content = f.ReadAll();
                     });
    QObject::connect(&socket, &HTTPSocket::Error, &socket, [&](int) {
        ++seen.terminals;
        seen.error = true;
    });
    const bool head = mode & 1;
    const bool toFile = mode & 2;
    const bool leaveUnread = mode & 4;
    const bool keepAlive = (mode & 8) && !head;
    socket.KeepAlive = keepAlive;
    if (head) {
        socket.GetHeaders(QStringLiteral("h/p"));
    } else if (toFile) {
        socket.Get(QStringLiteral("h/p"), FolderItem(dir.path() + QStringLiteral("/body")));
    } else {
        socket.Get(QStringLiteral("h/p"));
    }
    peer.Establish();

    // The header block ends where the search over what had arrived first finds it.
    HttpParsing::HeaderBlockEnd expected;
    qsizetype from = 0;
    for (const qsizetype at : cutAt) {
        const qsizetype to = qMin(at, reply.size());
        if (to <= from) {
            continue;
        }
        peer.Feed(reply.mid(from, to - from));
        if (!expected.Found()) {
            expected = HttpParsing::FindHeaderBlockEnd(reply.left(to));
        }
        from = to;
    }
    if (leaveUnread) {
        peer.Buffer(reply.mid(from));
    } else if (from < reply.size()) {
        peer.Feed(reply.mid(from));
        if (!expected.Found()) {
            expected = HttpParsing::FindHeaderBlockEnd(reply);
        }
        from = reply.size();
    }
    if (keepAlive) {
        if (seen.terminals > 1) {
            abort();
        }
        if (seen.terminals == 1 && peer.PeerConnected()) {
            // Kept: the next request goes out at once on the same connection, unless bytes came
            // after the answer (then on a new one).
            const bool reusable = peer.ReadyForReuse();
            const qsizetype sent = peer.sent.size();
            const int opened = peer.opened;
            socket.Get(QStringLiteral("h/next"));
            const bool reused = peer.opened == opened && peer.sent.mid(sent).startsWith("GET /next HTTP/1.1\r\n");
            const bool reopened = peer.opened == opened + 1 && peer.sent.size() == sent;
            if (reusable ? !reused : !reopened) {
                abort();
            }
            return 0;
        }
        peer.PeerClose();
        if (seen.terminals != 1 || (!seen.error && seen.content != seen.progress)) {
            abort();
        }
        return 0;
    }
    // Bytes the engine has been told of; a body that is whole among them completes at once.
    const auto announcedLength = [&socket] {
        return socket.PageHeaders() ? HttpParsing::AnnouncedLength(*socket.PageHeaders()) : qint64(-1);
    };
    // A transfer coding frames the body whatever the request's form: chunked alone is decoded,
    // any other fails the transaction.
    const auto coded = [&socket, head] {
        return !head && socket.PageHeaders() && socket.PageHeaders()->NameCount("Transfer-encoding") > 0;
    };
    const qint64 announced = announcedLength();
    const bool wholeBeforeClose = !head && announced >= 0 && expected.Found() &&
                                  expected.headerLength <= HTTPSocket::kMaxHeaderBlock &&
                                  from - expected.headerLength - expected.blankLineLength >= announced;
    if (seen.terminals > 1 || (seen.terminals == 1 && !seen.error && !wholeBeforeClose && !coded()) ||
        (wholeBeforeClose && seen.terminals != 1)) {
        abort();
    }
    if (!expected.Found()) {
        expected = HttpParsing::FindHeaderBlockEnd(reply);
    }
    peer.PeerClose();

    const bool tooLarge = expected.Found() ? expected.headerLength > HTTPSocket::kMaxHeaderBlock
                                           : reply.size() > HTTPSocket::kMaxHeaderBlock;
    if (head) {
        if (seen.terminals != (tooLarge ? 1 : 0) || !seen.progress.isEmpty()) {
            abort();
        }
        return 0;
    }
    if (coded() && !tooLarge) {
        if (seen.terminals != 1 || (!seen.error && seen.content != seen.progress)) {
            abort();
        }
        return 0;
    }
    if (seen.terminals != 1 || seen.error != tooLarge) {
        abort();
    }
    if (tooLarge) {
        return 0;
    }
    QByteArray body = expected.Found() ? reply.mid(expected.headerLength + expected.blankLineLength) : QByteArray();
    if (announcedLength() >= 0) {
        body.truncate(qsizetype(qMin<qint64>(announcedLength(), body.size())));
    }
    if (seen.content != body || seen.progress != body) {
        abort();
    }
    return 0;
}
