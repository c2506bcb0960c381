#include "core/http/HTTPSocket.h"

#include "core/base/TextUtils.h"
#include "core/net/TcpSocket.h"
#include "core/net/TlsSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>

#include <limits>

namespace {

int Saturated(qint64 value)
{
    return int(qBound<qint64>(0, value, qint64(std::numeric_limits<int>::max())));
}

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kHead = QByteArrayLiteral("HEAD");

} // namespace

HTTPSocket::HTTPSocket(QObject* parent)
    : QObject(parent), _plain(new TcpSocket(this)), _secure(new TlsSocket(this)), _connection(_plain)
{
    InitializeRequestHeaders();
    Attach(_plain);
    Attach(_secure);
    _inactivityTimer.setSingleShot(true);
    connect(&_inactivityTimer, &QTimer::timeout, this, &HTTPSocket::CheckInactivity);
}

HTTPSocket::~HTTPSocket()
{
    disconnect(_plain, nullptr, this, nullptr);
    disconnect(_secure, nullptr, this, nullptr);
    KillDownloadStream();
}

void HTTPSocket::Attach(Connection* connection)
{
    // Only the connection of the current transaction is heard; the other one is closed anyway.
    connect(connection, &Connection::Connected, this, [this, connection] {
        if (connection == _connection) {
            Event_Connected();
        }
    });
    connect(connection, &Connection::DataAvailable, this, [this, connection] {
        if (connection == _connection) {
            Event_DataAvailable();
        }
    });
    connect(connection, &Connection::Error, this, [this, connection] {
        if (connection == _connection) {
            Event_Error();
        }
    });
}

void HTTPSocket::SetConnectionsForTesting(Connection* plain, TlsConnection* secure)
{
    Disconnect();
    const QSet<Connection*> fresh{plain, secure};
    for (Connection* old : QSet<Connection*>{_plain, _secure}) {
        if (!fresh.contains(old)) {
            disconnect(old, nullptr, this, nullptr);
            delete old;
        }
    }
    _plain = plain;
    _secure = secure;
    _connection = _plain;
    for (Connection* connection : fresh) {
        if (connection->parent() != this) {
            connection->setParent(this);
            Attach(connection);
        }
    }
}

void HTTPSocket::InitializeRequestHeaders()
{
    requestHeaders = InternetHeaders();
    requestHeaders.SetHeader("Accept", "*/*");
    requestHeaders.SetHeader("Accept-Language", "en");
}

void HTTPSocket::SetRequestHeader(const QByteArray& name, const QByteArray& value)
{
    if (value.isEmpty()) {
        requestHeaders.Delete(name);
    } else {
        requestHeaders.SetHeader(name, value);
    }
}

void HTTPSocket::ClearRequestHeaders()
{
    requestHeaders.DeleteAllHeaders();
}

void HTTPSocket::SetPostContent(const QByteArray& content, const QByteArray& type)
{
    _postContent = content;
    _postContentType = type;
}

void HTTPSocket::SetFormData(const std::optional<FormData>& form)
{
    if (!form) {
        _postContent.clear();
        _postContentType.clear();
        return;
    }
    _postContent = EncodeFormData(*form);
    _postContentType = "application/x-www-form-urlencoded";
}

QByteArray HTTPSocket::EncodeFormData(const FormData& form) const
{
    return FormEncoding::EncodeFormData(form);
}

void HTTPSocket::Start(const QString& url, const QByteArray& method, const FolderItem& file, bool waits, int timeout)
{
    ++_request;
    synchronous = waits;
    timeoutSeconds = timeout;
    DoConnect(url, method, file);
}

void HTTPSocket::Get(const QString& url)
{
    Start(url, kGet, FolderItem(), false, 0);
}

void HTTPSocket::Get(const QString& url, const FolderItem& file)
{
    Start(url, kGet, file, false, 0);
}

void HTTPSocket::Post(const QString& url)
{
    Start(url, kPost, FolderItem(), false, 0);
}

void HTTPSocket::Post(const QString& url, const FolderItem& file)
{
    Start(url, kPost, file, false, 0);
}

void HTTPSocket::GetHeaders(const QString& url)
{
    Start(url, kHead, FolderItem(), false, 0);
}

QByteArray HTTPSocket::Get(const QString& url, int timeoutSeconds)
{
    Start(url, kGet, FolderItem(), true, timeoutSeconds);
    WaitForPage();
    return _pageBuffer;
}

QByteArray HTTPSocket::Post(const QString& url, int timeoutSeconds)
{
    Start(url, kPost, FolderItem(), true, timeoutSeconds);
    WaitForPage();
    return _pageBuffer;
}

bool HTTPSocket::Get(const QString& url, const FolderItem& file, int timeoutSeconds)
{
    Start(url, kGet, file, true, timeoutSeconds);
    WaitForPage();
    return mErrorCode == 0 && _pageComplete;
}

bool HTTPSocket::Post(const QString& url, const FolderItem& file, int timeoutSeconds)
{
    Start(url, kPost, file, true, timeoutSeconds);
    WaitForPage();
    return mErrorCode == 0 && _pageComplete;
}

const InternetHeaders* HTTPSocket::GetHeaders(const QString& url, int timeoutSeconds)
{
    Start(url, kHead, FolderItem(), true, timeoutSeconds);
    WaitForPage();
    return _pageHeaders.get();
}

const InternetHeaders* HTTPSocket::PageHeaders() const
{
    return _pageHeaders && _pageHeaders->Count() > 0 ? _pageHeaders.get() : nullptr;
}

void HTTPSocket::Disconnect()
{
    ++_request;
    ++_transaction;
    _ended = true;
    _connectionValid = false;
    threadProtection = false;
    _inactivityTimer.stop();
    CloseConnection();
    KillDownloadStream();
}

void HTTPSocket::Close()
{
    Disconnect();
}

QString HTTPSocket::Address() const
{
    return _connection->Address();
}

int HTTPSocket::Port() const
{
    return _connection->Port();
}

void HTTPSocket::OpenConnection()
{
    _connection->Close();
    _connection->Purge();
    if (_tunnel == Tunnel::Asking) {
        _secure->ConnectPlain();
    } else {
        _connection->Connect();
    }
}

void HTTPSocket::CloseConnection()
{
    _connection->Close();
}

void HTTPSocket::SendBytes(const QByteArray& bytes)
{
    _connection->Write(bytes);
}

QByteArray HTTPSocket::BufferedBytes() const
{
    return _connection->Lookahead();
}

QByteArray HTTPSocket::TakeBytes(qsizetype count)
{
    return _connection->Read(int(qMin<qsizetype>(count, std::numeric_limits<int>::max())));
}

QByteArray HTTPSocket::TakeAllBytes()
{
    return _connection->ReadAll();
}

bool HTTPSocket::StillConnected() const
{
    return _connection->IsConnected();
}

void HTTPSocket::PollConnection()
{
    _connection->Poll(10);
}

int HTTPSocket::ConnectionErrorCode() const
{
    return _connection->LastErrorCode();
}

void HTTPSocket::DoConnect(const QString& url, const QByteArray& method, const FolderItem& file)
{
    // Whatever ran before is dropped first, so nothing of it can arrive after this call, even
    // when the new transaction fails at once.
    CloseConnection();
    _inactivityTimer.stop();
    ++_transaction;
    _ended = false;
    _connectionValid = false;
    threadProtection = false;
    _receivePending = false;
    _closePending = false;
    mErrorCode = 0;
    _url = HttpRequest::ParseURL(url, DefaultPort);
    _connection = _url.secure ? static_cast<Connection*>(_secure) : _plain;
    _connection->SetAddress(_url.host);
    _connection->SetPort(_url.port);
    if (_url.secure) {
        _secure->SetPeerName(_url.host);
    }
    _processingURL = url;
    if (!SetDownloadFile(file)) {
        return;
    }
    const bool viaProxy = !HTTPProxyAddress.isEmpty();
    if (viaProxy) {
        _connection->SetAddress(HTTPProxyAddress);
        _connection->SetPort(HTTPProxyPort == 0 ? DefaultPort : HTTPProxyPort);
    }
    _tunnel = _url.secure && viaProxy ? Tunnel::Asking : Tunnel::None;
    _httpAction = method;
    if (!synchronous) {
        StartInactivityTimer();
    }
    OpenConnection();
}

bool HTTPSocket::SetDownloadFile(const FolderItem& file)
{
    KillDownloadStream();
    if (!file.IsValid()) {
        return true;
    }
    // Opening for writing creates the file, or empties one that is there, in one step; it fails
    // for a folder of that name.
    _downloadStream = file.OpenBinaryForWriting();
    if (!_downloadStream) {
        SetError(HttpError::DownloadFile);
        return false;
    }
    _downloadFile = file;
    _downloadFailed = false;
    return true;
}

bool HTTPSocket::KillDownloadStreamCleanly()
{
    _downloadFile = FolderItem();
    bool ok = !_downloadFailed;
    _downloadFailed = false;
    if (_downloadStream) {
        ok = _downloadStream->Close() && ok;
        _downloadStream.reset();
    }
    return ok;
}

void HTTPSocket::ResetVariables()
{
    _pageBuffer.clear();
    _pageHeaders.reset();
    _httpStatusCode = 0;
    _totalLength = 0;
    _announcedLength = -1;
    _moveToFile = true;
    _currentLength = 0;
    _pageComplete = false;
    _receivePending = false;
    _closePending = false;
    _headerScanner.Reset();
}

void HTTPSocket::Event_Connected()
{
    if (_ended) {
        return;
    }
    const quint64 transaction = _transaction;
    NoteActivity();
    _connectionValid = true;
    ResetVariables();
    if (_tunnel == Tunnel::Asking) {
        // The proxy is reached. The owner hears of the connection once TLS is up inside the tunnel.
        SendBytes(HttpRequest::FormatConnect(_url.authority, requestHeaders.Value("Proxy-Authorization")));
        return;
    }
    if (!synchronous) {
        Q_EMIT Connected();
        if (!IsCurrent(transaction)) {
            return;
        }
    }
    if (_httpAction.isEmpty()) {
        _httpAction = kGet;
    }
    SendRequest(_httpAction);
}

void HTTPSocket::SendRequest(const QByteArray& method)
{
    requestHeaders.SetHeader("Host", _url.server);
    if (!_authenticationKey.isEmpty()) {
        SetRequestHeader("Authorization", _authenticationKey);
    }
    if (method != kPost) {
        _postContent.clear();
        _postContentType.clear();
        SetRequestHeader("Content-type", QByteArray());
        SetRequestHeader("Content-length", QByteArray());
    } else {
        requestHeaders.SetHeader("Content-type", _postContentType);
        requestHeaders.SetHeader("Content-length", QByteArray::number(_postContent.size()));
    }
    QByteArray request;
    if (_url.secure) {
        // The proxy's credentials are for the proxy alone: they went with CONNECT, if at all.
        InternetHeaders headers = requestHeaders;
        headers.Delete("Proxy-Authorization");
        request = HttpRequest::FormatRequest(method, _url.path, headers, _postContent);
    } else {
        const QByteArray& target = HTTPProxyAddress.isEmpty() ? _url.path : _url.absolute;
        request = HttpRequest::FormatRequest(method, target, requestHeaders, _postContent);
    }
    if (!_authenticationKey.isEmpty()) {
        requestHeaders.Delete("Authorization");
        _authenticationKey.clear();
    }
    SendBytes(request);
}

void HTTPSocket::Event_DataAvailable()
{
    NoteActivity();
    if (_tunnel == Tunnel::Open && !_connectionValid && !_ended && !BufferedBytes().isEmpty()) {
        // The handshake inside the tunnel is not through: these bytes cannot be the server's.
        Fail(TlsError::HandshakeFailed);
        return;
    }
    HandleNewData();
}

void HTTPSocket::HandleNewData()
{
    if (_ended) {
        return;
    }
    if (threadProtection) {
        // The running step picks these bytes up before it returns: the socket raises no new
        // DataAvailable for bytes it already holds.
        _receivePending = true;
        return;
    }
    threadProtection = true;
    const quint64 transaction = _transaction;
    do {
        _receivePending = false;
        ReceiveStep();
    } while (IsCurrent(transaction) && _receivePending);
    if (transaction != _transaction) {
        return;
    }
    threadProtection = false;
    if (IsCurrent(transaction) && _closePending) {
        _closePending = false;
        ProcessPage();
    }
}

void HTTPSocket::ReceiveStep()
{
    const quint64 transaction = _transaction;
    if (_pageHeaders) {
        const QByteArray data = TakeBodyBytes();
        if (!data.isEmpty()) {
            ProcessData(data);
        }
        if (IsCurrent(transaction)) {
            MoveBodyToFile();
        }
        if (IsCurrent(transaction)) {
            EndBodyIfComplete();
        }
        return;
    }
    QByteArray buffered = BufferedBytes();
    const HttpParsing::HeaderBlockEnd end = _headerScanner.Scan(buffered);
    if (!end.Found()) {
        if (buffered.size() > kMaxHeaderBlock) {
            Fail(HttpError::HeaderBlockTooLarge);
            return;
        }
        // At the peer's close this leaves a header block that never ended: the response is
        // cut short and completes like one that sent nothing (status 0, no headers).
        return;
    }
    // A copy still held here would make taking the head off the connection's buffer copy the
    // whole body that came with it.
    buffered.clear();
    if (end.headerLength > kMaxHeaderBlock) {
        Fail(HttpError::HeaderBlockTooLarge);
        return;
    }
    ParseHeaders(TakeBytes(end.headerLength));
    if (_tunnel == Tunnel::Asking) {
        if (_httpStatusCode >= 200 && _httpStatusCode < 300) {
            OpenTunnel(end.blankLineLength);
            return;
        }
        // The proxy refused the tunnel: its answer is the response, and no credentials of the
        // origin's can help with it.
        _tunnel = Tunnel::None;
    } else if (_httpStatusCode == 401) {
        const bool retry = SetAuthentication();
        if (!IsCurrent(transaction)) {
            return;
        }
        if (retry) {
            const FolderItem file = _downloadFile;
            DoConnect(_processingURL, _httpAction, file);
            return;
        }
    }
    if (!synchronous) {
        Q_EMIT HeadersReceived(_pageHeaders.get(), _httpStatusCode);
        if (!IsCurrent(transaction)) {
            return;
        }
    }
    TakeBytes(end.blankLineLength);
    ProcessData(TakeBodyBytes());
    if (IsCurrent(transaction)) {
        MoveBodyToFile();
    }
    if (IsCurrent(transaction)) {
        EndBodyIfComplete();
    }
}

void HTTPSocket::MoveBodyToFile()
{
    // The connection moves nothing while it still holds bytes for TakeBytes, so the order of
    // the body's bytes in the file is kept.
    if (!_downloadStream || !_moveToFile || synchronous || _httpAction == kHead || _httpStatusCode == 401) {
        return;
    }
    const qint64 left = BodyBytesLeft();
    if (left == 0) {
        return;
    }
    const qint64 moved = _connection->MoveToFile(_downloadStream->Handle(), left);
    if (moved == Connection::MoveUnsupported) {
        // Ordinary reads from now on; bytes the attempt took are buffered and go the usual way.
        _moveToFile = false;
        if (!BufferedBytes().isEmpty()) {
            ProcessData(TakeBodyBytes());
        }
        return;
    }
    if (moved == Connection::MoveFileFailed) {
        Fail(HttpError::DownloadFile);
        return;
    }
    if (moved == 0) {
        return;
    }
    _currentLength += moved;
    Q_EMIT ReceiveProgress(Saturated(_currentLength), Saturated(_totalLength), QByteArray());
}

void HTTPSocket::OpenTunnel(int blankLineLength)
{
    TakeBytes(blankLineLength);
    if (!BufferedBytes().isEmpty()) {
        // A TLS server says nothing before the client's hello: these bytes are the proxy's own.
        Fail(TlsError::HandshakeFailed);
        return;
    }
    _tunnel = Tunnel::Open;
    // The connection counts as established again once the handshake is through; a failure
    // before that is the handshake's.
    _connectionValid = false;
    ResetVariables();
    _secure->StartEncryption();
}

qint64 HTTPSocket::BodyBytesLeft() const
{
    if (_httpAction == kHead) {
        return 0;
    }
    if (_announcedLength < 0) {
        return -1;
    }
    return qMax<qint64>(_announcedLength - _currentLength, 0);
}

QByteArray HTTPSocket::TakeBodyBytes()
{
    const qint64 left = BodyBytesLeft();
    return left < 0 ? TakeAllBytes() : TakeBytes(qsizetype(left));
}

void HTTPSocket::EndBodyIfComplete()
{
    if (BodyBytesLeft() != 0) {
        return;
    }
    // The response is whole. Whatever else the server sends is not part of it, and a server that
    // keeps the connection open must not hold the transaction: drop the connection and complete
    // once the running receive step is done.
    CloseConnection();
    _connectionValid = false;
    _closePending = true;
}

void HTTPSocket::ParseHeaders(const QByteArray& headerText)
{
    _pageHeaders = std::make_unique<InternetHeaders>();
    _httpStatusCode = HttpParsing::ParseStatusCode(headerText);
    _pageHeaders->ParseHeaders(headerText);
    _announcedLength = -1;
    if (_pageHeaders->NameCount("Content-length") > 0) {
        _announcedLength =
            ParseDecimal(_pageHeaders->Value("Content-length"), std::numeric_limits<qint64>::max()).value_or(-1);
    }
    _totalLength = qMax<qint64>(_announcedLength, 0);
}

void HTTPSocket::ProcessData(const QByteArray& data)
{
    if (_httpAction == kHead) {
        return;
    }
    const quint64 transaction = _transaction;
    _currentLength += data.size();
    if (_downloadStream) {
        if (!_downloadStream->Write(data)) {
            Fail(HttpError::DownloadFile);
            return;
        }
    } else {
        _pageBuffer += data;
    }
    if (!synchronous) {
        Q_EMIT ReceiveProgress(Saturated(_currentLength), Saturated(_totalLength), data);
        if (!IsCurrent(transaction)) {
            return;
        }
    }
    if (_httpStatusCode == 401 && !StillConnected()) {
        ProcessPage();
    }
}

void HTTPSocket::Event_Error()
{
    if (_ended) {
        return;
    }
    const bool wasValid = _connectionValid;
    _connectionValid = false;
    if (!wasValid) {
        SetError(ConnectionErrorCode());
        return;
    }
    // The peer's close ends an HTTP/1.0 response; bytes still unread belong to it.
    if (threadProtection) {
        // The running step takes what is still buffered, then completes.
        _closePending = true;
        _receivePending = true;
        return;
    }
    if (!BufferedBytes().isEmpty()) {
        _closePending = true;
        HandleNewData();
        return;
    }
    ProcessPage();
}

void HTTPSocket::ProcessPage()
{
    if (_pageComplete || _ended) {
        return;
    }
    _pageComplete = true;
    _ended = true;
    _inactivityTimer.stop();
    const bool hadStream = _downloadStream != nullptr;
    const FolderItem file = _downloadFile;
    if (!KillDownloadStreamCleanly()) {
        // The body did not reach the disk whole; completing would pass a short file as good.
        mErrorCode = HttpError::DownloadFile;
        if (!synchronous) {
            Q_EMIT Error(HttpError::DownloadFile);
        }
        return;
    }
    if (_httpAction == kHead || synchronous) {
        return;
    }
    if (hadStream) {
        Q_EMIT DownloadComplete(_processingURL, _httpStatusCode, _pageHeaders.get(), file);
    } else {
        Q_EMIT PageReceived(_processingURL, _httpStatusCode, _pageHeaders.get(), _pageBuffer);
    }
}

bool HTTPSocket::SetAuthentication()
{
    if (!_authenticationRequired) {
        return false;
    }
    QString name;
    QString password;
    const bool retry = _authenticationRequired(_pageHeaders.get(), name, password);
    if (retry) {
        _authenticationKey = FormEncoding::BasicAuthorization(name, password);
    }
    return retry;
}

void HTTPSocket::SetError(int code)
{
    mErrorCode = code;
    _ended = true;
    _inactivityTimer.stop();
    KillDownloadStream();
    if (!synchronous) {
        Q_EMIT Error(code);
    }
}

void HTTPSocket::StartInactivityTimer()
{
    if (InactivityTimeoutMs <= 0) {
        return;
    }
    NoteActivity();
    _inactivityTimer.start(InactivityTimeoutMs);
}

void HTTPSocket::CheckInactivity()
{
    if (_ended || synchronous || InactivityTimeoutMs <= 0) {
        return;
    }
    // The timer is not restarted for every piece of data; it wakes up when the limit would run
    // out had nothing happened since, and looks at when something last did.
    const qint64 idle = _lastActivity.elapsed();
    if (idle < InactivityTimeoutMs) {
        _inactivityTimer.start(int(InactivityTimeoutMs - idle));
        return;
    }
    Fail(HttpError::InactivityTimeout);
}

void HTTPSocket::Fail(int code)
{
    CloseConnection();
    _connectionValid = false;
    SetError(code);
}

void HTTPSocket::WaitForPage()
{
    _pageComplete = false;
    const quint64 request = _request;
    QDeadlineTimer deadline;
    auto restart = [&] { deadline.setRemainingTime(qint64(qMax(timeoutSeconds, 0)) * 1000); };
    restart();
    bool lastValid = false;
    qsizetype lastLength = 0;
    while (!_pageComplete && mErrorCode == 0 && request == _request) {
        PollConnection();
        if (Yield) {
            QCoreApplication::processEvents();
        }
        if (request != _request) {
            break;
        }
        if (_connectionValid != lastValid) {
            lastValid = _connectionValid;
            restart();
        } else if (_pageBuffer.size() != lastLength) {
            lastLength = _pageBuffer.size();
            restart();
        }
        if (timeoutSeconds > 0 && deadline.hasExpired() && !_pageComplete && mErrorCode == 0) {
            Fail(HttpError::SynchronousTimeout);
            break;
        }
    }
}
