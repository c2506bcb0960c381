#pragma once

#include "core/base/ErrorCodes.h"
#include "core/base/FolderItem.h"
#include "core/http/FormEncoding.h"
#include "core/http/HttpParsing.h"
#include "core/http/HttpRequest.h"
#include "core/http/InternetHeaders.h"
#include "core/http/SOAPSocket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class TlsConnection;

// An HTTP/1.0 client for one transaction at a time: GET, POST or HEAD, directly or through a
// web proxy, with the body kept in memory or written to a file. Redirections are not followed
// and 401 is retried once per answer of the AuthenticationRequired handler.
//
// The URL's scheme picks the connection (HttpRequest::ParseURL): "https", in any letter case, goes
// over TLS (port 443 unless the URL names one), with the server's certificate verified against
// the system's trusted authorities and the URL's host name; every other scheme, and a URL without
// one, goes over plain TCP (port DefaultPort unless the URL names one). Over TLS, Connected is
// raised once the handshake is done and the request never carries "Proxy-Authorization". Through
// a web proxy, an https URL first asks the proxy for a tunnel ("CONNECT host:port", with
// "Proxy-Authorization" when the owner set it); after a 2xx answer the handshake runs inside the
// tunnel and the request goes out with the path alone. Any other answer is the response of the
// transaction, delivered like any other (without Connected). User information in a URL
// ("name:password@") is never sent.
//
// Where the response ends: when it announces a valid Content-length (AnnouncedLength() >= 0),
// after exactly that many body bytes; the engine then closes the connection and completes at
// once, and whatever the server sends beyond is dropped unread. Without one, when the server
// closes the connection. A HEAD response ends with its header block. A body cut short by the
// close completes with the bytes that came (the owner compares them with AnnouncedLength()).
//
// Every transaction ends with exactly one terminal event: DownloadComplete (into a file),
// PageReceived (in memory), nothing for HEAD (HeadersReceived carries its result), or Error.
// Synchronous calls raise no events (except the AuthenticationRequired handler) and end with
// the page complete or ErrorCode() set.
//
// An asynchronous transaction fails with InactivityTimeout when the connection does not come
// up, or no byte arrives, for InactivityTimeoutMs. Synchronous calls use their own time-out
// argument instead (SynchronousTimeout).
//
// Disconnect() and Close() abandon the transaction in flight: the connection goes, the download
// file is closed with the bytes written so far, and no event is raised for it, then or later.
// A new starting call abandons the running transaction the same way.
//
// Error codes (Error event and ErrorCode()), all listed in platform/ErrorCodes.h:
//   HttpError::DownloadFile (1)          the download file names a folder or cannot be
//                                        created, opened or written
//   HttpError::SynchronousTimeout (-1)   a synchronous call saw no progress for its time-out
//   HttpError::HeaderBlockTooLarge (2)   the response sent more than kMaxHeaderBlock bytes
//                                        without ending its header block; the connection is
//                                        closed and nothing more is kept
//   HttpError::InactivityTimeout (3)     an asynchronous transaction saw no connection or no
//                                        byte for InactivityTimeoutMs; the connection is closed
//   SocketError codes (100..107)         the connection failed before it was established
//   TlsError codes (110..116)            the TLS handshake failed, or the server's certificate
//                                        did; nothing was sent to that server, nor received
//
// ReceiveProgress reports each piece of the body as it arrives. Into a file, the bytes that wait
// on the connection are moved there directly, without passing through the program: their
// ReceiveProgress carries the new count but no bytes (newData is empty).
//
// Headers handed to events and returned by PageHeaders() belong to this object and stay valid
// until the next response's connection comes up; copy them to keep them longer.
class HTTPSocket : public QObject, public SOAPSocket
{
    Q_OBJECT
public:
    // Fills in the name and password for a 401 answer; true retries with them.
    using AuthenticationHandler = std::function<bool(const InternetHeaders* headers, QString& name, QString& password)>;

    static constexpr qsizetype kMaxHeaderBlock = 1024 * 1024;

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    InternetHeaders requestHeaders;
    int DefaultPort = 80;
    QString HTTPProxyAddress;
    int HTTPProxyPort = 0;
    bool Yield = false;
    // How long an asynchronous transaction may go without its connection coming up or a byte
    // arriving before it fails with HttpError::InactivityTimeout; 0 or less waits for ever.
    // Read when a transaction starts and again whenever its limit would run out.
    int InactivityTimeoutMs = 60000;

    void SetAuthenticationRequiredHandler(AuthenticationHandler handler)
    {
        _authenticationRequired = std::move(handler);
    }

    void SetRequestHeader(const QByteArray& name, const QByteArray& value);
    void ClearRequestHeaders();

    void SetPostContent(const QByteArray& content, const QByteArray& type) override;
    // No form empties both the body and its type.
    void SetFormData(const std::optional<FormData>& form);
    QByteArray EncodeFormData(const FormData& form) const;

    void Get(const QString& url);
    void Get(const QString& url, const FolderItem& file);
    void Post(const QString& url);
    void Post(const QString& url, const FolderItem& file);
    void GetHeaders(const QString& url);

    QByteArray Get(const QString& url, int timeoutSeconds) override;
    QByteArray Post(const QString& url, int timeoutSeconds) override;
    bool Get(const QString& url, const FolderItem& file, int timeoutSeconds);
    bool Post(const QString& url, const FolderItem& file, int timeoutSeconds);
    const InternetHeaders* GetHeaders(const QString& url, int timeoutSeconds);

    int ErrorCode() const override { return mErrorCode; }
    // The response's headers, or null before they arrive and when the block held no field.
    const InternetHeaders* PageHeaders() const;
    int HTTPStatusCode() const { return _httpStatusCode; }
    // The length the response's Content-length field announced for its body, or -1 when it
    // announced none or nothing that reads as a decimal number.
    qint64 AnnouncedLength() const { return _announcedLength; }
    // Body bytes of the current response so far.
    qint64 BodyLength() const { return _currentLength; }

    void Disconnect();
    void Close();
    // Where the current (or last) transaction connects: the URL's host or the proxy.
    QString Address() const;
    int Port() const;

    // Replaces the connections the engine picks from: `plain` for plain HTTP, `secure` for https.
    // The engine takes both (they may be one object). For tests that play the connection.
    void SetConnectionsForTesting(Connection* plain, TlsConnection* secure);

Q_SIGNALS:
    void PageReceived(const QString& url, int httpStatus, const InternetHeaders* headers, const QByteArray& content);
    void ReceiveProgress(int bytesReceived, int totalBytes, const QByteArray& newData);
    void Connected();
    void DownloadComplete(const QString& url, int httpStatus, const InternetHeaders* headers, const FolderItem& file);
    void Error(int code);
    void HeadersReceived(const InternetHeaders* headers, int httpStatus);

private:
    // Where a transaction stands with a web proxy's tunnel (https through a proxy only).
    enum class Tunnel
    {
        None,   // no tunnel: a direct connection, or plain HTTP through the proxy
        Asking, // connected to the proxy, CONNECT sent or about to be, its answer not yet in
        Open,   // the proxy said yes; the TLS handshake runs, or ran, inside the tunnel
    };

    void Attach(Connection* connection);
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

    void OpenConnection();
    void CloseConnection();
    void SendBytes(const QByteArray& bytes);
    QByteArray BufferedBytes() const;
    QByteArray TakeBytes(qsizetype count);
    QByteArray TakeAllBytes();
    bool StillConnected() const;
    void PollConnection();
    int ConnectionErrorCode() const;

    InternetHeaders& GetRequestHeaders() override { return requestHeaders; }

    void DoConnect(const QString& url, const QByteArray& method, const FolderItem& file);
    bool SetDownloadFile(const FolderItem& file);
    void KillDownloadStream() { KillDownloadStreamCleanly(); }
    void ResetVariables();
    void SendRequest(const QByteArray& method);
    void HandleNewData();
    void ReceiveStep();
    void OpenTunnel(int blankLineLength);
    void InitializeRequestHeaders();
    void ParseHeaders(const QByteArray& headerText);
    void ProcessData(const QByteArray& data);
    void MoveBodyToFile();
    void ProcessPage();
    bool KillDownloadStreamCleanly();
    bool SetAuthentication();
    void SetError(int code);
    qint64 BodyBytesLeft() const;
    QByteArray TakeBodyBytes();
    void EndBodyIfComplete();
    void StartInactivityTimer();
    void NoteActivity() { _lastActivity.restart(); }
    void CheckInactivity();
    void Fail(int code);
    void Start(const QString& url, const QByteArray& method, const FolderItem& file, bool waits, int timeout);
    void WaitForPage();
    bool IsCurrent(quint64 transaction) const { return transaction == _transaction && !_ended; }

    Connection* _plain;
    TlsConnection* _secure;
    // The one of the two that the current (or last) transaction uses.
    Connection* _connection;
    Tunnel _tunnel = Tunnel::None;
    AuthenticationHandler _authenticationRequired;

    std::unique_ptr<InternetHeaders> _pageHeaders;
    HttpRequest::URL _url;
    qint64 _totalLength = 0;
    qint64 _announcedLength = -1;
    // False once the system would not move bytes into this download's file.
    bool _moveToFile = true;
    std::unique_ptr<OutputStream> _downloadStream;
    FolderItem _downloadFile;
    bool _downloadFailed = false;
    QByteArray _pageBuffer;
    qint64 _currentLength = 0;
    bool _pageComplete = false;
    QByteArray _postContent;
    QByteArray _postContentType;
    QByteArray _httpAction;
    QString _processingURL;
    bool _connectionValid = false;
    int _httpStatusCode = 0;
    QByteArray _authenticationKey;
    bool synchronous = false;
    int timeoutSeconds = 0;
    int mErrorCode = 0;
    bool threadProtection = false;

    // Counts transactions; an event handler that starts or abandons one changes it, which tells
    // the code below the handler to leave the old transaction alone.
    quint64 _transaction = 0;
    // Counts the owner's starting calls and disconnects; a synchronous wait ends when it changes
    // (a 401 retry starts a new transaction but continues the same call).
    quint64 _request = 0;
    // The current transaction has ended (completed, failed or abandoned).
    bool _ended = false;
    // A receive step was refused by the re-entry guard.
    bool _receivePending = false;
    // The response has ended (the peer closed, or the body reached its announced length) and
    // completes once the running receive step is done with the bytes that came.
    bool _closePending = false;
    HttpParsing::HeaderBlockScanner _headerScanner;
    // Fires at the earliest moment the inactivity limit can run out; the last activity decides.
    QTimer _inactivityTimer;
    QElapsedTimer _lastActivity;
};
