#pragma once

#include "core/base/ErrorCodes.h"
#include "core/base/FolderItem.h"
#include "core/http/ConnectionRoute.h"
#include "core/http/FileSink.h"
#include "core/http/HttpRequest.h"
#include "core/http/InactivityWatch.h"
#include "core/http/InternetHeaders.h"
#include "core/http/MemorySink.h"
#include "core/http/RequestSettings.h"
#include "core/http/RequestTemplate.h"
#include "core/http/ResponseReader.h"
#include "core/http/SOAPSocket.h"
#include "core/net/Connection.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// An HTTP client for one transaction at a time: GET, POST or HEAD, directly or through a web
// proxy, with the body kept in memory or written to a file (a FileSink). Redirections are not
// followed; 401 is retried once per answer of the AuthenticationRequired handler, on a new
// connection. The URL's scheme picks plain TCP or verified TLS, and https through a proxy goes
// through a CONNECT tunnel (see ConnectionRoute); a proxy that refuses the tunnel answers with the
// transaction's response, without Connected. ResponseReader says where a response ends: after its
// announced Content-length (the transaction completes at once), else at the server's close; a HEAD
// response with its header block. A body cut short by the close completes with what came.
//
// Requests go out as HTTP/1.0 over a connection of their own, which goes when the response ends.
// With KeepAlive, asynchronous GETs go out as HTTP/1.1 instead (the same header lines) and may also
// be answered with a chunked body (decoded; a malformed or cut one fails with
// HttpError::ChunkedBodyBroken); a connection whose response allowed it (see ResponseReader) stays
// open, idle, and the next such GET that goes the same way is sent on it at once, without
// Connected: over TLS in the same session, through a proxy on the same connection to it or in the
// same tunnel. When the server has closed the kept connection by then, or closes it before any
// byte of the answer, the request goes once more on a new connection. Nothing is ever pipelined.
//
// A connection carries exactly one answer per request. Bytes that come while no request is out
// make a kept connection unusable: it is closed, and the next request opens a new one. Before a
// request goes out on a kept connection, nothing may wait on it (else a new one is opened). Bytes
// that come on a new connection before the request went out complete the transaction without a
// valid response (status 0). When an answer on a kept connection is followed at once by more
// bytes, two answers came for one request and which is this request's cannot be told: the request
// goes once more on a new connection. (Whatever comes after an answer on a new connection is not
// part of it, and the connection is not kept.) A server that sent bytes nobody asked for on a kept
// connection gets a connection per request from then on. No client can tell a stray answer that
// comes alone, after the request went out and before the real one, from the real one: the first
// such answer from a server is taken as the request's, and the rules above catch it at the latest
// when the real one follows.
//
// Every transaction ends with exactly one terminal event: DownloadComplete (into a file),
// PageReceived (in memory), nothing for HEAD (HeadersReceived carries its result), or Error.
// Synchronous calls raise no events (except the AuthenticationRequired handler) and end with the
// page complete or ErrorCode() set. Disconnect(), Close() and a new starting call abandon the
// transaction in flight: the connection goes, the download file is closed with the bytes written
// so far, and no event is raised for it, then or later.
//
// Error codes (the Error event and ErrorCode(); each is explained in base/ErrorCodes.h): the
// HttpError codes, DownloadFile (1: the file cannot be opened, raised inside the starting call,
// or its bytes did not all reach it), HeaderBlockTooLarge (2), InactivityTimeout (3, asynchronous
// calls), ChunkedBodyBroken (4, kept-alive GETs) and SynchronousTimeout (-1); and when the
// connection fails before it is established, its SocketError or TlsError code, passed on (over
// TLS nothing was then sent to that server).
//
// ReceiveProgress reports each piece of the body. Into a file, bytes waiting on the connection are
// moved there directly once the sink has the body's first line; their ReceiveProgress carries the
// new count but no bytes. Headers handed to events and returned by PageHeaders() belong to this
// object and stay valid until the next response's connection comes up (until the next starting
// call, when that one goes on a kept connection).
class HTTPSocket : public QObject, public RequestTemplate, public SOAPSocket
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeaderBlock = ResponseReader::kMaxHeaderBlock;

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    int DefaultPort = 80;
    QString HTTPProxyAddress;
    int HTTPProxyPort = 0;
    bool Yield = false;
    // How long an asynchronous transaction may go without its connection coming up or a byte
    // arriving before it fails with HttpError::InactivityTimeout; 0 or less waits for ever.
    // Read when a transaction starts and again whenever its limit would run out.
    int InactivityTimeoutMs = 60000;
    // Asynchronous GETs go out as HTTP/1.1 and keep their connection for the next (see above);
    // false asks with HTTP/1.0 on a connection per request. Read when a transaction starts.
    bool KeepAlive = false;

    void SetPostContent(const QByteArray& content, const QByteArray& type) override
    {
        RequestTemplate::SetPostContent(content, type);
    }

    void Get(const QString& url) { Run(url, "GET", nullptr); }
    void Get(const QString& url, const FolderItem& file) { Run(url, "GET", OwnDownloadFile(file)); }
    // The body goes into `sink`, which stays the caller's and must outlive the transaction; it
    // ends in DownloadComplete (with sink.File()) or Error, like Get(url, file).
    void Get(const QString& url, FileSink& sink) { Run(url, "GET", &sink); }
    // The same, going out as `request` says: its proxy, form, time-out and header lines are set on
    // this object first (they stay set for later calls, as if set one by one).
    void Get(const QString& url, FileSink& sink, const RequestSettings& request)
    {
        Apply(request);
        Run(url, "GET", &sink);
    }
    // Sets the proxy fields, KeepAlive, InactivityTimeoutMs and the header lines from `request`.
    void Apply(const RequestSettings& request);
    void Post(const QString& url) { Run(url, "POST", nullptr); }
    void Post(const QString& url, const FolderItem& file) { Run(url, "POST", OwnDownloadFile(file)); }
    void GetHeaders(const QString& url) { Run(url, "HEAD", nullptr); }

    QByteArray Get(const QString& url, int timeout) override { return Page(url, "GET", timeout); }
    QByteArray Post(const QString& url, int timeout) override { return Page(url, "POST", timeout); }
    bool Get(const QString& url, const FolderItem& file, int timeout) { return Download(url, "GET", file, timeout); }
    bool Post(const QString& url, const FolderItem& file, int timeout) { return Download(url, "POST", file, timeout); }
    const InternetHeaders* GetHeaders(const QString& url, int timeout);

    int ErrorCode() const override { return mErrorCode; }
    // The response's headers, or null before they arrive and when the block held no field.
    const InternetHeaders* PageHeaders() const;
    int HTTPStatusCode() const { return _reader.Status(); }

    // Sends a GET of `url` now, behind the request of the transaction in flight, on its connection
    // (HTTP/1.1 pipelining; the server answers in order). Only behind an asynchronous kept-alive GET
    // whose request went out on an established connection to the same place, directly or through
    // a tunnel (never through a plain proxy), with the same proxy settings in `request`, to a
    // server that never spoke unasked. The next starting call for `url` then takes its answer
    // instead of asking again, provided every request sent ahead before it was taken in order.
    // False, and nothing sent, when it cannot go.
    bool SendAhead(const QString& url, const RequestSettings& request);
    // Requests sent ahead and not yet taken by their transactions.
    int AheadCount() const { return int(_ahead.size()); }
    // The connection of the last transaction stays open for the next one.
    bool KeepsConnection() const { return _route.Kept(); }
    // Requests sent ahead were lost unanswered since the last call: the connection closed or
    // failed with them owed, a response said it was the last, or a starting call asked for
    // another URL first. Their transactions ask again on a new connection.
    bool TakeAheadLost();

    // Abandons the transaction in flight, if any, and drops the connection, kept or not.
    void Disconnect();
    void Close() { Disconnect(); }
    // Where the current (or last) transaction connects: the URL's host or the proxy.
    QString Address() const { return _route.Address(); }
    int Port() const { return _route.Port(); }

    // Replaces the connections the engine picks from: `plain` for plain HTTP, `tls` for https.
    // The engine takes both (they may be one object). For tests that play the connection.
    void SetConnectionsForTesting(Connection* plain, TlsConnection* tls)
    {
        Disconnect();
        _route.Replace(plain, tls);
    }

Q_SIGNALS:
    void PageReceived(const QString& url, int httpStatus, const InternetHeaders* headers, const QByteArray& content);
    void ReceiveProgress(int bytesReceived, int totalBytes, const QByteArray& newData);
    void Connected();
    void DownloadComplete(const QString& url, int httpStatus, const InternetHeaders* headers, const FolderItem& file);
    void Error(int code);
    void HeadersReceived(const InternetHeaders* headers, int httpStatus);

private:
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

    InternetHeaders& GetRequestHeaders() override { return requestHeaders; }

    // Every starting call; one with a `timeout` waits for the end.
    void Run(const QString& url, const QByteArray& method, FileSink* file, std::optional<int> timeout = {});
    QByteArray Page(const QString& url, const QByteArray& method, int timeout);
    bool Download(const QString& url, const QByteArray& method, const FolderItem& file, int timeout);
    FileSink* OwnDownloadFile(const FolderItem& file);
    void DoConnect(const QString& url, const QByteArray& method, FileSink* file);
    // Sends the request (HTTP/1.0 or 1.1, as the transaction's form says).
    void SendRequest();
    bool SetDownloadFile(FileSink* file);
    // Closes the download file and forgets it; false when its bytes did not all reach it.
    bool KillDownloadStream();
    void ResetVariables();
    void HandleNewData();
    void ReceiveStep();
    bool HandleHead();
    void ProcessData(const QByteArray& data);
    bool MoveBodyToFile();
    void EmitProgress(const QByteArray& data);
    void ProcessPage();
    // Ends the transaction with `code`; the connection goes.
    void SetError(int code);
    // The server sent bytes before it was asked: the transaction completes as one without a
    // valid response (status 0), and the connection goes.
    void AnsweredUnasked();
    // Where the transaction connects, as _straySenders keeps it.
    QString RouteKey() const;
    // The server at the route sent an answer nobody asked for: its connections are not kept again.
    void NoteStraySender();
    // Forgets the requests sent ahead and the bytes kept for them, noting that they were lost.
    void DropAhead();
    void WaitForPage();
    bool IsCurrent(quint64 transaction) const { return transaction == _transaction && !_ended; }

    ResponseReader _reader;
    // How the current transaction asks: HTTP/1.1 on a connection that may be kept, or HTTP/1.0.
    ResponseReader::Form _form = ResponseReader::Form::Http10;
    // The request went out on a connection kept from an earlier transaction: the server may have
    // let it go before it read the request, and a close before any byte of the answer means that.
    bool _onKeptConnection = false;
    // The transaction's request (or the proxy's CONNECT) went out on the connection in use: only
    // then may bytes from the server be an answer.
    bool _asked = false;
    HttpRequest::URL _url;
    // The file of a file transaction (the caller's sink or _ownDownloadFile), else null.
    FileSink* _downloadFile = nullptr;
    std::unique_ptr<FileSink> _ownDownloadFile;
    MemorySink _pageBuffer;
    bool _pageComplete = false;
    QByteArray _httpAction;
    QString _processingURL;
    bool _connectionValid = false;
    bool synchronous = false;
    int timeoutSeconds = 0;
    int mErrorCode = 0;
    bool threadProtection = false;

    // Changes with every transaction: code below an event handler that started or abandoned one
    // leaves the old one alone.
    quint64 _transaction = 0;
    // Changes with the owner's starting calls and disconnects (not with a 401 retry): a
    // synchronous wait ends when it does.
    quint64 _request = 0;
    // The current transaction has ended (completed, failed or abandoned).
    bool _ended = false;
    InactivityWatch _inactivity;
    // Servers (or proxies) that sent bytes nobody asked for on a kept connection: once one has,
    // an answer on a connection of its that carried an earlier one can never be trusted to be
    // the request's own (a stray may come at any time after an answer), so each request to it
    // gets a connection of its own from then on.
    QSet<QString> _straySenders;
    // URLs of the GETs sent ahead on the connection, in order, and what came behind the last
    // response for them.
    QList<QString> _ahead;
    QByteArray _carry;
    bool _aheadLost = false;
    // Last, so that it goes first, and its connections with it, when the engine is destroyed.
    ConnectionRoute _route;
};
