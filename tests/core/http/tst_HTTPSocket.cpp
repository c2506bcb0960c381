/*
 * Drives HTTPSocket through whole transactions and checks the bytes it sends and the signals it
 * raises. Some tests use real local servers: a ScriptedHttpServer that replays scripted pieces,
 * TLS servers with test certificates, and tunnelling proxies. Others install a FeedingConnection,
 * which lets a test feed, buffer or close bytes synchronously and see what was sent. Events
 * records each owner-visible signal in arrival order, and TransactionEnds merges the three
 * terminal signals into one, so a QSignalSpy can wait for the end of any transaction. The covered
 * areas are request lines, reply parsing at every cut, authentication retries, synchronous calls,
 * time-outs, hostile replies, re-entry, HTTPS with CONNECT tunnels, and reuse of kept-alive
 * connections.
 */
#include "core/http/HTTPSocket.h"
#include "core/net/TcpSocket.h"
#include "support/FeedingConnection.h"
#include "support/FreePort.h"
#include "support/LocalServers.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestFolders.h"
#include "support/TunnelProxy.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <limits>

namespace {

// Announces no length, so this reply ends only when the server closes, and its body is "ok".
const QByteArray kOk = "HTTP/1.0 200 OK\r\n\r\nok";

// What an HTTPSocket tells its owner, in order.
struct Events
{
    // One entry per signal. Terminal entries carry the status or error code, so `log.last()` names
    // how a transaction ended.
    QStringList log;
    // Counts DownloadComplete, PageReceived and Error together. Tests expect one per transaction,
    // so a second end for the same transaction shows up as an extra count.
    int terminals = 0;
    int connected = 0;
    int headersReceived = 0;
    // Starts at -1, which no event reports, so a check can tell "no terminal event" from the
    // status 0 the engine gives when no status line was parsed.
    int status = -1;
    int errorCode = 0;
    QString url;
    QByteArray content;
    // Concatenates the data of every ReceiveProgress. Tests compare it with the final content to
    // prove each body byte was announced, or, with moved bytes, to show which bytes were not.
    QByteArray progressData;
    int lastReceived = -1;
    int lastTotal = -1;
    FolderItem file;
    // Whether the last event that carries headers passed a non-null pointer. An empty collection
    // still counts as given.
    bool headersGiven = false;
    QByteArray headersSource;

    // Connects with the socket as the context object, so each lambda runs on the socket's thread
    // and is dropped when the socket is destroyed. Each handler updates the counters before
    // logging, and a test can check both right after the call that raised the event.
    void Attach(HTTPSocket& socket)
    {
        QObject::connect(&socket, &HTTPSocket::Connected, &socket, [this] {
            ++connected;
            log << QStringLiteral("Connected");
        });
        QObject::connect(&socket, &HTTPSocket::HeadersReceived, &socket,
                         [this](const InternetHeaders* headers, int httpStatus) {
                             ++headersReceived;
                             log << QStringLiteral("HeadersReceived %1").arg(httpStatus);
                             // Copies what the test needs at once, so no later check depends on
                             // the pointer still being valid.
                             Keep(headers);
                         });
        QObject::connect(&socket, &HTTPSocket::ReceiveProgress, &socket,
                         [this](int received, int total, const QByteArray& data) {
                             log << QStringLiteral("ReceiveProgress");
                             // Appended rather than replaced, so `progressData` ends up holding
                             // the whole announced body across many progress events.
                             progressData += data;
                             lastReceived = received;
                             lastTotal = total;
                         });
        QObject::connect(&socket, &HTTPSocket::DownloadComplete, &socket,
                         [this](const QString& u, int httpStatus, const InternetHeaders* headers, const FolderItem& f) {
                             ++terminals;
                             log << QStringLiteral("DownloadComplete %1").arg(httpStatus);
                             url = u;
                             status = httpStatus;
                             file = f;
                             Keep(headers);
                             // The file is closed before the event: its bytes are all there.
                             content = f.ReadAll();
                         });
        QObject::connect(&socket, &HTTPSocket::PageReceived, &socket,
                         [this](const QString& u, int httpStatus, const InternetHeaders* headers, const QByteArray& c) {
                             ++terminals;
                             log << QStringLiteral("PageReceived %1").arg(httpStatus);
                             url = u;
                             status = httpStatus;
                             content = c;
                             Keep(headers);
                         });
        QObject::connect(&socket, &HTTPSocket::Error, &socket, [this](int code) {
            ++terminals;
            log << QStringLiteral("Error %1").arg(code);
            errorCode = code;
        });
    }

    void Keep(const InternetHeaders* headers)
    {
        // A null pointer leaves `headersSource` empty, and a non-null but empty collection gives
        // an empty `Source()` too. Only `headersGiven` tells the two apart.
        headersGiven = headers != nullptr;
        headersSource = headers ? headers->Source() : QByteArray();
    }

    // Assignment keeps the object's address, so the lambdas connected in Attach, which capture
    // `this`, keep updating the same object after a reset between plays.
    void Clear() { *this = Events(); }
};

// One signal for every terminal event of a socket, so a test can wait for the end of a
// transaction with QSignalSpy::wait, which returns as soon as it comes.
class TransactionEnds : public QObject
{
    Q_OBJECT
public:
    // Ended takes no arguments, so each terminal signal, whatever it carries, can be connected to
    // it, and Qt drops the extra arguments.
    explicit TransactionEnds(HTTPSocket& socket)
    {
        connect(&socket, &HTTPSocket::DownloadComplete, this, &TransactionEnds::Ended);
        connect(&socket, &HTTPSocket::PageReceived, this, &TransactionEnds::Ended);
        connect(&socket, &HTTPSocket::Error, this, &TransactionEnds::Ended);
    }

Q_SIGNALS:
    void Ended();
};

} // namespace

class tst_HTTPSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestBytes_data();
    void requestBytes();
    void postThenGetThenPost();
    void replies_data();
    void replies();
    void fedInEverySplit_data();
    void fedInEverySplit();
    void authentication_data();
    void authentication();
    void authenticationSynchronous();
    void getHeaders();
    void folderAsDownloadFile();
    void getIntoACallersSink();
    void movesIntoTheFileOnceItsFirstLineIsWhole();
    void synchronousCalls();
    void synchronousTimeout();
    void connectThatHangs();
    void inactivityMeansNoByteForTheWholeLimit();
    void throughTheSOAPInterface();
    void pageHeaders();
    void connectionRefused();
    void hostileReplies_data();
    void hostileReplies();
    void disconnectMidTransfer();
    void newCallFromCompletionHandler();
    void bytesLeftByReentryAreProcessed();
    void closeWhileReceiveStepRuns();
    void writeFailureIsAnError();
    void countersBeyondTwoGiB();
    void httpsRequestBytes_data();
    void httpsRequestBytes();
    void httpsInEverySplit_data();
    void httpsInEverySplit();
    void httpsCertificateFailures_data();
    void httpsCertificateFailures();
    void httpsSynchronous();
    void httpsPicksTheConnection_data();
    void httpsPicksTheConnection();
    void tunnelAnswersInEverySplit_data();
    void tunnelAnswersInEverySplit();
    void tunnelHandshakeFails();
    void tunnelThroughScriptedProxy_data();
    void tunnelThroughScriptedProxy();
    void tunnelThroughTinyproxy_data();
    void tunnelThroughTinyproxy();
    void keptConnection_data();
    void keptConnection();
    void serverLetsTheKeptConnectionGo_data();
    void serverLetsTheKeptConnectionGo();
    void keptOnlyForTheSameWay_data();
    void keptOnlyForTheSameWay();
    void authenticationOnAKeptConnection();
    void inactivityOnAKeptConnection();
    void movesOnlyTheBodyOnAKeptConnection();
    void strayAnswers_data();
    void strayAnswers();
    void keptConnectionOverTheNetwork_data();
    void keptConnectionOverTheNetwork();
};

// Each row names a URL, an optional proxy and a comma-separated list of setup steps, and gives the
// exact bytes the scripted server must receive. "%P" in a URL or in the expected bytes stands for
// the server's port, and is filled in once the server is listening.
void tst_HTTPSocket::requestBytes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("proxyPort"); // -1: the test server's port
    QTest::addColumn<bool>("defaultPortIsServer");
    // Steps are applied in order: keepalive, referer, proxyauth, clear, post, postempty,
    // postnotype, formnone, form, head. Their order decides where set headers land in the request.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray accept = "Accept: */*\r\nAccept-Language: en\r\n";
    const QByteArray referer = "Referer: http://r.example/\r\n";
    // Host comes after the owner's headers in each row, with the authority exactly as the URL
    // wrote it.
    const QByteArray host = "Host: 127.0.0.1:%P\r\n";
    const QString direct = QStringLiteral("http://127.0.0.1:%P/p");

    // Direct requests name only the path and query in the request line. The default Accept lines
    // come first, then the headers set by the owner, then Host.
    QTest::newRow("direct GET") << QStringLiteral("http://127.0.0.1:%P/d/f.puz?x=1") << QString() << 0 << false
                                << QStringLiteral("referer")
                                << "GET /d/f.puz?x=1 HTTP/1.0\r\n" + accept + referer + host + "\r\n";
    // Through a proxy the request line carries the whole URL. The headers follow in the order they
    // were set, so Proxy-Authorization comes before Referer here.
    QTest::newRow("proxy GET") << QStringLiteral("http://h.example:8080/d/f.puz?x=1") << QStringLiteral("127.0.0.1")
                               << -1 << false << QStringLiteral("proxyauth,referer")
                               << "GET http://h.example:8080/d/f.puz?x=1 HTTP/1.0\r\n" + accept +
                                      "Proxy-Authorization: Basic dTpw\r\n" + referer + "Host: h.example:8080\r\n\r\n";
    // The proxy is named with port 0, so the socket falls back to DefaultPort, which the test
    // points at the scripted server. Host shows no port because the URL gave none.
    QTest::newRow("proxy port 0 means the default port")
        << QStringLiteral("http://h.example/f") << QStringLiteral("127.0.0.1") << 0 << true << QString()
        << "GET http://h.example/f HTTP/1.0\r\n" + accept + "Host: h.example\r\n\r\n";
    // Without "://" the host and port are still found, and "/x" is taken as the path.
    QTest::newRow("URL without ://") << QStringLiteral("127.0.0.1:%P/x") << QString() << 0 << false << QString()
                                     << "GET /x HTTP/1.0\r\n" + accept + host + "\r\n";
    QTest::newRow("URL without path") << QStringLiteral("http://127.0.0.1:%P") << QString() << 0 << false << QString()
                                      << "GET / HTTP/1.0\r\n" + accept + host + "\r\n";
    // The connection goes to DefaultPort, yet Host repeats ":0" as written, so the Host line is
    // not rebuilt from the port used.
    QTest::newRow("port 0 means the default port")
        << QStringLiteral("http://127.0.0.1:0/p") << QString() << 0 << true << QString()
        << "GET /p HTTP/1.0\r\n" + accept + "Host: 127.0.0.1:0\r\n\r\n";
    QTest::newRow("non-numeric port means the default port")
        << QStringLiteral("http://127.0.0.1:x8/p") << QString() << 0 << true << QString()
        << "GET /p HTTP/1.0\r\n" + accept + "Host: 127.0.0.1:x8\r\n\r\n";
    QTest::newRow("no port") << QStringLiteral("http://127.0.0.1/p") << QString() << 0 << true << QString()
                             << "GET /p HTTP/1.0\r\n" + accept + "Host: 127.0.0.1\r\n\r\n";
    // An ftp scheme is treated like http: the request goes to the same host and port, with the
    // same line.
    QTest::newRow("scheme plays no part") << QStringLiteral("ftp://127.0.0.1:%P/p") << QString() << 0 << false
                                          << QString() << "GET /p HTTP/1.0\r\n" + accept + host + "\r\n";
    // Only the blank is escaped. "%41" is not decoded, and the query and fragment go out
    // unchanged.
    QTest::newRow("path sent as it stands, a blank escaped")
        << QStringLiteral("http://127.0.0.1:%P/a b/%41?q=1#f") << QString() << 0 << false << QString()
        << "GET /a%20b/%41?q=1#f HTTP/1.0\r\n" + accept + host + "\r\n";
    // "a=1&b=2" is 7 bytes, hence the length of 7. Content-type and Content-length follow Host,
    // then the body follows the blank line.
    QTest::newRow("POST with content") << direct << QString() << 0 << false << QStringLiteral("post")
                                       << "POST /p HTTP/1.0\r\n" + accept + host +
                                              "Content-type: application/x-www-form-urlencoded\r\n"
                                              "Content-length: 7\r\n\r\na=1&b=2";
    QTest::newRow("POST with empty content")
        << direct << QString() << 0 << false << QStringLiteral("postempty")
        << "POST /p HTTP/1.0\r\n" + accept + host + "Content-type: text/plain\r\nContent-length: 0\r\n\r\n";
    // An empty content type still sends the Content-type line, with nothing after the colon.
    QTest::newRow("POST with empty type")
        << direct << QString() << 0 << false << QStringLiteral("postnotype")
        << "POST /p HTTP/1.0\r\n" + accept + host + "Content-type: \r\nContent-length: 3\r\n\r\nxyz";
    // SetFormData with no form clears both the body and the type that SetPostContent set before,
    // so the POST carries an empty type and a length of 0.
    QTest::newRow("no form empties body and type")
        << direct << QString() << 0 << false << QStringLiteral("formnone")
        << "POST /p HTTP/1.0\r\n" + accept + host + "Content-type: \r\nContent-length: 0\r\n\r\n";
    // "name=J+Doe&id=7" is 4+1+5+1+2+1+1 = 15 bytes, the length given.
    QTest::newRow("form") << direct << QString() << 0 << false << QStringLiteral("form")
                          << "POST /p HTTP/1.0\r\n" + accept + host +
                                 "Content-type: application/x-www-form-urlencoded\r\n"
                                 "Content-length: 15\r\n\r\nname=J+Doe&id=7";
    // ClearRequestHeaders removes the default Accept lines too, but Host is still added.
    QTest::newRow("ClearRequestHeaders") << direct << QString() << 0 << false << QStringLiteral("clear")
                                         << "GET /p HTTP/1.0\r\n" + host + "\r\n";
    // A header set after the clear is kept, so the step order matters here.
    QTest::newRow("ClearRequestHeaders, then a referer")
        << direct << QString() << 0 << false << QStringLiteral("clear,referer")
        << "GET /p HTTP/1.0\r\n" + referer + host + "\r\n";
    QTest::newRow("HEAD") << direct << QString() << 0 << false << QStringLiteral("head")
                          << "HEAD /p HTTP/1.0\r\n" + accept + host + "\r\n";
    // Kept alive, a GET says HTTP/1.1 and nothing else changes; POST and HEAD stay HTTP/1.0.
    QTest::newRow("kept-alive GET") << QStringLiteral("http://127.0.0.1:%P/d/f.puz?x=1") << QString() << 0 << false
                                    << QStringLiteral("keepalive,referer")
                                    << "GET /d/f.puz?x=1 HTTP/1.1\r\n" + accept + referer + host + "\r\n";
    QTest::newRow("kept-alive GET through a proxy")
        << QStringLiteral("http://h.example:8080/d/f.puz?x=1") << QStringLiteral("127.0.0.1") << -1 << false
        << QStringLiteral("keepalive,proxyauth,referer")
        << "GET http://h.example:8080/d/f.puz?x=1 HTTP/1.1\r\n" + accept + "Proxy-Authorization: Basic dTpw\r\n" +
               referer + "Host: h.example:8080\r\n\r\n";
    QTest::newRow("kept-alive POST") << direct << QString() << 0 << false << QStringLiteral("keepalive,post")
                                     << "POST /p HTTP/1.0\r\n" + accept + host +
                                            "Content-type: application/x-www-form-urlencoded\r\n"
                                            "Content-length: 7\r\n\r\na=1&b=2";
    QTest::newRow("kept-alive HEAD") << direct << QString() << 0 << false << QStringLiteral("keepalive,head")
                                     << "HEAD /p HTTP/1.0\r\n" + accept + host + "\r\n";
}

// Fills in "%P", applies the setup steps to a fresh socket, picks HEAD, POST or GET, and compares
// the first request the server recorded with the expected bytes. Rows that name a proxy use the
// scripted server as the proxy, so each row needs one connection only.
void tst_HTTPSocket::requestBytes()
{
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    QFETCH(int, proxyPort);
    QFETCH(bool, defaultPortIsServer);
    QFETCH(QString, setup);
    QFETCH(QByteArray, expected);

    ScriptedHttpServer server;
    server.AddReply(kOk);
    const QString port = QString::number(server.Port());
    // The URL is rewritten before it is used, so the `events.url` check further down compares with
    // the URL actually requested.
    url.replace(QStringLiteral("%P"), port);
    expected.replace("%P", port.toUtf8());

    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    socket.HTTPProxyAddress = proxy;
    // A negative `proxyPort` points the proxy at the scripted server. Other values are set as
    // given, 0 included.
    socket.HTTPProxyPort = proxyPort < 0 ? server.Port() : proxyPort;
    if (defaultPortIsServer) {
        socket.DefaultPort = server.Port();
    }
    // SkipEmptyParts turns an empty setup into no steps, rather than one empty step that matches
    // nothing.
    const QStringList steps = setup.split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool post = false;
    for (const QString& step : steps) {
        if (step == QLatin1String("keepalive")) {
            socket.KeepAlive = true;
        } else if (step == QLatin1String("referer")) {
            socket.SetRequestHeader("Referer", "http://r.example/");
        } else if (step == QLatin1String("proxyauth")) {
            socket.SetRequestHeader("Proxy-Authorization", "Basic dTpw");
        } else if (step == QLatin1String("clear")) {
            socket.ClearRequestHeaders();
        } else if (step == QLatin1String("post")) {
            socket.SetPostContent("a=1&b=2", "application/x-www-form-urlencoded");
            post = true;
        } else if (step == QLatin1String("postempty")) {
            socket.SetPostContent(QByteArray(), "text/plain");
            post = true;
        } else if (step == QLatin1String("postnotype")) {
            socket.SetPostContent("xyz", QByteArray());
            post = true;
        } else if (step == QLatin1String("formnone")) {
            // Content is set first so that the row can show SetFormData(std::nullopt) clearing it.
            socket.SetPostContent("old", "text/old");
            socket.SetFormData(std::nullopt);
            post = true;
        } else if (step == QLatin1String("form")) {
            socket.SetFormData(FormData{{"name", "J Doe"}, {"id", "7"}});
            post = true;
        }
    }
    // HEAD is checked outside the loop and wins over any post step, as the "keepalive,head" row
    // needs.
    if (steps.contains(QLatin1String("head"))) {
        socket.GetHeaders(url);
    } else if (post) {
        socket.Post(url);
    } else {
        socket.Get(url);
    }
    // The request arrives on the server's side asynchronously. `value(0)` gives an empty array
    // until it is recorded, so QTRY_COMPARE keeps polling.
    QTRY_COMPARE(server.Requests().value(0), expected);
    // A HEAD transaction ends with HeadersReceived and raises no terminal event (see getHeaders),
    // so only the other rows wait for one.
    if (!steps.contains(QLatin1String("head"))) {
        QTRY_COMPARE(events.terminals, 1);
        QCOMPARE(events.log.last(), QStringLiteral("PageReceived 200"));
        QCOMPARE(events.content, QByteArray("ok"));
        QCOMPARE(events.url, url);
    }
    QCOMPARE(server.Connections(), 1);
}

// Post content is kept across Post calls: the second request is byte for byte the first. A Get
// sends none of it, and a Post after the Get goes out with an empty type and a length of 0, so the
// Get cleared the content.
void tst_HTTPSocket::postThenGetThenPost()
{
    ScriptedHttpServer server;
    server.AddReply(kOk);
    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    const QString url = server.Url(QStringLiteral("/p"));

    socket.SetPostContent("body", "text/plain");
    socket.Post(url);
    QTRY_COMPARE(events.terminals, 1);
    socket.Post(url);
    QTRY_COMPARE(events.terminals, 2);
    socket.Get(url);
    QTRY_COMPARE(events.terminals, 3);
    socket.Post(url);
    QTRY_COMPARE(events.terminals, 4);

    const QList<QByteArray> requests = server.Requests();
    QCOMPARE(requests.size(), 4);
    QVERIFY(requests.at(0).endsWith("Content-type: text/plain\r\nContent-length: 4\r\n\r\nbody"));
    QCOMPARE(requests.at(1), requests.at(0));
    QVERIFY(requests.at(2).startsWith("GET /p HTTP/1.0\r\n"));
    QVERIFY(!requests.at(2).contains("Content-"));
    QVERIFY(requests.at(2).endsWith("\r\n\r\n"));
    QVERIFY(requests.at(3).endsWith("Content-type: \r\nContent-length: 0\r\n\r\n"));
}

// Each reply is played whole, cut in two at every offset, and one byte at a time by a real local
// server, and the test checks the status and the body that reach memory and a file.
void tst_HTTPSocket::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("otherBody"); // when the split decides where the header block ends
    // The reply announces its length: the response ends after the CR LF CR LF and `body`.
    QTest::addColumn<bool>("endsAtLength");

    // The header block ends at LF LF. The body keeps its own LF, since line ends inside the body
    // are not touched.
    QTest::newRow("LF alone") << QByteArray("HTTP/1.0 200 OK\nA: 1\n\nbody\nline") << 200 << QByteArray("body\nline")
                              << QByteArray() << false;
    QTest::newRow("CR LF, body in the same read") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                                  << 200 << QByteArray("hello") << QByteArray() << true;
    // The result depends on the cut. Read in one go, the block ends at the CR LF CR LF inside the
    // body and the body is "y". Cut before that point, the block ends at LF LF and the body is the
    // whole "x\r\n\r\ny".
    QTest::newRow("CR LF CR LF in the body of an LF block") << QByteArray("HTTP/1.0 200 OK\nA: 1\n\nx\r\n\r\ny") << 200
                                                            << QByteArray("y") << QByteArray("x\r\n\r\ny") << false;
    QTest::newRow("404 page") << QByteArray("HTTP/1.1 404 Not Found\r\nServer: s\r\n\r\n<html>f.puz</html>") << 404
                              << QByteArray("<html>f.puz</html>") << QByteArray() << false;
    // A redirect ends the transaction with its own status and empty body; the Location header is
    // not followed.
    QTest::newRow("302 is not followed") << QByteArray(
                                                "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\n\r\n")
                                         << 302 << QByteArray() << QByteArray() << false;
    // A close before any byte is reported as a completed transaction with status 0, not as an
    // error.
    QTest::newRow("close without a byte") << QByteArray() << 0 << QByteArray() << QByteArray() << false;
    // Only the announced 3 bytes are kept, and the surplus "def" is dropped.
    QTest::newRow("body longer than Content-length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef")
                                                     << 200 << QByteArray("abc") << QByteArray() << true;
    QTest::newRow("Content-length 0 with a body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc") << 200 << QByteArray() << QByteArray() << true;
    // "3x" is not taken as a length, so the body runs to the close and all six bytes arrive.
    QTest::newRow("Content-length that is no number")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 3x\r\n\r\nabcdef") << 200 << QByteArray("abcdef")
        << QByteArray() << false;
}

// Plays every cut of the reply through one socket and one server, in turn. The first play is also
// fetched into memory, and each play is then fetched into a file. The test checks the event order,
// the status, the file and that each play used exactly one connection.
void tst_HTTPSocket::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, otherBody);

    TestFolders folders;
    ScriptedHttpServer server;
    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    TransactionEnds ends(socket);
    QSignalSpy ended(&ends, &TransactionEnds::Ended);
    // `count()` is checked first because the terminal event may already have come. `wait` only
    // returns on a new emission, and would otherwise block for the full 10 s.
    const auto waitForEnd = [&] { return ended.count() > 0 || ended.wait(10000); };
    const QString url = server.Url(QStringLiteral("/d/f.puz"));
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));

    // A reply of n bytes gives 1 whole play, n-1 two-piece cuts and, when n > 1, one byte-by-byte
    // play, so n+1 plays in all.
    QList<QList<QByteArray>> plays{{reply}};
    for (int at = 1; at < reply.size(); ++at) {
        plays.append(ScriptedHttpServer::SplitAt(reply, at));
    }
    if (reply.size() > 1) {
        plays.append(ScriptedHttpServer::OneByteAtATime(reply));
    }
    int connections = 0;
    for (int i = 0; i < plays.size(); ++i) {
        const QString play = QStringLiteral("play %1").arg(i);
        // Each play's reply is queued right before its request, so the server answers each
        // connection with that play's pieces.
        server.AddReply(ScriptedHttpServer::Reply{plays.at(i)});
        events.Clear();
        ended.clear();
        // The first play also goes into memory.
        if (i == 0) {
            socket.Get(url);
            QVERIFY(waitForEnd());
            QCOMPARE(events.terminals, 1);
            QCOMPARE(events.log.last(), QStringLiteral("PageReceived %1").arg(status));
            QCOMPARE(events.content, body);
            ++connections;
            // The in-memory fetch used up the queued reply, so the same pieces are queued again
            // for the file fetch that follows.
            server.AddReply(ScriptedHttpServer::Reply{plays.at(i)});
            events.Clear();
            ended.clear();
        }
        socket.Get(url, file);
        QVERIFY(waitForEnd());
        QCOMPARE(events.terminals, 1);
        ++connections;
        QVERIFY2(events.log.last() == QStringLiteral("DownloadComplete %1").arg(status),
                 qPrintable(play + QLatin1Char(' ') + events.log.join(QLatin1Char(','))));
        QCOMPARE(events.status, status);
        QCOMPARE(events.file, file);
        QCOMPARE(events.url, url);
        // The `isNull` test keeps a row with no alternative body from accepting a wrong empty
        // content by matching the null `otherBody`.
        QVERIFY2(events.content == body || (!otherBody.isNull() && events.content == otherBody), qPrintable(play));
        // Over a real connection every body byte reaching the file was also carried by
        // ReceiveProgress.
        QCOMPARE(events.progressData, events.content);
        // An empty reply gives no header block: no HeadersReceived, a null headers pointer in the
        // terminal event, and no PageHeaders.
        if (reply.isEmpty()) {
            QCOMPARE(events.headersReceived, 0);
            QVERIFY(!events.headersGiven);
            QVERIFY(!socket.PageHeaders());
        } else {
            QCOMPARE(events.headersReceived, 1);
            // The order is Connected, HeadersReceived, then ReceiveProgress. The 302 and
            // "Content-length 0" rows show that one ReceiveProgress comes even for an empty body.
            QCOMPARE(events.log.value(1), QStringLiteral("HeadersReceived %1").arg(status));
            QCOMPARE(events.log.value(2), QStringLiteral("ReceiveProgress"));
            QCOMPARE(events.lastReceived, int(events.content.size()));
            QVERIFY(socket.PageHeaders());
        }
        QCOMPARE(events.log.first(), QStringLiteral("Connected"));
        QCOMPARE(socket.HTTPStatusCode(), status);
        QCOMPARE(socket.ErrorCode(), 0);
    }
    // One connection per fetch, in memory or to a file, so no fetch retried or reused a
    // connection.
    QCOMPARE(server.Connections(), connections);
}

// Reuses the columns and rows of replies_data, plus a reply that ends after its status line. With
// no blank line the header block never ends, so the close yields status 0.
void tst_HTTPSocket::fedInEverySplit_data()
{
    replies_data();
    QTest::newRow("status line alone, then the close")
        << QByteArray("HTTP/1.0 200 OK\r\n") << 0 << QByteArray() << QByteArray() << false;
}

void tst_HTTPSocket::fedInEverySplit()
{
    // The same replies through the harness: every split lands exactly where it is cut, and
    // the close may arrive with the last bytes still unread. A response that announced its
    // length completes as soon as its last byte is in, without waiting for the close.
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, otherBody);
    QFETCH(bool, endsAtLength);
    // Offset just past the announced body, or -1 when the reply ends only at the close. For "CR
    // LF, body in the same read", the CR LF CR LF starts at 34, so the end is 34+4+5 = 43, the
    // whole reply. For "body longer than Content-length" it is 34+4+3 = 41 of 44 bytes.
    const qsizetype responseEnd = endsAtLength ? reply.indexOf("\r\n\r\n") + 4 + body.size() : -1;
    // `at` runs from 0 to the full size, so an empty first feed and an empty second feed are both
    // played.
    for (int at = 0; at <= reply.size(); ++at) {
        for (const bool unreadAtClose : {false, true}) {
            HTTPSocket socket;
            FeedingConnection& peer = FeedingConnection::Into(socket);
            Events events;
            events.Attach(socket);
            socket.Get(QStringLiteral("h/p"));
            peer.Establish();
            peer.Feed(reply.left(at));
            if (unreadAtClose) {
                // Buffered bytes sit on the connection without being announced, so the engine
                // learns of them only when it looks at the connection, here at the close.
                peer.Buffer(reply.mid(at));
            } else {
                peer.Feed(reply.mid(at));
            }
            // Bytes the socket has been told of: only the first piece when the rest is buffered.
            // Example: buffered at 41 of "body longer than Content-length", the 41 announced bytes
            // reach the end, so the response is whole before the close.
            const qsizetype announced = unreadAtClose ? at : reply.size();
            const bool whole = endsAtLength && announced >= responseEnd;
            QCOMPARE(events.terminals, whole ? 1 : 0);
            // The engine lets go of a connection whose response is whole.
            QCOMPARE(peer.PeerConnected(), !whole);
            // For a response already whole this close must not raise a second terminal event; for
            // the others it is what ends the transaction.
            peer.PeerClose();
            QCOMPARE(events.terminals, 1);
            QCOMPARE(events.status, status);
            QVERIFY2(events.content == body || (!otherBody.isNull() && events.content == otherBody),
                     qPrintable(QStringLiteral("split at %1").arg(at)));
        }
    }
}

// Scripted 401-then-200 exchanges, with and without an authentication handler, played whole or one
// byte at a time, on connections the server closes or holds.
void tst_HTTPSocket::authentication_data()
{
    QTest::addColumn<int>("handler"); // 0 none, 1 answers true, 2 answers false
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("byteByByte");
    // The replies announce their length and the server keeps each connection open.
    QTest::addColumn<bool>("held");
    // With credentials the 401 is retried on a new connection, hence two connections and the
    // page's body.
    QTest::newRow("handler supplies credentials") << 1 << 200 << QByteArray("secret page") << 2 << false << false;
    QTest::newRow("handler supplies credentials, one byte at a time")
        << 1 << 200 << QByteArray("secret page") << 2 << true << false;
    QTest::newRow("handler supplies credentials, connections held")
        << 1 << 200 << QByteArray("secret page") << 2 << false << true;
    // Without a handler the 401 ends the transaction and its page is the result.
    QTest::newRow("no handler") << 0 << 401 << QByteArray("denied") << 1 << false << false;
    QTest::newRow("no handler, one byte at a time") << 0 << 401 << QByteArray("denied") << 1 << true << false;
    QTest::newRow("no handler, connection held") << 0 << 401 << QByteArray("denied") << 1 << false << true;
    QTest::newRow("handler declines") << 2 << 401 << QByteArray("denied") << 1 << false << false;
    QTest::newRow("handler declines, connection held") << 2 << 401 << QByteArray("denied") << 1 << true << true;
}

// Queues a 401 challenge and a page, fetches into a file, and checks how many connections, handler
// calls and HeadersReceived events the transaction needed. It also checks that the credentials
// went with the retried request only.
void tst_HTTPSocket::authentication()
{
    QFETCH(int, handler);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, connections);
    QFETCH(bool, byteByByte);
    QFETCH(bool, held);

    TestFolders folders;
    ScriptedHttpServer server;
    // 6 is the size of "denied", so on held connections the 401 response is whole without a close.
    const QByteArray length = held ? "Content-Length: 6\r\n" : "";
    const QByteArray challengeReply =
        "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n" + length + "\r\ndenied";
    // 11 is the size of "secret page". The held form appends " and more" past that length, and the
    // surplus must not reach the file.
    const QByteArray pageReply = "HTTP/1.0 200 OK\r\n" + QByteArray(held ? "Content-Length: 11\r\n" : "") +
                                 "\r\nsecret page" + QByteArray(held ? " and more" : "");
    for (const QByteArray& reply : {challengeReply, pageReply}) {
        // The second argument tells the server whether to close after the reply. Held rows pass
        // false, so those transactions can only end by their announced lengths.
        server.AddReply(ScriptedHttpServer::Reply{
            byteByByte ? ScriptedHttpServer::OneByteAtATime(reply) : QList<QByteArray>{reply}, !held});
    }
    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    int asked = 0;
    QByteArray challenge;
    // The handler captures `handler` by value and returns true only for 1, so row 2 is asked and
    // declines.
    if (handler != 0) {
        socket.SetAuthenticationRequiredHandler(
            [&, handler](const InternetHeaders* headers, QString& name, QString& password) {
                ++asked;
                // The lowercase key finds the server's "WWW-Authenticate" field, so Value looks
                // names up without regard to case.
                challenge = headers ? headers->Value("www-authenticate") : QByteArray();
                name = QStringLiteral("user");
                password = QStringLiteral("pass");
                return handler == 1;
            });
    }
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    socket.Get(server.Url(QStringLiteral("/f")), file);
    QTRY_COMPARE(events.terminals, 1);
    QCOMPARE(events.status, status);
    QCOMPARE(events.content, body);
    QCOMPARE(server.Connections(), connections);
    // The handler is asked once even when it declines, and never without one.
    QCOMPARE(asked, handler == 0 ? 0 : 1);
    if (handler != 0) {
        QCOMPARE(challenge, QByteArray("Basic realm=\"r\""));
    }
    // The retry raises a second Connected, one per connection opened.
    QCOMPARE(events.connected, connections);
    // The 401 answer that is retried raises no HeadersReceived.
    QCOMPARE(events.headersReceived, 1);
    const QList<QByteArray> requests = server.Requests();
    // The first request carries no Authorization of its own.
    QVERIFY(!requests.at(0).contains("Authorization"));
    if (connections == 2) {
        // The retried request carries the Authorization value built from the name and password the
        // handler supplied.
        QVERIFY(requests.at(1).contains("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"));
    }

    // Credentials go with one request only.
    socket.Get(server.Url(QStringLiteral("/f")), file);
    QTRY_COMPARE(events.terminals, 2);
    // The last recorded request is this second fetch's, and it carries no Authorization.
    QVERIFY(!server.Requests().last().contains("Authorization"));
}

// The synchronous form consults the handler like the asynchronous one and returns the retried
// page. It raises no signal to the owner. An empty password still yields a Basic value, made of
// the name and the colon.
void tst_HTTPSocket::authenticationSynchronous()
{
    ScriptedHttpServer server;
    server.AddReply(QByteArray("HTTP/1.0 401 Unauthorized\r\n\r\ndenied"));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\nsecret page"));
    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    int asked = 0;
    socket.SetAuthenticationRequiredHandler([&](const InternetHeaders*, QString& name, QString& password) {
        ++asked;
        name = QStringLiteral("u");
        password = QString();
        return true;
    });
    // Passing the number picks the synchronous overload, which returns the body itself.
    QCOMPARE(socket.Get(server.Url(), 5), QByteArray("secret page"));
    QCOMPARE(socket.ErrorCode(), 0);
    QCOMPARE(asked, 1);
    QVERIFY(server.Requests().value(1).contains("\r\nAuthorization: Basic dTo=\r\n"));
    // None of the exchange, the 401 included, reached the owner as a signal.
    QVERIFY(events.log.isEmpty());
}

void tst_HTTPSocket::getHeaders()
{
    // The server keeps the connection open: a HEAD response ends with its header block all the
    // same, so neither the inactivity limit nor a synchronous time-out comes into play.
    ScriptedHttpServer server;
    server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\nContent-Length: 4\r\nX-A: 1\r\n\r\nbody"}, false});
    HTTPSocket socket;
    // Shorter than the 500 ms wait below, so a time-out armed after the headers would show in the
    // log.
    socket.InactivityTimeoutMs = 300;
    Events events;
    events.Attach(socket);

    socket.GetHeaders(server.Url());
    QTRY_COMPARE(events.headersReceived, 1);
    // The source holds the status line and the fields, without the blank line or the body.
    QCOMPARE(events.headersSource, QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 4\r\nX-A: 1"));
    QTest::qWait(500);
    QCOMPARE(events.log, QStringList({QStringLiteral("Connected"), QStringLiteral("HeadersReceived 200")}));

    events.Clear();
    // The synchronous form returns the collection directly, and lookups ignore case again.
    const InternetHeaders* headers = socket.GetHeaders(server.Url(), 5);
    QVERIFY(headers);
    QCOMPARE(headers->Value("x-a"), QByteArray("1"));
    QCOMPARE(socket.HTTPStatusCode(), 200);
    QCOMPARE(socket.ErrorCode(), 0);
    QVERIFY(events.log.isEmpty());
    // Request 1 is the synchronous call's HEAD, with the same HTTP/1.0 request line as the
    // asynchronous one.
    QVERIFY(server.Requests().value(1).startsWith("HEAD / HTTP/1.0\r\n"));
}

// A download target that cannot be opened fails the call at once with error code 1, before any
// connection. This holds for a folder, for a file in a missing folder, and for a caller's sink on
// a folder. The folder is left in place.
void tst_HTTPSocket::folderAsDownloadFile()
{
    TestFolders folders;
    ScriptedHttpServer server;
    server.AddReply(kOk);
    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    const FolderItem folder = folders.Work();

    socket.Get(server.Url(), folder);
    // Raised from inside the call.
    QCOMPARE(events.log, QStringList{QStringLiteral("Error 1")});
    QCOMPARE(socket.ErrorCode(), 1);

    events.Clear();
    // The synchronous form reports the same code, returns false and raises no signal.
    QCOMPARE(socket.Get(server.Url(), folder, 5), false);
    QCOMPARE(socket.ErrorCode(), 1);
    QVERIFY(events.log.isEmpty());

    // A file whose folder does not exist cannot be created either.
    socket.Get(server.Url(), folder.Child(QStringLiteral("missing")).Child(QStringLiteral("f")));
    QCOMPARE(events.log, QStringList{QStringLiteral("Error 1")});

    // Nor can a caller's sink on the folder.
    events.Clear();
    FileSink sink(folder);
    socket.Get(server.Url(), sink);
    QCOMPARE(events.log, QStringList{QStringLiteral("Error 1")});
    QTest::qWait(100);
    // The wait gives any stray connect attempt time to reach the server; none did.
    QCOMPARE(server.Connections(), 0);
    QVERIFY(folder.IsFolder());
}

// A caller's FileSink is emptied at the start of the call and receives only the final body, not
// the 401's. It is reused from scratch by the next transaction, with FirstLine and Bytes starting
// over.
void tst_HTTPSocket::getIntoACallersSink()
{
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    TestFolders::WriteFile(file, "old content");
    HTTPSocket socket;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    socket.SetAuthenticationRequiredHandler([](const InternetHeaders*, QString& name, QString& password) {
        name = QStringLiteral("u");
        password = QStringLiteral("p");
        return true;
    });
    FileSink sink(file);
    socket.Get(QStringLiteral("h/f.puz"), sink);
    // The file is emptied inside the call, before any connection comes up.
    QCOMPARE(file.ReadAll(), QByteArray());
    peer.Establish();
    // The 401 has no length and the peer does not close, yet a second connection is opened at
    // once. The retry does not wait for the 401's body to end.
    peer.Feed("HTTP/1.0 401 Unauthorized\r\n\r\ndenied\n");
    QCOMPARE(peer.opened, 2);
    peer.Establish();
    peer.Feed("HTTP/1.0 200 OK\r\n\r\nPUZ\r\nbody");
    peer.PeerClose();
    QCOMPARE(events.log.last(), QStringLiteral("DownloadComplete 200"));
    QCOMPARE(events.file, file);
    QCOMPARE(events.content, QByteArray("PUZ\r\nbody"));
    // FirstLine stops before the CR LF, and Bytes counts the whole body: 3 + 2 + 4 = 9 for
    // "PUZ\r\nbody".
    QCOMPARE(sink.FirstLine(), QByteArray("PUZ"));
    QCOMPARE(sink.Bytes(), qint64(9));

    // The same sink serves the next transaction from the start.
    socket.Get(QStringLiteral("h/g.puz"), sink);
    peer.Establish();
    peer.Feed("HTTP/1.0 404 Not Found\r\n\r\ngone");
    peer.PeerClose();
    QCOMPARE(events.terminals, 2);
    QCOMPARE(events.content, QByteArray("gone"));
    // With no line end before the close, the first line is the whole 4-byte body.
    QCOMPARE(sink.FirstLine(), QByteArray("gone"));
    QCOMPARE(sink.Bytes(), qint64(4));
}

void tst_HTTPSocket::movesIntoTheFileOnceItsFirstLineIsWhole()
{
    // Bytes that wait on the connection go into the file directly, but only once the sink has
    // seen the body's first line, and no more than the announced length still wants.
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    HTTPSocket socket;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    FileSink sink(file);
    socket.Get(QStringLiteral("h/f.puz"), sink);
    peer.Establish();
    // Bytes the harness lets the engine move straight into the file, bypassing the announced
    // reads.
    peer.movable = "-moved-EXTRA";
    // "PUZ" has no line end yet, so nothing may be moved.
    peer.Feed("HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nPUZ");
    QCOMPARE(peer.movable, QByteArray("-moved-EXTRA"));
    peer.Feed("\n");
    // Once "PUZ\n" is in, the body has 4 of its 11 bytes. Exactly 11 - 4 = 7 more are taken, which
    // is "-moved-", and "EXTRA" stays on the connection.
    QCOMPARE(peer.movable, QByteArray("EXTRA"));
    // The moved bytes complete the announced length, so the transaction ends without a close.
    QCOMPARE(events.terminals, 1);
    QCOMPARE(events.log.last(), QStringLiteral("DownloadComplete 200"));
    QCOMPARE(events.content, QByteArray("PUZ\n-moved-"));
    // Moved bytes are counted but come without their content.
    QCOMPARE(events.lastReceived, 11);
    QCOMPARE(events.progressData, QByteArray("PUZ\n"));
    QCOMPARE(sink.FirstLine(), QByteArray("PUZ"));
    QCOMPARE(sink.Bytes(), qint64(11));
    // The engine let go of the connection once the response was whole, with "EXTRA" still unread.
    QVERIFY(!peer.PeerConnected());
}

// The synchronous Get and Post forms, into memory and into a file, against one scripted reply.
// None of them raises an owner signal.
void tst_HTTPSocket::synchronousCalls()
{
    TestFolders folders;
    ScriptedHttpServer server;
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\npage body"));
    HTTPSocket socket;
    Events events;
    events.Attach(socket);

    QCOMPARE(socket.Get(server.Url(), 5), QByteArray("page body"));
    QCOMPARE(socket.HTTPStatusCode(), 200);
    QCOMPARE(socket.ErrorCode(), 0);

    socket.SetPostContent("x", "text/plain");
    QCOMPARE(socket.Post(server.Url(), 5), QByteArray("page body"));
    // Request 1 is the Post, and its body is the 1-byte "x".
    QVERIFY(server.Requests().value(1).endsWith("Content-length: 1\r\n\r\nx"));

    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    QVERIFY(socket.Get(server.Url(), file, 5));
    QCOMPARE(file.ReadAll(), QByteArray("page body"));
    // The Post into a file with 0 as its number still completes and rewrites the file.
    QVERIFY(socket.Post(server.Url(), file, 0));
    QCOMPARE(file.ReadAll(), QByteArray("page body"));

    // Synchronous calls ask with HTTP/1.0 on a connection of their own, kept alive or not.
    socket.KeepAlive = true;
    QCOMPARE(socket.Get(server.Url(QStringLiteral("/sync")), 5), QByteArray("page body"));
    QVERIFY(server.Requests().last().startsWith("GET /sync HTTP/1.0\r\n"));
    QVERIFY(socket.Get(server.Url(), file, 5));

    // Yield lets the application's own events run while the call waits.
    socket.Yield = true;
    bool ranMeanwhile = false;
    // The single-shot can only fire if the call runs the application's events while it waits.
    QTimer::singleShot(0, &socket, [&] { ranMeanwhile = true; });
    QCOMPARE(socket.Get(server.Url(), 5), QByteArray("page body"));
    QVERIFY(ranMeanwhile);

    QVERIFY(events.log.isEmpty());
}

// The server holds the connection after a reply with no length, so a synchronous call can end only
// when its time runs out. The bytes received by then are kept, in the returned array or in the
// file, and the error code is set.
void tst_HTTPSocket::synchronousTimeout()
{
    TestFolders folders;
    ScriptedHttpServer server;
    server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\n\r\npart"}, false});
    HTTPSocket socket;
    Events events;
    events.Attach(socket);

    QCOMPARE(socket.Get(server.Url(), 1), QByteArray("part"));
    // The body so far comes back even though the call failed. The error code is -1.
    QCOMPARE(socket.ErrorCode(), -1);

    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    QCOMPARE(socket.Get(server.Url(), file, 1), false);
    QCOMPARE(socket.ErrorCode(), -1);
    QCOMPARE(file.ReadAll(), QByteArray("part"));

    // The asynchronous inactivity limit plays no part in synchronous calls.
    socket.InactivityTimeoutMs = 1;
    socket.Yield = true;
    QCOMPARE(socket.Get(server.Url(), 1), QByteArray("part"));
    // The failure is reported as a synchronous time-out, not an InactivityTimeout, though the
    // inactivity limit is 1 ms and Yield lets events run.
    QCOMPARE(socket.ErrorCode(), int(HttpError::SynchronousTimeout));

    // A body that is whole by its Content-length ends the call at once, though the server
    // holds the connection: no time-out.
    server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nwhole, and more"}, false});
    // The server's surplus ", and more" is dropped at the announced 5 bytes.
    QCOMPARE(socket.Get(server.Url(), 5), QByteArray("whole"));
    QCOMPARE(socket.ErrorCode(), 0);
    QVERIFY(socket.Get(server.Url(), file, 5));
    QCOMPARE(file.ReadAll(), QByteArray("whole"));
    QVERIFY(events.log.isEmpty());
}

void tst_HTTPSocket::connectThatHangs()
{
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    // Both halves expect this one entry as the whole log: no Connected and no HeadersReceived
    // before the time-out.
    const QString timedOut = QStringLiteral("Error %1").arg(int(HttpError::InactivityTimeout));

    // The connection never comes up, with the harness: nothing is ever sent.
    {
        HTTPSocket socket;
        FeedingConnection& peer = FeedingConnection::Into(socket);
        // The harness never calls Establish, so only the inactivity limit can end the transaction.
        socket.InactivityTimeoutMs = 100;
        Events events;
        events.Attach(socket);
        socket.Get(QStringLiteral("h/p"), file);
        QTRY_COMPARE(events.terminals, 1);
        QCOMPARE(events.log, QStringList{timedOut});
        QCOMPARE(socket.ErrorCode(), int(HttpError::InactivityTimeout));
        QVERIFY(peer.sent.isEmpty());
        // The target was opened and emptied at the start, and nothing was written.
        QCOMPARE(file.ReadAll(), QByteArray());
    }

    // A real listener whose queue of connections waiting to be accepted is full: the system
    // drops further connection requests, so the connect hangs.
    QTcpServer full;
    // A backlog of 0 and paused accepting leave room for one pending connection, which the filler
    // takes.
    full.setListenBacklogSize(0);
    QVERIFY(full.listen(QHostAddress::LocalHost, 0));
    full.pauseAccepting();
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, full.serverPort());
    QTRY_COMPARE(filler.state(), QAbstractSocket::ConnectedState);
    HTTPSocket socket;
    socket.InactivityTimeoutMs = 300;
    Events events;
    events.Attach(socket);
    socket.Get(QStringLiteral("http://127.0.0.1:%1/f").arg(full.serverPort()), file);
    // The wide QTRY limit only bounds the test, and the 300 ms inactivity limit is what ends the
    // transaction.
    QTRY_COMPARE_WITH_TIMEOUT(events.terminals, 1, 10000);
    QCOMPARE(events.log, QStringList{timedOut});
    QCOMPARE(file.ReadAll(), QByteArray());
}

void tst_HTTPSocket::inactivityMeansNoByteForTheWholeLimit()
{
    // A slow server that sends a byte well within the limit each time finishes, though the
    // whole reply takes several times the limit.
    const QByteArray reply = "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nslowly";
    // Each of the reply's 44 bytes (17 + 19 + 2 + 6) comes 50 ms after the last, about 2.2 s in
    // all against a 400 ms limit. The server holds the connection, so the transaction ends at the
    // announced length.
    ScriptedHttpServer::Reply slow{ScriptedHttpServer::OneByteAtATime(reply), false};
    slow.pauseMilliseconds = 50;
    ScriptedHttpServer server;
    server.AddReply(slow);
    HTTPSocket socket;
    socket.InactivityTimeoutMs = 400;
    Events events;
    events.Attach(socket);
    socket.Get(server.Url());
    QTRY_COMPARE_WITH_TIMEOUT(events.terminals, 1, 20000);
    QCOMPARE(events.log.last(), QStringLiteral("PageReceived 200"));
    QCOMPARE(events.content, QByteArray("slowly"));
}

void tst_HTTPSocket::throughTheSOAPInterface()
{
    ScriptedHttpServer server;
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\n<Envelope/>"));
    HTTPSocket socket;
    // HTTPSocket is used here through a SOAPSocket reference, to show the calls reach the same
    // object.
    SOAPSocket& soap = socket;
    // The live request headers, not a copy.
    soap.GetRequestHeaders().SetHeader("SOAPAction", "\"urn:a\"");
    // The field name was written in mixed case and is found in lowercase.
    QCOMPARE(socket.requestHeaders.Value("soapaction"), QByteArray("\"urn:a\""));
    soap.SetPostContent("<Envelope/>", "text/xml");
    QCOMPARE(soap.Post(server.Url(QStringLiteral("/soap")), 5), QByteArray("<Envelope/>"));
    QCOMPARE(soap.ErrorCode(), 0);
    const QByteArray request = server.Requests().value(0);
    QVERIFY(request.startsWith("POST /soap HTTP/1.0\r\n"));
    QVERIFY(request.contains("\r\nSOAPAction: \"urn:a\"\r\n"));
    // "<Envelope/>" is 11 bytes, the announced length.
    QVERIFY(request.endsWith("Content-type: text/xml\r\nContent-length: 11\r\n\r\n<Envelope/>"));
    // A Get through the same interface reaches the same server and returns the same page.
    QCOMPARE(soap.Get(server.Url(), 5), QByteArray("<Envelope/>"));
}

void tst_HTTPSocket::pageHeaders()
{
    HTTPSocket socket;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    // Null before any transaction.
    QVERIFY(!socket.PageHeaders());
    socket.Get(QStringLiteral("h/p"));
    peer.Establish();
    peer.Feed("HTTP/1.0 200 OK\r\n\r\nbody");
    peer.PeerClose();
    // The block held no field: the event still carries the (empty) collection.
    QCOMPARE(events.terminals, 1);
    QVERIFY(events.headersGiven);
    // PageHeaders is null when the block held no field, though the event carried a non-null, empty
    // collection.
    QVERIFY(!socket.PageHeaders());

    socket.Get(QStringLiteral("h/p"));
    peer.Establish();
    peer.Feed("HTTP/1.0 200 OK\r\nA: 1\r\n\r\n");
    // The headers are available once the header block is in, before any body byte or the close.
    QVERIFY(socket.PageHeaders());
    QCOMPARE(socket.PageHeaders()->Value("a"), QByteArray("1"));
    // Both requests went out identical. Host is "h", taken from "h/p", which has no scheme or
    // port.
    QCOMPARE(peer.sent.count("GET /p HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\nHost: h\r\n\r\n"), 2);
}

void tst_HTTPSocket::connectionRefused()
{
    TestFolders folders;
    // FreeLocalPort supplies a port with no listener, so the connect is refused.
    const QString url = QStringLiteral("http://127.0.0.1:%1/f").arg(FreeLocalPort());

    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    TestFolders::WriteFile(file, "old content");
    socket.Get(url, file);
    QTRY_COMPARE(events.terminals, 1);
    QCOMPARE(events.log, QStringList{QStringLiteral("Error %1").arg(int(SocketError::ConnectionRefused))});
    // The old file was opened and emptied before the connect failed, so it exists with no content.
    QVERIFY(file.Exists());
    QCOMPARE(file.ReadAll(), QByteArray());

    events.Clear();
    // The synchronous form returns an empty array with the same error code and no signal.
    QCOMPARE(socket.Get(url, 5), QByteArray());
    QCOMPARE(socket.ErrorCode(), int(SocketError::ConnectionRefused));
    QVERIFY(events.log.isEmpty());
}

namespace {

// How the server of a hostile reply behaves once it has sent it.
enum Peer
{
    Closes,       // closes the connection
    Holds,        // keeps the connection open and sends nothing more
    Resets,       // resets the connection
    NeverAnswers, // accepts the connection, then neither reads the request nor answers
};

// How a hostile reply is cut into pieces.
enum Plays
{
    Whole,              // as the row gives it
    WholeAndByteByByte, // ... and one byte at a time
    EverySplit,         // ... and cut in two at every offset
};

} // namespace

void tst_HTTPSocket::hostileReplies_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("peer");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("plays");
    QTest::addColumn<int>("timeoutMs"); // 0: the engine's own inactivity limit

    // Rows default to EverySplit and the engine's own inactivity limit.
    const auto add = [](const char* name, const QList<QByteArray>& pieces, int peer, const QString& terminal,
                        const QByteArray& file, int plays = EverySplit, int timeoutMs = 0) {
        QTest::newRow(name) << pieces << peer << terminal << file << plays << timeoutMs;
    };
    // Rows that end by silence need a limit short enough for a test run.
    const int shortTimeout = 400;
    const QString timedOut = QStringLiteral("Error %1").arg(int(HttpError::InactivityTimeout));
    const QString tooLarge = QStringLiteral("Error %1").arg(int(HttpError::HeaderBlockTooLarge));
    // A header block 100 bytes past the limit, with no end.
    const QByteArray endless = "HTTP/1.0 200 OK\r\nX: " + QByteArray(HTTPSocket::kMaxHeaderBlock + 100, 'a');
    using L = QList<QByteArray>;

    // Without a status line the status is 0, but once a blank line ends the block the body is
    // still saved.
    add("no status line", L{"Server: s\r\n\r\nbody"}, Closes, "DownloadComplete 0", "body");
    add("garbage status", L{"HTTP/1.0 abc OK\r\n\r\nbody"}, Closes, "DownloadComplete 0", "body");
    // No blank line ever comes, so nothing is saved and the close gives status 0.
    add("not HTTP at all", L{"SSH-2.0-x\r\n"}, Closes, "DownloadComplete 0", "");
    add("binary garbage", L{QByteArray("\x16\x03\x01\x00\xa5\x01\x00", 7)}, Closes, "DownloadComplete 0", "");
    // The status line alone never becomes a header block, so the status stays 0.
    add("status line alone", L{"HTTP/1.0 200 OK\r\n"}, Closes, "DownloadComplete 0", "");
    add("status line, no line end", L{"HTTP/1.0 200 OK"}, Closes, "DownloadComplete 0", "");
    // Lines without a colon are skipped, not fatal, and the status survives.
    add("header lines without a colon", L{"HTTP/1.0 200 OK\r\nno colon here\r\n\r\nbody"}, Closes,
        "DownloadComplete 200", "body");
    // 17 + 6 + 2 + 4 = 29 bytes. NUL bytes in a field and in the body do not cut either short.
    add("NUL bytes", L{QByteArray("HTTP/1.0 200 OK\r\nA: \0\r\n\r\nb\0dy", 29)}, Closes, "DownloadComplete 200",
        QByteArray("b\0dy", 4));
    add("LF only", L{"HTTP/1.0 200 OK\nA: 1\n\nbody"}, Closes, "DownloadComplete 200", "body");
    // A CR alone ends a line, and CR CR ends the block.
    add("CR only", L{"HTTP/1.0 200 OK\rA: 1\r\rbody"}, Closes, "DownloadComplete 200", "body");
    add("mixed line ends", L{"HTTP/1.0 200 OK\r\nA: 1\n\nbody"}, Closes, "DownloadComplete 200", "body");
    // Cut before the body's CR LF CR LF arrives, the block ends at LF LF instead.
    add("CR LF CR LF only in the body", L{"HTTP/1.0 200 OK\nA: 1\n\nx\r\n\r\ny"}, Closes, "DownloadComplete 200", "y",
        Whole);
    // The over-long block fails whether the server holds, closes, or later ends the block; nothing
    // reaches the file.
    add("endless header block", L{endless}, Holds, tooLarge, "", Whole);
    add("endless header block, then a close", L{endless}, Closes, tooLarge, "", Whole);
    add("header block over the limit, then its end", L{endless, "\r\n\r\nbody"}, Closes, tooLarge, "", Whole);
    // 100 bytes under the limit, the same shape of reply completes.
    add("header block just under the limit",
        L{"HTTP/1.0 200 OK\r\nX: " + QByteArray(HTTPSocket::kMaxHeaderBlock - 100, 'a') + "\r\n\r\nbody"}, Closes,
        "DownloadComplete 200", "body", Whole);
    add("body longer than Content-length", L{"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabcdef"}, Closes,
        "DownloadComplete 200", "ab");
    // The surplus "defgh" comes as a second piece and is dropped, and the held connection does not
    // delay the end.
    add("body longer than Content-length, connection held",
        L{"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", "defgh"}, Holds, "DownloadComplete 200", "abc");
    add("Content-length 0 with a body", L{"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nbody"}, Holds,
        "DownloadComplete 200", "");
    add("complete reply, connection held", L{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"}, Holds,
        "DownloadComplete 200", "0123456789");
    add("complete 404 reply, connection held", L{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}, Holds,
        "DownloadComplete 404", "gone");
    add("body shorter than Content-length", L{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc"}, Closes,
        "DownloadComplete 200", "abc");
    // Silence after a partial body fails with the time-out, and the bytes already in stay in the
    // file.
    add("head then silence", L{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, Holds, timedOut, "abc",
        WholeAndByteByByte, shortTimeout);
    add("head without a length, then silence", L{"HTTP/1.0 200 OK\r\n\r\nab"}, Holds, timedOut, "ab",
        WholeAndByteByByte, shortTimeout);
    add("part of the head, then silence", L{"HTTP/1.0 200 OK\r\nConte"}, Holds, timedOut, "", WholeAndByteByByte,
        shortTimeout);
    add("silence before any byte", L{}, Holds, timedOut, "", Whole, shortTimeout);
    add("accepts and never answers", L{}, NeverAnswers, timedOut, "", Whole, shortTimeout);
    // A close or reset before any byte ends with status 0, not an error.
    add("nothing at all", L{}, Closes, "DownloadComplete 0", "", Whole);
    add("reset before any byte", L{}, Resets, "DownloadComplete 0", "", Whole);
    add("close inside the status line", L{"HTTP/1.0 20"}, Closes, "DownloadComplete 0", "");
    add("close inside a header line", L{"HTTP/1.0 200 OK\r\nContent-Le"}, Closes, "DownloadComplete 0", "");
    // The close splits the final CR LF, so the block never ends and nothing counts as body.
    add("close inside the blank line", L{"HTTP/1.0 200 OK\r\nA: 1\r\n", "\r"}, Closes, "DownloadComplete 0", "");
    add("close inside the body", L{"HTTP/1.0 200 OK\r\n\r\nab", "c"}, Closes, "DownloadComplete 200", "abc");
    add("colon in the reason", L{"HTTP/1.0 200 OK: fine\r\n\r\nbody"}, Closes, "DownloadComplete 200", "body");
    // A blank line first ends an empty block, with no status line, so the status is 0 and the rest
    // is body.
    add("blank line first", L{"\r\n\r\nbody"}, Closes, "DownloadComplete 0", "body");
    // Chunked coding is decoded even for the HTTP/1.0 request this test sends, and it wins over
    // the Content-Length.
    add("chunked body decoded whatever the request said",
        L{"HTTP/1.1 200 OK\r\nContent-Length: 999999\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n"},
        Closes, "DownloadComplete 200", "body");
    // A transfer coding other than chunked fails the transaction and writes nothing.
    add("another transfer coding", L{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n\x1f\x8b"}, Closes,
        QStringLiteral("Error %1").arg(int(HttpError::TransferCodingRefused)), "");
    // A length too large for 64 bits is ignored, and the body runs to the close.
    add("Content-length beyond 64 bits", L{"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nb"},
        Closes, "DownloadComplete 200", "b");
    // A status past 32 bits is not wrapped into a small number; the status becomes 0 and the body
    // is kept.
    add("status beyond 32 bits", L{"HTTP/1.0 4294967496 OK\r\n\r\nb"}, Closes, "DownloadComplete 0", "b");
}

// Plays each cut of a hostile reply into a file through one socket, one connection per play. After
// each play it checks the terminal event, the file's bytes and the error code. A short settling
// wait at the end makes sure no play raised a second terminal event late.
void tst_HTTPSocket::hostileReplies()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, peer);
    QFETCH(QString, terminal);
    QFETCH(QByteArray, file);
    QFETCH(int, plays);
    QFETCH(int, timeoutMs);

    // Cuts are taken over the joined bytes, while the first play keeps the row's own pieces, and
    // their boundaries.
    const QByteArray whole = pieces.join();
    QList<QList<QByteArray>> cuts{pieces};
    if (plays == EverySplit) {
        for (int at = 1; at < whole.size(); ++at) {
            cuts.append(ScriptedHttpServer::SplitAt(whole, at));
        }
    }
    // EverySplit rows get the byte-by-byte play too, since only Whole is excluded here.
    if (plays != Whole && whole.size() > 1) {
        cuts.append(ScriptedHttpServer::OneByteAtATime(whole));
    }

    TestFolders folders;
    ScriptedHttpServer server;
    // One object for every play, as the download run uses one for every day.
    HTTPSocket socket;
    if (timeoutMs > 0) {
        socket.InactivityTimeoutMs = timeoutMs;
    }
    Events events;
    events.Attach(socket);
    TransactionEnds ends(socket);
    QSignalSpy ended(&ends, &TransactionEnds::Ended);
    const FolderItem target = folders.Work().Child(QStringLiteral("f"));
    // Skips the "Error " prefix to read the code. Other terminals expect 0.
    const int code = terminal.startsWith(QLatin1String("Error ")) ? terminal.mid(6).toInt() : 0;
    for (int i = 0; i < cuts.size(); ++i) {
        // The server closes after its pieces for Closes and Resets, and holds otherwise. `reset`
        // turns the close into a reset, and `answer` false makes the server ignore the request.
        ScriptedHttpServer::Reply reply{cuts.at(i), peer == Closes || peer == Resets};
        reply.reset = peer == Resets;
        reply.answer = peer != NeverAnswers;
        server.AddReply(reply);
        socket.Get(server.Url(), target);
        // The terminal event may already have come, so `wait` is called only while fewer than i+1
        // have been seen.
        if (ended.count() <= i) {
            QVERIFY(ended.wait(10000));
        }
        // A second terminal event for one play shows here or in the next play.
        QCOMPARE(events.terminals, i + 1);
        const QString play = QStringLiteral("play %1 of %2: ").arg(i).arg(cuts.size());
        QVERIFY2(events.log.last() == terminal, qPrintable(play + events.log.last()));
        // Printed as hex, since the row may hold binary bytes.
        QVERIFY2(target.ReadAll() == file, qPrintable(play + QString::fromLatin1(target.ReadAll().toHex())));
        QCOMPARE(socket.ErrorCode(), code);
        // A server that lets go only now reaches nobody.
        server.CloseConnections();
    }
    QTest::qWait(50);
    QCOMPARE(events.terminals, cuts.size());
    // One connection per play: nothing was retried.
    QCOMPARE(server.Connections(), cuts.size());
}

void tst_HTTPSocket::disconnectMidTransfer()
{
    TestFolders folders;
    ScriptedHttpServer server;
    // Held with no length, so the transfer stalls after "part" and only Disconnect can end it.
    server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\n\r\npart"}, false});
    HTTPSocket socket;
    // An abandoned transaction does not time out later either.
    socket.InactivityTimeoutMs = 300;
    Events events;
    events.Attach(socket);
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    socket.Get(server.Url(), file);
    QTRY_COMPARE(events.progressData, QByteArray("part"));
    const QStringList before = events.log;

    socket.Disconnect();
    // The bytes written so far stay, and the file is closed.
    QCOMPARE(file.ReadAll(), QByteArray("part"));
    // Removing the file makes sure the refused Get below recreates it on its own.
    QVERIFY(file.Delete());
    server.CloseConnections();
    // The wait exceeds the 300 ms limit, and the log gained nothing: Disconnect ends the
    // transaction with no signal and no late time-out.
    QTest::qWait(500);
    QCOMPARE(events.log, before);

    // The object is ready for the next transaction, and a failed connection is an error, not
    // the end of a response.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(FreeLocalPort());
    socket.Get(refused, file);
    QTRY_COMPARE(events.terminals, 1);
    QCOMPARE(events.log.last(), QStringLiteral("Error %1").arg(int(SocketError::ConnectionRefused)));
}

void tst_HTTPSocket::newCallFromCompletionHandler()
{
    // The next transaction starts from inside the completion of the last one, whether that came
    // with the server's close or with the last announced byte (inside the socket's own event).
    for (const bool announced : {false, true}) {
        TestFolders folders;
        ScriptedHttpServer server;
        const QByteArray length = announced ? "Content-Length: 5\r\n" : "";
        // Without a length the server must close to end each response. "secon" is trimmed to 5
        // bytes so both bodies match the announced length.
        server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\n" + length + "\r\nfirst"}, !announced});
        server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\n" + length + "\r\nsecon"}, !announced});
        HTTPSocket socket;
        Events events;
        events.Attach(socket);
        const FolderItem first = folders.Work().Child(QStringLiteral("1"));
        const FolderItem second = folders.Work().Child(QStringLiteral("2"));
        // Starts the second Get only for the first file, so the chain stops after two
        // transactions.
        connect(&socket, &HTTPSocket::DownloadComplete, &socket,
                [&](const QString&, int, const InternetHeaders*, const FolderItem& f) {
                    if (f == first) {
                        socket.Get(server.Url(), second);
                    }
                });
        socket.Get(server.Url(), first);
        QTRY_COMPARE(events.terminals, 2);
        // Still two after the wait, so neither completion was reported twice.
        QTest::qWait(50);
        QCOMPARE(events.terminals, 2);
        QCOMPARE(first.ReadAll(), QByteArray("first"));
        QCOMPARE(second.ReadAll(), QByteArray("secon"));
    }
}

void tst_HTTPSocket::bytesLeftByReentryAreProcessed()
{
    // An owner that lets events run inside HeadersReceived: the bytes that arrive meanwhile are
    // refused by the re-entry guard, and the socket will not announce them again.
    HTTPSocket socket;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    bool fed = false;
    // `fed` keeps the feed to one, even if HeadersReceived were raised again.
    connect(&socket, &HTTPSocket::HeadersReceived, &socket, [&] {
        if (!fed) {
            fed = true;
            peer.Feed("-more");
        }
    });
    socket.Get(QStringLiteral("h/p"));
    peer.Establish();
    peer.Feed("HTTP/1.0 200 OK\r\n\r\nbody");
    // The "-more" fed during the handler was processed before the close, so refused bytes are not
    // lost.
    QCOMPARE(events.progressData, QByteArray("body-more"));
    peer.PeerClose();
    QCOMPARE(events.terminals, 1);
    QCOMPARE(events.content, QByteArray("body-more"));
}

void tst_HTTPSocket::closeWhileReceiveStepRuns()
{
    // The close arrives inside an owner's handler, with the last bytes announced or not.
    for (const bool announced : {true, false}) {
        HTTPSocket socket;
        FeedingConnection& peer = FeedingConnection::Into(socket);
        Events events;
        events.Attach(socket);
        // 4 is the size of "body", so the handler acts on the progress event for the first body
        // bytes.
        connect(&socket, &HTTPSocket::ReceiveProgress, &socket, [&](int received) {
            if (received == 4) {
                if (announced) {
                    peer.Feed("tail");
                } else {
                    peer.Buffer("tail");
                }
                peer.PeerClose();
                // Inside the handler the close must not yet end the transaction.
                QCOMPARE(events.terminals, 0);
            }
        });
        socket.Get(QStringLiteral("h/p"));
        peer.Establish();
        peer.Feed("HTTP/1.0 200 OK\r\n\r\nbody");
        // The end comes once the handler returns, and once only.
        QCOMPARE(events.terminals, 1);
        // The buffered "tail", never announced, is read at the close as well.
        QCOMPARE(events.content, QByteArray("bodytail"));
    }
}

// Writes into /dev/full fail, and the test expects error 1, as when the target cannot be opened.
void tst_HTTPSocket::writeFailureIsAnError()
{
    const FolderItem full(QStringLiteral("/dev/full"));
    if (!full.Exists()) {
        QSKIP("no /dev/full here");
    }
    HTTPSocket socket;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    socket.Get(QStringLiteral("h/p"), full);
    peer.Establish();
    peer.Feed("HTTP/1.0 200 OK\r\n\r\n");
    // Up to 64 feeds of 64 KiB, 4 MiB in all, stopping as soon as the failure is reported.
    for (int i = 0; i < 64 && events.terminals == 0; ++i) {
        peer.Feed(QByteArray(64 * 1024, 'x'));
    }
    if (events.terminals == 0) {
        // A failure held back by buffering shows up when the close ends the transfer.
        peer.PeerClose();
    }
    QCOMPARE(events.terminals, 1);
    QCOMPARE(events.log.last(), QStringLiteral("Error 1"));
}

void tst_HTTPSocket::countersBeyondTwoGiB()
{
    // /dev/null takes the 2+ GiB body without keeping it.
    const FolderItem sink(QStringLiteral("/dev/null"));
    HTTPSocket socket;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    // Cleared on each progress event so the test does not hold the body in memory.
    connect(&socket, &HTTPSocket::ReceiveProgress, &socket, [&] { events.progressData.clear(); });
    socket.Get(QStringLiteral("h/p"), sink);
    peer.Establish();
    peer.Feed("HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\n");
    // 5000000000 is past the int range, so the total is reported as INT_MAX.
    QCOMPARE(events.lastTotal, std::numeric_limits<int>::max());
    const QByteArray chunk(64 * 1024 * 1024, 'x');
    // 34 × 64 MiB = 2281701376 bytes, beyond INT_MAX (2147483647), so the received count is capped
    // as well.
    for (int i = 0; i < 34; ++i) {
        peer.Feed(chunk);
    }
    QCOMPARE(events.lastReceived, std::numeric_limits<int>::max());
    // The close comes well before the announced length, and the short body still ends as a
    // completed download.
    peer.PeerClose();
    QCOMPARE(events.terminals, 1);
    QCOMPARE(events.log.last(), QStringLiteral("DownloadComplete 200"));
}

namespace {

// The default headers each request carries unless ClearRequestHeaders removed them.
const QByteArray kAcceptLines = "Accept: */*\r\nAccept-Language: en\r\n";
// Used to check that the proxy's credentials go only to the proxy, never to a server over TLS.
const QByteArray kProxyCredentials = "Basic " + QByteArray("reader:s3cret").toBase64();

// A literal's bytes, NUL bytes included.
template <qsizetype N> QByteArray Bytes(const char (&literal)[N])
{
    // N - 1 drops the literal's terminating NUL while keeping any NUL inside it.
    return QByteArray(literal, N - 1);
}

} // namespace

void tst_HTTPSocket::httpsRequestBytes_data()
{
    QTest::addColumn<QString>("url"); // %P: the server's port
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("path and query") << QStringLiteral("https://127.0.0.1:%P/d/f.puz?x=1")
                                    << "GET /d/f.puz?x=1 HTTP/1.0\r\n" + kAcceptLines +
                                           "Referer: http://r.example/\r\nHost: 127.0.0.1:%P\r\n\r\n";
    // The scheme is recognised in capitals, and a missing path becomes "/".
    QTest::newRow("scheme in capitals, no path")
        << QStringLiteral("HTTPS://127.0.0.1:%P")
        << "GET / HTTP/1.0\r\n" + kAcceptLines + "Referer: http://r.example/\r\nHost: 127.0.0.1:%P\r\n\r\n";
    // The user part is dropped from the request and from Host.
    QTest::newRow("user information is never sent")
        << QStringLiteral("https://reader:pw@127.0.0.1:%P/f")
        << "GET /f HTTP/1.0\r\n" + kAcceptLines + "Referer: http://r.example/\r\nHost: 127.0.0.1:%P\r\n\r\n";
}

void tst_HTTPSocket::httpsRequestBytes()
{
    // The owner's headers go out as over plain HTTP, but the proxy's credentials never go to a
    // server over TLS.
    QFETCH(QString, url);
    QFETCH(QByteArray, expected);
    // Kept for the whole test, so the test server's certificate passes verification; the
    // "stranger" row below shows what fails without trust.
    TestCertificates::Trust trust;
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    server.AddReply(kOk);
    const QString port = QString::number(server.Port());
    url.replace(QStringLiteral("%P"), port);
    expected.replace("%P", port.toUtf8());

    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    socket.SetRequestHeader("Proxy-Authorization", kProxyCredentials);
    socket.SetRequestHeader("Referer", "http://r.example/");
    socket.Get(url);
    QTRY_COMPARE_WITH_TIMEOUT(events.terminals, 1, 10000);
    QCOMPARE(events.log, QStringList({QStringLiteral("Connected"), QStringLiteral("HeadersReceived 200"),
                                      QStringLiteral("ReceiveProgress"), QStringLiteral("PageReceived 200")}));
    QCOMPARE(events.content, QByteArray("ok"));
    QCOMPARE(events.url, url);
    // Exactly one request, and it equals the expected bytes, so the Proxy-Authorization set above
    // is not among them.
    QCOMPARE(server.Requests(), QList<QByteArray>{expected});
    // The owner's header stays for later requests.
    QCOMPARE(socket.requestHeaders.Value("Proxy-Authorization"), kProxyCredentials);
}

void tst_HTTPSocket::httpsInEverySplit_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("close"); // false: the server holds the connection
    // The body holds its own CR LF CR LF, a NUL and high bytes, so a wrong end of the header block
    // or text handling would change it.
    const QByteArray body = Bytes("PUZ\r\n\r\n\0\xff\xfe body\r\n");
    QTest::newRow("ends with the close") << "HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\n" + body << body << true;
    // An HTTP/1.1 answer with a length and a surplus, on a held connection: the surplus must be
    // dropped and the end must not wait for a close.
    QTest::newRow("ends at its length, connection held")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body + "surplus"
        << body << false;
}

void tst_HTTPSocket::httpsInEverySplit()
{
    // Over TLS every piece the server writes arrives as a record of its own.
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, body);
    QFETCH(bool, close);
    TestCertificates::Trust trust;
    TestFolders folders;
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    // The whole reply, then one byte at a time, then each two-piece cut.
    QList<QList<QByteArray>> plays{{reply}, ScriptedHttpServer::OneByteAtATime(reply)};
    for (int at = 1; at < reply.size(); ++at) {
        plays.append(ScriptedHttpServer::SplitAt(reply, at));
    }
    // One object for every play, as the download run uses one for every day.
    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    TransactionEnds ends(socket);
    QSignalSpy ended(&ends, &TransactionEnds::Ended);
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    for (int i = 0; i < plays.size(); ++i) {
        server.AddReply(ScriptedHttpServer::Reply{plays.at(i), close});
        events.Clear();
        socket.Get(server.Url(QStringLiteral("/f.puz")), file);
        // The terminal event may already have come; `wait` is called only when it has not.
        if (ended.count() <= i) {
            QVERIFY(ended.wait(10000));
        }
        const QString play = QStringLiteral("play %1: ").arg(i);
        QVERIFY2(events.log.last() == QStringLiteral("DownloadComplete 200"),
                 qPrintable(play + events.log.join(QLatin1Char(','))));
        QVERIFY2(file.ReadAll() == body, qPrintable(play + QString::fromLatin1(file.ReadAll().toHex())));
        QCOMPARE(events.progressData, body);
        QCOMPARE(events.log.first(), QStringLiteral("Connected"));
        // Closes the held connection so it cannot carry over into the next play.
        server.CloseConnections();
    }
    QTest::qWait(50);
    // Exactly one end per play, after the settling wait.
    QCOMPARE(ended.count(), plays.size());
    QCOMPARE(server.Connections(), plays.size());
}

void tst_HTTPSocket::httpsCertificateFailures_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<int>("code");
    QTest::newRow("expired") << "expired" << int(TlsError::CertificateExpired);
    QTest::newRow("another host's") << "other-host" << int(TlsError::HostNameMismatch);
    QTest::newRow("unknown authority") << "stranger" << int(TlsError::UntrustedCertificate);
}

// Each bad certificate fails the transaction with its own TLS code, before any request goes out.
void tst_HTTPSocket::httpsCertificateFailures()
{
    QFETCH(QString, certificate);
    QFETCH(int, code);
    TestCertificates::Trust trust;
    TestFolders folders;
    // The server presents the named certificate from the test set.
    ScriptedHttpServer server(TestCertificates::Server(certificate));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\nnot for you"));
    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    socket.Get(server.Url(), file);
    QTRY_COMPARE_WITH_TIMEOUT(events.terminals, 1, 10000);
    QCOMPARE(events.log, QStringList{QStringLiteral("Error %1").arg(code)});
    QCOMPARE(socket.ErrorCode(), code);
    // Nothing went to the server, nothing came from it.
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(server.Requests().first(), QByteArray());
    QCOMPARE(file.ReadAll(), QByteArray());
}

void tst_HTTPSocket::httpsSynchronous()
{
    TestCertificates::Trust trust;
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\npage body"));
    HTTPSocket socket;
    QCOMPARE(socket.Get(server.Url(), 5), QByteArray("page body"));
    QCOMPARE(socket.ErrorCode(), 0);

    ScriptedHttpServer expired(TestCertificates::Server(QStringLiteral("expired")));
    expired.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\nnot for you"));
    HTTPSocket other;
    // A second socket meets the expired certificate synchronously: empty result and the TLS code.
    QCOMPARE(other.Get(expired.Url(), 5), QByteArray());
    QCOMPARE(other.ErrorCode(), int(TlsError::CertificateExpired));
}

void tst_HTTPSocket::httpsPicksTheConnection_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("peerName"); // empty: plain
    QTest::addColumn<bool>("tunnel");
    // https without a port connects to 443, not to DefaultPort.
    QTest::newRow("https on 443") << "https://h.example/f"
                                  << ""
                                  << "h.example" << 443 << "h.example" << false;
    QTest::newRow("https on its own port") << "https://h.example:8443/f"
                                           << ""
                                           << "h.example" << 8443 << "h.example" << false;
    // The brackets of an IPv6 literal are dropped from both the address and the peer name.
    QTest::newRow("https to an IPv6 literal") << "https://[::1]:8443/f"
                                              << ""
                                              << "::1" << 8443 << "::1" << false;
    // Plain http without a port uses DefaultPort, here 8000.
    QTest::newRow("http on the default port") << "http://h.example/f"
                                              << ""
                                              << "h.example" << 8000 << "" << false;
    // https through a proxy connects to the proxy, opening the secure connection plainly first for
    // CONNECT, and checks the certificate against the origin host.
    QTest::newRow("https through a proxy") << "https://h.example/f"
                                           << "proxy.example"
                                           << "proxy.example" << 3128 << "h.example" << true;
    // Plain http through a proxy uses the plain connection to the proxy, with no tunnel.
    QTest::newRow("http through a proxy") << "http://h.example/f"
                                          << "proxy.example"
                                          << "proxy.example" << 3128 << "" << false;
}

// Hands the socket two harness connections and checks which one it opens, to what address and
// port, and whether TLS is started on a plain connection first for a tunnel.
void tst_HTTPSocket::httpsPicksTheConnection()
{
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, peerName);
    QFETCH(bool, tunnel);
    HTTPSocket socket;
    // Two feeding connections tell which one the engine opens.
    auto* plain = new FeedingConnection;
    auto* secure = new FeedingConnection;
    socket.SetConnectionsForTesting(plain, secure);
    socket.DefaultPort = 8000;
    socket.HTTPProxyAddress = proxy;
    socket.HTTPProxyPort = 3128;
    socket.Get(url);
    // An empty peer name marks rows where the plain connection must be used.
    FeedingConnection* used = peerName.isEmpty() ? plain : secure;
    FeedingConnection* unused = peerName.isEmpty() ? secure : plain;
    QCOMPARE(used->opened, 1);
    QCOMPARE(unused->opened, 0);
    QCOMPARE(used->openedPlain, tunnel ? 1 : 0);
    QCOMPARE(used->Address(), address);
    QCOMPARE(used->Port(), port);
    // The socket reports the same address and port as the connection it opened.
    QCOMPARE(socket.Address(), address);
    QCOMPARE(socket.Port(), port);
    if (!peerName.isEmpty()) {
        QCOMPARE(secure->PeerName(), peerName);
    }
}

void tst_HTTPSocket::tunnelAnswersInEverySplit_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome"); // "tunnel", or the terminal event
    QTest::addColumn<QByteArray>("content");
    // Any 2xx answer opens the tunnel, with or without fields, and with LF alone (the 204 row).
    QTest::newRow("200") << QByteArray("HTTP/1.0 200 Connection established\r\n\r\n") << "tunnel" << QByteArray();
    QTest::newRow("200 with fields, HTTP/1.1")
        << QByteArray("HTTP/1.1 200 OK\r\nProxy-agent: p\r\n\r\n") << "tunnel" << QByteArray();
    QTest::newRow("204 with LF alone") << QByteArray("HTTP/1.0 204 Fine\n\n") << "tunnel" << QByteArray();
    // A refusing proxy's answer ends the transaction like a page, and its body goes to the file.
    QTest::newRow("407 and its page") << QByteArray("HTTP/1.0 407 Proxy Authentication Required\r\n"
                                                    "Proxy-Authenticate: Basic realm=\"p\"\r\n\r\n<p>who?</p>")
                                      << "DownloadComplete 407" << QByteArray("<p>who?</p>");
    QTest::newRow("502 of announced length") << QByteArray("HTTP/1.0 502 Bad Gateway\r\nContent-Length: 3\r\n\r\nbad")
                                             << "DownloadComplete 502" << QByteArray("bad");
    QTest::newRow("401 is not retried") << QByteArray("HTTP/1.0 401 Unauthorized\r\n\r\nno") << "DownloadComplete 401"
                                        << QByteArray("no");
    // Bytes after the 200, before any TLS exchange, fail the handshake rather than count as an
    // answer.
    QTest::newRow("200, then bytes before any hello")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nHTTP/1.0 200 OK\r\n\r\nforged")
        << QStringLiteral("Error %1").arg(int(TlsError::HandshakeFailed)) << QByteArray();
    // No answer at all ends with status 0, as a plain close does.
    QTest::newRow("no answer at all") << QByteArray() << "DownloadComplete 0" << QByteArray();
}

// Sends CONNECT through a harness proxy and feeds the proxy's answer cut in two at every offset.
// It checks whether the tunnel opens and, if not, which event ends the transaction.
void tst_HTTPSocket::tunnelAnswersInEverySplit()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, content);
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    // CONNECT carries Host and the proxy's credentials only, without the Accept lines or the
    // Referer.
    const QByteArray connect = "CONNECT h.example:443 HTTP/1.0\r\nHost: h.example:443\r\n"
                               "Proxy-Authorization: " +
                               kProxyCredentials + "\r\n\r\n";
    for (int at = 0; at <= answer.size(); ++at) {
        const QString split = QStringLiteral("split at %1").arg(at);
        HTTPSocket socket;
        FeedingConnection& peer = FeedingConnection::Into(socket);
        Events events;
        events.Attach(socket);
        socket.HTTPProxyAddress = QStringLiteral("proxy.example");
        socket.HTTPProxyPort = 3128;
        socket.SetRequestHeader("Proxy-Authorization", kProxyCredentials);
        socket.SetRequestHeader("Referer", "http://r.example/");
        socket.Get(QStringLiteral("https://h.example/d/f.puz"), file);
        // The tunnel starts on a plain connection.
        QCOMPARE(peer.openedPlain, 1);
        peer.Establish();
        QCOMPARE(peer.sent, connect);
        peer.Feed(answer.left(at));
        peer.Feed(answer.mid(at));
        if (outcome == QLatin1String("tunnel")) {
            // The tunnel's own setup is not news to the owner: not even Connected.
            QVERIFY2(events.log.isEmpty(), qPrintable(split));
            // TLS started once and nothing more was sent: the request waits for the handshake.
            QCOMPARE(peer.encryptionsStarted, 1);
            QCOMPARE(peer.sent, connect);
            // The handshake is through: now the owner hears of the connection, and the request
            // goes out with the path alone and without the proxy's credentials.
            peer.Establish();
            QCOMPARE(events.log, QStringList{QStringLiteral("Connected")});
            // The request names the path alone. Host has no port because 443 is the default for
            // https.
            QCOMPARE(peer.sent.mid(connect.size()), "GET /d/f.puz HTTP/1.0\r\n" + kAcceptLines +
                                                        "Referer: http://r.example/\r\nHost: h.example\r\n\r\n");
            peer.Feed("HTTP/1.0 200 OK\r\n\r\nthe file");
            peer.PeerClose();
            QCOMPARE(events.log.last(), QStringLiteral("DownloadComplete 200"));
            QCOMPARE(events.content, QByteArray("the file"));
            continue;
        }
        // Answers without a length end only at the close.
        if (events.terminals == 0) {
            peer.PeerClose();
        }
        QCOMPARE(events.terminals, 1);
        QVERIFY2(events.log.last() == outcome, qPrintable(split + QLatin1Char(' ') + events.log.join(',')));
        // A refused tunnel never raised Connected.
        QCOMPARE(events.connected, 0);
        QCOMPARE(peer.sent, connect);
        if (outcome.startsWith(QLatin1String("DownloadComplete"))) {
            // TLS never started on a refused tunnel.
            QCOMPARE(peer.encryptionsStarted, 0);
            QCOMPARE(events.content, content);
        }
    }
}

void tst_HTTPSocket::tunnelHandshakeFails()
{
    // The tunnel opens, then the server's certificate fails: the transaction fails with the
    // certificate's code, and nothing but CONNECT was sent.
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    HTTPSocket socket;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    socket.HTTPProxyAddress = QStringLiteral("proxy.example");
    socket.Get(QStringLiteral("https://h.example/f.puz"), file);
    peer.Establish();
    // Snapshot of the CONNECT bytes, to show nothing was added later.
    const QByteArray connect = peer.sent;
    peer.Feed("HTTP/1.0 200 OK\r\n\r\n");
    QCOMPARE(peer.encryptionsStarted, 1);
    // The close carries a TLS error, as a failed handshake would.
    peer.PeerClose(TlsError::HostNameMismatch);
    QCOMPARE(events.log, QStringList{QStringLiteral("Error %1").arg(int(TlsError::HostNameMismatch))});
    QCOMPARE(socket.ErrorCode(), int(TlsError::HostNameMismatch));
    QCOMPARE(peer.sent, connect);
    QCOMPARE(file.ReadAll(), QByteArray());
}

void tst_HTTPSocket::tunnelThroughScriptedProxy_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("proxyAnswer");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("tunnel") << "tessaly.test" << QByteArray("HTTP/1.0 200 Connection established\r\n\r\n")
                            << "DownloadComplete 200" << Bytes("PUZ\r\n\0\xff!!");
    // The refusal has a length, so the page is whole without a close.
    QTest::newRow("tunnel refused") << "tessaly.test"
                                    << QByteArray("HTTP/1.0 403 Forbidden\r\nContent-Length: 4\r\n\r\nnope")
                                    << "DownloadComplete 403" << QByteArray("nope");
    // The host is not the one the server's certificate names.
    QTest::newRow("host not in the certificate")
        << "elsewhere.test" << QByteArray("HTTP/1.0 200 Connection established\r\n\r\n")
        << QStringLiteral("Error %1").arg(int(TlsError::HostNameMismatch)) << QByteArray();
}

void tst_HTTPSocket::tunnelThroughScriptedProxy()
{
    // The proxy relays the tunnel to the local TLS server whatever host CONNECT names, so the
    // certificate is checked against a host name and the hello names it (SNI).
    QFETCH(QString, host);
    QFETCH(QByteArray, proxyAnswer);
    QFETCH(QString, terminal);
    QFETCH(QByteArray, file);
    TestCertificates::Trust trust;
    TestFolders folders;
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n") + Bytes("PUZ\r\n\0\xff!!"));
    // Relays each tunnel to the scripted TLS server whatever authority CONNECT names.
    TunnelProxy proxy(server.Port());
    proxy.SetAnswer(proxyAnswer);

    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    socket.HTTPProxyAddress = QStringLiteral("127.0.0.1");
    socket.HTTPProxyPort = proxy.Port();
    socket.SetRequestHeader("Proxy-Authorization", kProxyCredentials);
    // host:port, as CONNECT and Host must carry it. The port is not 443, so it stays in Host.
    const QByteArray authority = host.toUtf8() + ':' + QByteArray::number(server.Port());
    const FolderItem target = folders.Work().Child(QStringLiteral("f.puz"));
    socket.Get(QStringLiteral("https://") + QString::fromUtf8(authority) + QStringLiteral("/d/f.puz"), target);
    QTRY_COMPARE_WITH_TIMEOUT(events.terminals, 1, 10000);
    QCOMPARE(events.log.last(), terminal);
    QCOMPARE(target.ReadAll(), file);

    // Exactly one CONNECT reached the proxy.
    QCOMPARE(proxy.Heads(), QList<QByteArray>{"CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority +
                                              "\r\nProxy-Authorization: " + kProxyCredentials + "\r\n\r\n"});
    const QByteArray tunnel = proxy.Tunnels().value(0);
    // `mid(6)` drops "Basic ", so the encoded credentials themselves are looked for in the relayed
    // bytes.
    QVERIFY(!tunnel.contains(kProxyCredentials.mid(6)));
    QVERIFY(!tunnel.contains("Proxy-Authorization"));
    if (terminal == QLatin1String("DownloadComplete 200")) {
        QCOMPARE(events.log.first(), QStringLiteral("Connected"));
        // The TLS exchange names the host, so the certificate was matched against that name.
        QVERIFY(tunnel.contains(host.toUtf8()));
        QCOMPARE(server.Requests(),
                 QList<QByteArray>{"GET /d/f.puz HTTP/1.0\r\n" + kAcceptLines + "Host: " + authority + "\r\n\r\n"});
    } else {
        // A refused tunnel or a failed handshake raises no Connected and sends no request.
        QCOMPARE(events.connected, 0);
        QVERIFY(server.Requests().value(0).isEmpty());
    }
}

void tst_HTTPSocket::tunnelThroughTinyproxy_data()
{
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<QString>("terminal");
    QTest::newRow("with credentials") << true << "DownloadComplete 200";
    QTest::newRow("without credentials") << false << "DownloadComplete 407";
}

// Runs a Tinyproxy helper that demands the given credentials and fetches a TLS page through its
// tunnel. Without credentials the proxy's 407 page becomes the download.
void tst_HTTPSocket::tunnelThroughTinyproxy()
{
    QFETCH(bool, credentials);
    QFETCH(QString, terminal);
    TestCertificates::Trust trust;
    TestFolders folders;
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    const QByteArray body = Bytes("PUZ\r\n\0\xff tinyproxy");
    server.AddReply("HTTP/1.0 200 OK\r\n\r\n" + body);
    Tinyproxy tinyproxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    // Fails with the helper's own error text when the proxy could not start.
    QVERIFY2(tinyproxy.IsRunning(), qPrintable(tinyproxy.Error()));

    HTTPSocket socket;
    Events events;
    events.Attach(socket);
    socket.HTTPProxyAddress = QStringLiteral("127.0.0.1");
    socket.HTTPProxyPort = tinyproxy.Port();
    if (credentials) {
        socket.SetRequestHeader("Proxy-Authorization", kProxyCredentials);
    }
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    socket.Get(server.Url(QStringLiteral("/d/f.puz")), file);
    QTRY_COMPARE_WITH_TIMEOUT(events.terminals, 1, 20000);
    QCOMPARE(events.log.last(), terminal);
    const QByteArray connectLine = "CONNECT 127.0.0.1:" + QByteArray::number(server.Port()) + " HTTP/1.0";
    // The proxy's log is polled until the CONNECT line appears.
    QTRY_VERIFY(tinyproxy.Log().contains(connectLine));
    if (credentials) {
        QCOMPARE(file.ReadAll(), body);
        QCOMPARE(server.Requests().size(), 1);
        QVERIFY(server.Requests().first().startsWith("GET /d/f.puz HTTP/1.0\r\n"));
        // The proxy's credentials do not reach the origin server inside the tunnel.
        QVERIFY(!server.Requests().first().contains("Proxy-Authorization"));
    } else {
        QVERIFY(file.ReadAll().contains("Proxy Authentication Required"));
        // The refusal came from the proxy; the server was never contacted.
        QCOMPARE(server.Connections(), 0);
    }
}

namespace {

// Announces a chunked body; the rows append the chunks.
const QByteArray kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// The answer to every transaction after the first in the tests of kept connections.
const QByteArray kSecondAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo";

// The request a kept-alive GET of `path` from host h sends.
QByteArray KeptAliveGet(const QByteArray& path)
{
    return "GET " + path + " HTTP/1.1\r\n" + kAcceptLines + "Host: h\r\n\r\n";
}

} // namespace

void tst_HTTPSocket::keptConnection_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("closes"); // the server closes after the reply (some end only then)
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QByteArray>("body"); // what reached the sink before the end
    QTest::addColumn<bool>("kept");       // the next GET goes on the same connection
    QTest::addColumn<bool>("stray");      // bytes nobody asked for came: no connection to the server is kept again

    const auto add = [](const char* name, const QByteArray& reply, bool closes, const QString& terminal,
                        const QByteArray& body, bool kept, bool stray = false) {
        QTest::newRow(name) << reply << closes << terminal << body << kept << stray;
    };
    const QString ok = QStringLiteral("DownloadComplete 200");
    const QString broken = QStringLiteral("Error %1").arg(int(HttpError::ChunkedBodyBroken));

    // A Content-Length body on HTTP/1.1 ends at its length, and the connection stays for the next
    // GET.
    add("Content-length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, ok, "hello", true);
    add("404 with its length", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", false,
        QStringLiteral("DownloadComplete 404"), "gone", true);
    // The extension ";x=1" is ignored and the trailer line is consumed, so "hello world" is all
    // that reaches the sink.
    add("chunked, extensions and a trailer", kChunkedHead + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n",
        false, ok, "hello world", true);
    add("chunked, LF alone", kChunkedHead + "5\nhello\n0\n\n", false, ok, "hello", true);
    add("chunked, many small chunks", kChunkedHead + QByteArray("1\r\nx\r\n").repeated(40) + "0\r\n\r\n", false, ok,
        QByteArray(40, 'x'), true);
    // The interim 100 answer is skipped, and the real answer follows on the same connection.
    add("interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
        ok, "ok", true);
    add("204", "HTTP/1.1 204 No Content\r\n\r\n", false, QStringLiteral("DownloadComplete 204"), "", true);
    // A 304 has no body whatever its Content-Length says, so the 9 announced bytes are not
    // awaited.
    add("304", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", false, QStringLiteral("DownloadComplete 304"),
        "", true);
    // Connection: close and an HTTP/1.0 answer both end fine, but the next GET needs a new
    // connection.
    add("Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", false, ok, "ok",
        false);
    add("HTTP/1.0 answer", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, ok, "ok", false);
    // A body that ends only at the close leaves no connection to keep.
    add("neither length nor chunks: until the close", "HTTP/1.1 200 OK\r\n\r\nbody", true, ok, "body", false);
    // Bytes after the end look like another answer, so the connection is dropped and the server is
    // marked.
    add("bytes past the end", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n", false, ok, "ok",
        false, true);
    // Both framings at once: the chunks are decoded, and the connection is not kept.
    add("chunked and Content-length",
        "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nTransfer-Encoding: chunked\r\n\r\n"
        "2\r\nok\r\n0\r\n\r\n",
        false, ok, "ok", false);
    add("chunked, the close instead of the last blank line", kChunkedHead + "2\r\nok\r\n0\r\n", true, ok, "ok", false);
    // A 101 switch is read to the close as raw body, and nothing is kept.
    add("101", "HTTP/1.1 101 Switching Protocols\r\n\r\nraw", true, QStringLiteral("DownloadComplete 101"), "raw",
        false);
    // Every hostile chunked form fails the transaction, and its connection goes.
    add("chunked: close right after the head", kChunkedHead, true, broken, "", false);
    add("chunked: close inside a size line", kChunkedHead + "2\r\nok\r\n1", true, broken, "ok", false);
    add("chunked: close inside the data", kChunkedHead + "8\r\nbody", true, broken, "body", false);
    add("chunked: close before the data's line end", kChunkedHead + "2\r\nok", true, broken, "ok", false);
    // A size line must be bare hex digits. An empty size, a sign, "0x", a leading blank or
    // trailing text all fail.
    add("chunked: size that is no number", kChunkedHead + "g\r\nbody\r\n0\r\n\r\n", false, broken, "", false);
    add("chunked: no size", kChunkedHead + "\r\nbody\r\n0\r\n\r\n", false, broken, "", false);
    add("chunked: size with a sign", kChunkedHead + "+4\r\nbody\r\n0\r\n\r\n", false, broken, "", false);
    add("chunked: size with 0x", kChunkedHead + "0x4\r\nbody\r\n0\r\n\r\n", false, broken, "", false);
    add("chunked: blank before the size", kChunkedHead + " 4\r\nbody\r\n0\r\n\r\n", false, broken, "", false);
    add("chunked: text after the size", kChunkedHead + "4 four\r\nbody\r\n0\r\n\r\n", false, broken, "", false);
    // Seventeen hex digits do not fit in 64 bits.
    add("chunked: size beyond 64 bits", kChunkedHead + "10000000000000000\r\nx\r\n0\r\n\r\n", false, broken, "", false);
    add("chunked: CR alone ends the size line", kChunkedHead + "4\rbody\r\n0\r\n\r\n", false, broken, "", false);
    // The first 4 bytes are saved before the extra byte fails the chunk.
    add("chunked: data longer than its size", kChunkedHead + "4\r\nbodyX\r\n0\r\n\r\n", false, broken, "body", false);
    add("chunked: no line end after the data", kChunkedHead + "4\r\nbody0\r\n\r\n", false, broken, "body", false);
    add("chunked: CR alone after the data", kChunkedHead + "4\r\nbody\r0\r\n\r\n", false, broken, "body", false);
    add("chunked: CR alone inside a trailer line", kChunkedHead + "0\r\nX: a\rb\r\n\r\n", false, broken, "", false);
}

void tst_HTTPSocket::keptConnection()
{
    // A kept-alive GET and its answer, cut in two at every offset; then the next GET, which goes
    // out at once on the same connection when the answer let it be kept, else on a new one.
    QFETCH(QByteArray, reply);
    QFETCH(bool, closes);
    QFETCH(QString, terminal);
    QFETCH(QByteArray, body);
    QFETCH(bool, kept);
    QFETCH(bool, stray);
    TestFolders folders;
    // One sink for every split, since each new transaction starts it over.
    FileSink sink(folders.Work().Child(QStringLiteral("f.puz")));
    for (int at = 0; at <= reply.size(); ++at) {
        const QString split = QStringLiteral("split at %1: ").arg(at);
        HTTPSocket socket;
        socket.KeepAlive = true;
        FeedingConnection& peer = FeedingConnection::Into(socket);
        Events events;
        events.Attach(socket);
        socket.Get(QStringLiteral("http://h/1"), sink);
        peer.Establish();
        QCOMPARE(peer.sent, KeptAliveGet("/1"));
        peer.Feed(reply.left(at));
        peer.Feed(reply.mid(at));
        // Rows whose answer ends at the close get it only if not already ended.
        if (closes && events.terminals == 0) {
            peer.PeerClose();
        }
        QCOMPARE(events.terminals, 1);
        QVERIFY2(events.log.last() == terminal, qPrintable(split + events.log.join(QLatin1Char(','))));
        // What reached the sink before the end, failures included.
        QVERIFY2(events.progressData == body, qPrintable(split + QString::fromLatin1(events.progressData.toHex())));
        if (terminal.startsWith(QLatin1String("DownloadComplete"))) {
            QCOMPARE(events.content, body);
        }
        // Bytes past the end that come after it are found when the next GET looks at the connection.
        QVERIFY2(peer.PeerConnected() || !kept, qPrintable(split));

        // Sent bytes so far, so the second GET's bytes can be told apart.
        const qsizetype sentBefore = peer.sent.size();
        socket.Get(QStringLiteral("http://h/2"), sink);
        QCOMPARE(peer.opened, kept ? 1 : 2);
        // A new connection sends nothing until it is up.
        if (!kept) {
            QCOMPARE(peer.sent.size(), sentBefore);
            peer.Establish();
        }
        // The second GET is again an HTTP/1.1 request, on whichever connection carries it.
        QCOMPARE(peer.sent.mid(sentBefore), KeptAliveGet("/2"));
        peer.Feed(kSecondAnswer);
        QCOMPARE(events.terminals, 2);
        QCOMPARE(events.log.last(), QStringLiteral("DownloadComplete 200"));
        QCOMPARE(events.content, QByteArray("two"));
        // Connected tells of a new connection only.
        QCOMPARE(events.connected, kept ? 1 : 2);
        // A server that sent bytes nobody asked for gets a connection per request from then on.
        QVERIFY(peer.PeerConnected() != stray);
    }
}

namespace {

// What happens to a kept connection between two transactions.
enum Meanwhile
{
    Idle,       // nothing
    PeerCloses, // the server closes it
    StrayBytes, // bytes nobody asked for arrive on it
};

// How the server treats the second request on the kept connection.
enum Second
{
    Answers,                 // answers it
    ClosesBeforeAnswer,      // closes it without a byte (and the next connection answers)
    ClosesBeforeAnswerTwice, // ... and closes the next connection without a byte too
    ClosesMidAnswer,         // sends part of an answer with a length, then closes
    ClosesMidChunks,         // sends part of a chunked answer, then closes
};

} // namespace

void tst_HTTPSocket::serverLetsTheKeptConnectionGo_data()
{
    QTest::addColumn<int>("meanwhile");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("opened");         // connections opened for both transactions
    QTest::addColumn<int>("secondRequests"); // times the second request was sent
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QByteArray>("content");
    const QString ok = QStringLiteral("DownloadComplete 200");
    QTest::newRow("kept and answered") << int(Idle) << int(Answers) << 1 << 1 << ok << QByteArray("two");
    QTest::newRow("closed while idle") << int(PeerCloses) << int(Answers) << 2 << 1 << ok << QByteArray("two");
    QTest::newRow("bytes nobody asked for while idle")
        << int(StrayBytes) << int(Answers) << 2 << 1 << ok << QByteArray("two");
    QTest::newRow("closed before any byte of the answer: asked again")
        << int(Idle) << int(ClosesBeforeAnswer) << 2 << 2 << ok << QByteArray("two");
    // Asked again once only: the new connection's close without a byte is the answer.
    QTest::newRow("closed before any byte, twice")
        << int(Idle) << int(ClosesBeforeAnswerTwice) << 2 << 2 << QStringLiteral("DownloadComplete 0") << QByteArray();
    // Part of the answer had come, so there is no retry: the 2 bytes received make a completed
    // download, though 3 were announced.
    QTest::newRow("closed in the middle of the answer")
        << int(Idle) << int(ClosesMidAnswer) << 1 << 1 << ok << QByteArray("tw");
    // A chunked answer cut short is an error, as in keptConnection.
    QTest::newRow("closed in the middle of a chunked answer")
        << int(Idle) << int(ClosesMidChunks) << 1 << 1
        << QStringLiteral("Error %1").arg(int(HttpError::ChunkedBodyBroken)) << QByteArray();
}

// Finishes one kept-alive GET, lets the server close, stray or idle, then sends the second GET and
// scripts how the server treats it. The test counts connections, second requests and the way the
// second transaction ends.
void tst_HTTPSocket::serverLetsTheKeptConnectionGo()
{
    QFETCH(int, meanwhile);
    QFETCH(int, second);
    QFETCH(int, opened);
    QFETCH(int, secondRequests);
    QFETCH(QString, terminal);
    QFETCH(QByteArray, content);
    TestFolders folders;
    FileSink sink(folders.Work().Child(QStringLiteral("f.puz")));
    HTTPSocket socket;
    socket.KeepAlive = true;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    QSignalSpy bodyStarts(&socket, &HTTPSocket::HeadersReceived);
    socket.Get(QStringLiteral("http://h/1"), sink);
    peer.Establish();
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    // "one" completes at its 3-byte length, with no close.
    QCOMPARE(events.terminals, 1);
    QVERIFY(peer.PeerConnected());

    if (meanwhile == PeerCloses) {
        peer.PeerClose();
    } else if (meanwhile == StrayBytes) {
        peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstray");
    }
    // Nothing that happens to an idle connection is news to the owner.
    QCOMPARE(events.terminals, 1);

    socket.Get(QStringLiteral("http://h/2"), sink);
    // The engine opens a second connection for the second GET when the kept one is gone or unfit.
    // That connection must come up before the request goes out.
    if (peer.opened == 2) {
        peer.Establish();
    }
    switch (second) {
    case Answers:
        peer.Feed(kSecondAnswer);
        break;
    case ClosesBeforeAnswer:
    case ClosesBeforeAnswerTwice:
        peer.PeerClose();
        // A close before any answer byte is no end for the transaction; the engine opens a new
        // connection and sends again.
        QCOMPARE(events.terminals, 1);
        QCOMPARE(peer.opened, 2);
        peer.Establish();
        if (second == ClosesBeforeAnswer) {
            peer.Feed(kSecondAnswer);
        } else {
            peer.PeerClose();
        }
        break;
    case ClosesMidAnswer:
        peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntw");
        peer.PeerClose();
        break;
    case ClosesMidChunks:
        peer.Feed(kChunkedHead + "3\r\ntw");
        peer.PeerClose();
        break;
    }
    QCOMPARE(events.terminals, 2);
    QCOMPARE(events.log.last(), terminal);
    QCOMPARE(peer.opened, opened);
    // The second request went out once, or twice when asked again.
    QCOMPARE(peer.sent.count(KeptAliveGet("/2")), secondRequests);
    if (terminal.startsWith(QLatin1String("DownloadComplete"))) {
        QCOMPARE(events.content, content);
    }
    // The stray bytes were never taken for an answer.
    QVERIFY(!events.progressData.contains("stray"));
}

void tst_HTTPSocket::keptOnlyForTheSameWay_data()
{
    // Each row runs two kept-alive GETs and says whether the second may reuse the first's
    // connection.
    QTest::addColumn<QString>("firstUrl");
    QTest::addColumn<QString>("firstProxy"); // "address:port", empty for none
    QTest::addColumn<QString>("secondUrl");
    QTest::addColumn<QString>("secondProxy");
    QTest::addColumn<QByteArray>("secondCredentials"); // the proxy's, for the second request
    QTest::addColumn<bool>("reused");

    const QString proxy = QStringLiteral("proxy.example:3128");
    const QByteArray same = kProxyCredentials;
    // The same scheme, host and port reuses the connection. Another port, host or scheme does not,
    // even on the same port number.
    QTest::newRow("same host") << "http://h/1"
                               << ""
                               << "http://h/2"
                               << "" << same << true;
    QTest::newRow("same host, other port") << "http://h/1"
                                           << ""
                                           << "http://h:81/2"
                                           << "" << same << false;
    QTest::newRow("other host") << "http://h/1"
                                << ""
                                << "http://g/2"
                                << "" << same << false;
    QTest::newRow("http, then https") << "http://h/1"
                                      << ""
                                      << "https://h/2"
                                      << "" << same << false;
    QTest::newRow("https, same host") << "https://h/1"
                                      << ""
                                      << "https://h/2"
                                      << "" << same << true;
    QTest::newRow("https, then http on 443") << "https://h/1"
                                             << ""
                                             << "http://h:443/2"
                                             << "" << same << false;
    // Through a plain proxy the target host and the proxy's credentials do not matter; the proxy's
    // address and port do.
    QTest::newRow("proxy, other hosts") << "http://a/1" << proxy << "http://b/2" << proxy << same << true;
    QTest::newRow("proxy, other credentials")
        << "http://a/1" << proxy << "http://a/2" << proxy << QByteArray("Basic b3RoZXI6eA==") << true;
    QTest::newRow("proxy switched off") << "http://a/1" << proxy << "http://a/2"
                                        << "" << same << false;
    QTest::newRow("proxy switched on") << "http://a/1"
                                       << ""
                                       << "http://a/2" << proxy << same << false;
    QTest::newRow("other proxy port") << "http://a/1" << proxy << "http://a/2"
                                      << "proxy.example:3129" << same << false;
    // Through a tunnel the origin and the credentials must both match, since CONNECT carried them.
    QTest::newRow("tunnel, same origin") << "https://a/1" << proxy << "https://a/2" << proxy << same << true;
    QTest::newRow("tunnel, other origin") << "https://a/1" << proxy << "https://b/2" << proxy << same << false;
    QTest::newRow("tunnel, other credentials")
        << "https://a/1" << proxy << "https://a/2" << proxy << QByteArray("Basic b3RoZXI6eA==") << false;
    QTest::newRow("tunnel, then plain through the proxy")
        << "https://a/1" << proxy << "http://a:443/2" << proxy << same << false;
}

// Runs a kept-alive GET to its end, changes the proxy and credentials as the row says, and checks
// whether the second GET reuses the connection at once or waits for a new one.
void tst_HTTPSocket::keptOnlyForTheSameWay()
{
    QFETCH(QString, firstUrl);
    QFETCH(QString, firstProxy);
    QFETCH(QString, secondUrl);
    QFETCH(QString, secondProxy);
    QFETCH(QByteArray, secondCredentials);
    QFETCH(bool, reused);
    HTTPSocket socket;
    socket.KeepAlive = true;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    const auto useProxy = [&socket](const QString& proxy) {
        // An empty row gives an empty address and port 0, since `toInt` on an empty string gives
        // 0.
        socket.HTTPProxyAddress = proxy.section(QLatin1Char(':'), 0, 0);
        socket.HTTPProxyPort = proxy.section(QLatin1Char(':'), 1).toInt();
    };
    useProxy(firstProxy);
    socket.SetRequestHeader("Proxy-Authorization", kProxyCredentials);
    socket.Get(firstUrl);
    peer.Establish();
    // A tunnel opens with CONNECT on a plain connection; the test answers it and completes the
    // handshake before the GET goes out.
    if (peer.openedPlain == 1) {
        QVERIFY(peer.sent.startsWith("CONNECT "));
        peer.Feed("HTTP/1.1 200 Connection established\r\n\r\n");
        QCOMPARE(peer.encryptionsStarted, 1);
        peer.Establish();
    }
    // A kept-alive GET says HTTP/1.1, inside a tunnel too.
    QVERIFY(peer.sent.contains(" HTTP/1.1\r\n"));
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    QCOMPARE(events.log.last(), QStringLiteral("PageReceived 200"));
    QVERIFY(peer.PeerConnected());

    useProxy(secondProxy);
    socket.SetRequestHeader("Proxy-Authorization", secondCredentials);
    const qsizetype sentBefore = peer.sent.size();
    socket.Get(secondUrl);
    QCOMPARE(peer.opened, reused ? 1 : 2);
    if (reused) {
        // The request goes out at once, inside the tunnel when there is one: no second CONNECT.
        QVERIFY(peer.sent.mid(sentBefore).startsWith("GET "));
        QVERIFY(peer.sent.mid(sentBefore).contains(" HTTP/1.1\r\n"));
        peer.Feed(kSecondAnswer);
        QCOMPARE(events.log.last(), QStringLiteral("PageReceived 200"));
        QCOMPARE(events.content, QByteArray("two"));
        // No new handshake on a reused tunnel: TLS started once per tunnel opened, and not at all
        // without one.
        QCOMPARE(peer.encryptionsStarted, peer.openedPlain);
    } else {
        // Not reused: nothing is sent until the new connection comes up, and the old one is
        // released.
        QCOMPARE(peer.sent.size(), sentBefore);
        QVERIFY(!peer.PeerConnected());
    }
}

void tst_HTTPSocket::authenticationOnAKeptConnection()
{
    // A 401 on a kept connection is asked again with the credentials on a new connection, which
    // is then kept in its turn; the credentials go with that one request only.
    HTTPSocket socket;
    socket.KeepAlive = true;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    int asked = 0;
    socket.SetAuthenticationRequiredHandler([&](const InternetHeaders*, QString& name, QString& password) {
        ++asked;
        name = QStringLiteral("user");
        password = QStringLiteral("pass");
        return true;
    });
    socket.Get(QStringLiteral("http://h/1"));
    peer.Establish();
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    QCOMPARE(events.terminals, 1);

    qsizetype sentBefore = peer.sent.size();
    socket.Get(QStringLiteral("http://h/2"));
    // The second GET reuses the kept connection, as KeptAliveGet shows, without credentials.
    QCOMPARE(peer.sent.mid(sentBefore), KeptAliveGet("/2"));
    // The 401 has a length, so it is whole without a close, and the retry opens a new connection
    // at once.
    peer.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 6\r\n\r\ndenied");
    QCOMPARE(asked, 1);
    QCOMPARE(peer.opened, 2);
    sentBefore = peer.sent.size();
    peer.Establish();
    // The retried request carries Authorization after Host.
    QCOMPARE(peer.sent.mid(sentBefore),
             "GET /2 HTTP/1.1\r\n" + kAcceptLines + "Host: h\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n");
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    QCOMPARE(events.terminals, 2);
    QCOMPARE(events.content, QByteArray("secret"));
    // The 401 answer raised no HeadersReceived of its own.
    QCOMPARE(events.headersReceived, 2);

    sentBefore = peer.sent.size();
    socket.Get(QStringLiteral("http://h/3"));
    // The /3 request reuses the retry's connection, without credentials.
    QCOMPARE(peer.opened, 2);
    QCOMPARE(peer.sent.mid(sentBefore), KeptAliveGet("/3"));
}

void tst_HTTPSocket::inactivityOnAKeptConnection()
{
    // An idle kept connection is no transaction and never times out; a request on it that the
    // server never answers does.
    HTTPSocket socket;
    socket.KeepAlive = true;
    socket.InactivityTimeoutMs = 200;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    TransactionEnds ends(socket);
    QSignalSpy ended(&ends, &TransactionEnds::Ended);
    socket.Get(QStringLiteral("http://h/1"));
    peer.Establish();
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    QCOMPARE(ended.count(), 1);
    // The wait is twice the limit, and nothing ends while the connection is idle.
    QVERIFY(!ended.wait(400));
    QVERIFY(peer.PeerConnected());

    socket.Get(QStringLiteral("http://h/2"));
    QCOMPARE(peer.opened, 1);
    // The /2 request gets no answer, so the limit ends it, and the connection goes with it.
    QVERIFY(ended.wait(5000));
    QCOMPARE(events.log.last(), QStringLiteral("Error %1").arg(int(HttpError::InactivityTimeout)));
    QVERIFY(!peer.PeerConnected());
}

void tst_HTTPSocket::movesOnlyTheBodyOnAKeptConnection()
{
    // Bytes move from the connection into the file only as far as the current body (or chunk)
    // goes: the framing and whatever follows are read the usual way.
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    FileSink sink(file);
    HTTPSocket socket;
    socket.KeepAlive = true;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);

    socket.Get(QStringLiteral("http://h/1"), sink);
    peer.Establish();
    // Announced 11, "PUZ\n" brings 4, so exactly the 7 bytes of "-moved-" are moved, and the
    // answer completes with the connection kept.
    peer.movable = "-moved-";
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nPUZ\n");
    QCOMPARE(events.log.last(), QStringLiteral("DownloadComplete 200"));
    QCOMPARE(events.content, QByteArray("PUZ\n-moved-"));
    QVERIFY(peer.PeerConnected());

    socket.Get(QStringLiteral("http://h/2"), sink);
    QCOMPARE(peer.opened, 1);
    // Chunk size b is 11: "PUZ\n" gives 4, "-moved-" the other 7. The framing "\r\n0\r\n\r\n" is
    // not moved.
    peer.movable = "-moved-\r\n0\r\n\r\n";
    peer.Feed(kChunkedHead + "b\r\nPUZ\n");
    QCOMPARE(peer.movable, QByteArray("\r\n0\r\n\r\n"));
    // The chunked answer has not ended yet: the last chunk is still on the connection.
    QCOMPARE(events.terminals, 1);
    // Feeds the leftover framing, which ends the answer.
    peer.Feed(std::exchange(peer.movable, QByteArray()));
    QCOMPARE(events.terminals, 2);
    QCOMPARE(events.content, QByteArray("PUZ\n-moved-"));
    QCOMPARE(sink.Bytes(), qint64(11));
    QVERIFY(peer.PeerConnected());

    // Bytes that wait past the end of an answer on a kept connection may be a second answer: the
    // connection is unfit, and the request is asked again on a new one.
    socket.Get(QStringLiteral("http://h/3"), sink);
    // Past the 7 body bytes, "HTTP/1.1" stays waiting after the end of the /3 answer.
    peer.movable = "-moved-HTTP/1.1";
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nPUZ\n");
    // /3 has not ended: its answer is dropped and the request goes out again on a second
    // connection.
    QCOMPARE(events.terminals, 2);
    QCOMPARE(peer.opened, 2);
    // The new connection starts with nothing waiting on it.
    peer.movable.clear();
    peer.Establish();
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nPUZ3");
    QCOMPARE(events.terminals, 3);
    QCOMPARE(events.content, QByteArray("PUZ3"));
    // The retry started the sink over, so only the 4 bytes of "PUZ3" count.
    QCOMPARE(sink.Bytes(), qint64(4));
}

void tst_HTTPSocket::strayAnswers_data()
{
    // A server that sends an answer nobody asked for, at each moment it can come: the body saved for
    // a request is only ever that request's. The steps after the first answer ("one" on /1):
    //   idle:X      X arrives while no request is out
    //   buffer:X    X waits on the connection, unannounced
    //   get         the next GET (/2; /3 after a second get)
    //   feed:X      X arrives
    //   establish   the connection the engine opened comes up
    // X is "stray" (a whole answer of its own), "two" (the answer to /2) or both joined with "+",
    // in one packet.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("terminal"); // the last transaction's end
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("opened");

    const QString two = QStringLiteral("DownloadComplete 200");
    QTest::newRow("before the next request, announced")
        << "idle:stray,get,establish,feed:two" << two << QByteArray("two") << 2;
    QTest::newRow("before the next request, unannounced")
        << "buffer:stray,get,establish,feed:two" << two << QByteArray("two") << 2;
    QTest::newRow("during the next request, its answer in the same packet")
        << "get,feed:stray+two,establish,feed:two" << two << QByteArray("two") << 2;
    QTest::newRow("during the next request, right after its answer")
        << "get,feed:two+stray,establish,feed:two" << two << QByteArray("two") << 2;
    QTest::newRow("after the next answer, while idle")
        << "get,feed:two,idle:stray,get,establish,feed:two" << two << QByteArray("two") << 2;
    QTest::newRow("once a server sent a stray, no connection of its is kept")
        << "idle:stray,get,establish,feed:two,get,establish,feed:two" << two << QByteArray("two") << 3;
    QTest::newRow("nothing stray: the connection stays")
        << "get,feed:two,get,feed:two" << two << QByteArray("two") << 1;
    // On a new connection, bytes before the request are no answer to it.
    QTest::newRow("server speaks first, before the connection is told")
        << "idle:stray,get,buffer:stray,establish" << QStringLiteral("DownloadComplete 0") << QByteArray() << 2;
    QTest::newRow("server speaks before the connection is up")
        << "idle:stray,get,feed:stray" << QStringLiteral("DownloadComplete 0") << QByteArray() << 2;
}

// Finishes "one" on /1 over a kept connection, then runs the row's steps in order. Its checks are
// the last transaction's end, its content, and the number of connections opened.
void tst_HTTPSocket::strayAnswers()
{
    QFETCH(QString, steps);
    QFETCH(QString, terminal);
    QFETCH(QByteArray, content);
    QFETCH(int, opened);

    const QHash<QString, QByteArray> answers{
        {QStringLiteral("stray"), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstray"},
        {QStringLiteral("two"), kSecondAnswer},
    };
    // Joins the named answers in the order given, e.g. "stray+two" becomes both answers in one
    // feed.
    const auto bytes = [&answers](const QString& names) {
        QByteArray joined;
        for (const QString& name : names.split(QLatin1Char('+'))) {
            joined += answers.value(name);
        }
        return joined;
    };
    TestFolders folders;
    FileSink sink(folders.Work().Child(QStringLiteral("f.puz")));
    HTTPSocket socket;
    socket.KeepAlive = true;
    FeedingConnection& peer = FeedingConnection::Into(socket);
    Events events;
    events.Attach(socket);
    socket.Get(QStringLiteral("http://h/1"), sink);
    peer.Establish();
    peer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    QCOMPARE(events.content, QByteArray("one"));
    QVERIFY(peer.PeerConnected());

    // /1 is already done, so the next GET asks for /2.
    int gets = 1;
    for (const QString& step : steps.split(QLatin1Char(','))) {
        const QString what = step.section(QLatin1Char(':'), 0, 0);
        const QString argument = step.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("get")) {
            // Cleared so the content of "one" cannot match an answer that never came.
            events.content.clear();
            socket.Get(QStringLiteral("http://h/%1").arg(++gets), sink);
        } else if (what == QLatin1String("idle") || what == QLatin1String("feed")) {
            peer.Feed(bytes(argument));
        } else if (what == QLatin1String("buffer")) {
            peer.Buffer(bytes(argument));
        } else if (what == QLatin1String("establish")) {
            peer.Establish();
        }
    }
    // One terminal event per GET, so a stray answer never ended a transaction of its own.
    QCOMPARE(events.terminals, gets);
    QVERIFY2(events.log.last() == terminal, qPrintable(events.log.join(QLatin1Char(','))));
    QCOMPARE(events.content, content);
    if (content.isEmpty()) {
        QCOMPARE(sink.Bytes(), qint64(0));
        // Nothing was asked on the connection that spoke first, and it went.
        QVERIFY(!peer.sent.endsWith(KeptAliveGet("/2") + KeptAliveGet("/2")));
        QVERIFY(!peer.PeerConnected());
    }
    QCOMPARE(peer.opened, opened);
}

void tst_HTTPSocket::keptConnectionOverTheNetwork_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("chunked");
    QTest::newRow("http, Content-length") << false << false;
    QTest::newRow("http, chunked") << false << true;
    QTest::newRow("https, Content-length") << true << false;
    QTest::newRow("https, chunked") << true << true;
}

void tst_HTTPSocket::keptConnectionOverTheNetwork()
{
    // Real sockets: three GETs on one connection, each answer cut into pieces; then the server
    // closes the idle connection, and the next GET goes on a new one.
    QFETCH(bool, tls);
    QFETCH(bool, chunked);
    TestCertificates::Trust trust;
    // The same test over plain TCP or over TLS with the trusted test certificate.
    std::unique_ptr<ScriptedHttpServer> server =
        tls ? std::make_unique<ScriptedHttpServer>(TestCertificates::Server(QStringLiteral("server")))
            : std::make_unique<ScriptedHttpServer>();
    // Both framings give the 8 bytes "PUZ-body": chunks of 3 and 5, or Content-Length 8.
    const QByteArray answer = chunked ? kChunkedHead + "3\r\nPUZ\r\n5\r\n-body\r\n0\r\n\r\n"
                                      : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nPUZ-body");
    // One byte per piece, with no pause, on a connection the server keeps for later requests.
    ScriptedHttpServer::Reply reply{ScriptedHttpServer::OneByteAtATime(answer)};
    reply.pauseMilliseconds = 0;
    reply.keepAlive = true;
    server->AddReply(reply);
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f.puz"));
    FileSink sink(file);
    HTTPSocket socket;
    socket.KeepAlive = true;
    Events events;
    events.Attach(socket);
    TransactionEnds ends(socket);
    QSignalSpy ended(&ends, &TransactionEnds::Ended);
    for (int day = 1; day <= 4; ++day) {
        if (day == 4) {
            // Before the fourth GET the server drops the idle connection, so that GET must open a
            // new one.
            server->CloseConnections();
        }
        socket.Get(server->Url(QStringLiteral("/%1").arg(day)), sink);
        QVERIFY(ended.wait(10000));
        QCOMPARE(events.log.last(), QStringLiteral("DownloadComplete 200"));
        QCOMPARE(file.ReadAll(), QByteArray("PUZ-body"));
    }
    QCOMPARE(events.terminals, 4);
    // Three GETs on the first connection and one on the second.
    QCOMPARE(server->Connections(), 2);
    QCOMPARE(server->RequestCount(), 4);
    // The first connection's record holds three HTTP/1.1 request lines, one per GET it carried.
    QCOMPARE(server->Requests().first().count(" HTTP/1.1\r\n"), 3);
}

QTEST_GUILESS_MAIN(tst_HTTPSocket)
#include "tst_HTTPSocket.moc"
