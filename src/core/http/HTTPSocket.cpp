#include "core/http/HTTPSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <limits>

HTTPSocket::HTTPSocket(QObject* parent)
    : QObject(parent), _inactivity([this] { return InactivityTimeoutMs; }, this),
      _route({[this] { Event_Connected(); }, [this] { Event_DataAvailable(); }, [this] { Event_Error(); }}, this)
{
    connect(&_inactivity, &InactivityWatch::Expired, this, [this] {
        if (!_ended && !synchronous) {
            SetError(HttpError::InactivityTimeout);
        }
    });
}

HTTPSocket::~HTTPSocket()
{
    // The connections go with the route, silently; the file is closed with what it got.
    Disconnect();
}

const InternetHeaders* HTTPSocket::GetHeaders(const QString& url, int timeout)
{
    Run(url, "HEAD", nullptr, timeout);
    return _reader.Headers();
}

void HTTPSocket::Run(const QString& url, const QByteArray& method, FileSink* file, std::optional<int> timeout)
{
    ++_request;
    synchronous = timeout.has_value();
    timeoutSeconds = timeout.value_or(0);
    _form = KeepAlive && !synchronous && method == "GET" ? ResponseReader::Form::Http11 : ResponseReader::Form::Http10;
    DoConnect(url, method, file);
    if (synchronous) {
        WaitForPage();
    }
}

QByteArray HTTPSocket::Page(const QString& url, const QByteArray& method, int timeout)
{
    Run(url, method, nullptr, timeout);
    return _pageBuffer.Content();
}

bool HTTPSocket::Download(const QString& url, const QByteArray& method, const FolderItem& file, int timeout)
{
    Run(url, method, OwnDownloadFile(file), timeout);
    return mErrorCode == 0 && _pageComplete;
}

FileSink* HTTPSocket::OwnDownloadFile(const FolderItem& file)
{
    // The sink of a transaction still running goes only once that transaction has let go of it.
    KillDownloadStream();
    _ownDownloadFile = file.IsValid() ? std::make_unique<FileSink>(file) : nullptr;
    return _ownDownloadFile.get();
}

const InternetHeaders* HTTPSocket::PageHeaders() const
{
    const InternetHeaders* headers = _reader.Headers();
    return headers && headers->Count() > 0 ? headers : nullptr;
}

void HTTPSocket::Apply(const RequestSettings& request)
{
    HTTPProxyAddress = request.proxyAddress;
    HTTPProxyPort = request.proxyPort;
    KeepAlive = request.keepAlive;
    InactivityTimeoutMs = request.inactivityTimeoutMs;
    for (const auto& [name, value] : request.headers) {
        SetRequestHeader(name, value);
    }
}

void HTTPSocket::Disconnect()
{
    ++_request;
    ++_transaction;
    _ended = true;
    _connectionValid = false;
    threadProtection = false;
    _inactivity.Stop();
    _route.Close();
    _ahead.clear();
    _carry.clear();
    KillDownloadStream();
}

bool HTTPSocket::SendAhead(const QString& url, const RequestSettings& request)
{
    // Only behind an asynchronous kept-alive GET whose own request went out on an established
    // connection, directly or through a tunnel (a plain proxy may not keep answers in order), to
    // the same place, on a connection whose server never spoke unasked.
    if (_ended || synchronous || !_connectionValid || !_asked || _form != ResponseReader::Form::Http11 ||
        _httpAction != "GET" || !request.keepAlive || _route.TunnelState() == ConnectionRoute::Tunnel::Asking ||
        (!HTTPProxyAddress.isEmpty() && _route.TunnelState() != ConnectionRoute::Tunnel::Open) ||
        request.proxyAddress != HTTPProxyAddress || request.proxyPort != HTTPProxyPort ||
        _straySenders.contains(RouteKey()) || !_route.Current().IsConnected()) {
        return false;
    }
    const HttpRequest::URL next = HttpRequest::ParseURL(url, DefaultPort);
    if (next.host.compare(_url.host, Qt::CaseInsensitive) != 0 || next.port != _url.port ||
        next.secure != _url.secure) {
        return false;
    }
    Apply(request);
    _route.Current().Write(MakeRequest("GET", next, !HTTPProxyAddress.isEmpty(), HttpRequest::kHttp11));
    _ahead.append(url);
    return true;
}

void HTTPSocket::DropAhead()
{
    if (!_ahead.isEmpty()) {
        _aheadLost = true;
    }
    _ahead.clear();
    _carry.clear();
}

bool HTTPSocket::TakeAheadLost()
{
    return std::exchange(_aheadLost, false);
}

void HTTPSocket::DoConnect(const QString& url, const QByteArray& method, FileSink* file)
{
    // Whatever ran before is dropped first, so nothing of it can arrive after this call, even
    // when the new transaction fails at once. An idle kept connection waits to be judged below.
    if (!_route.Kept()) {
        _route.Close();
        DropAhead();
    }
    // A request sent ahead is taken only by the transaction it was sent for: any other drops the
    // connection, and with it the answers still to come.
    const bool pipelined = !_ahead.isEmpty() && _ahead.first() == url && method == "GET" &&
                           _form == ResponseReader::Form::Http11 && !synchronous;
    if (!_ahead.isEmpty() && !pipelined) {
        _route.Close();
        DropAhead();
    }
    _inactivity.Stop();
    ++_transaction;
    _ended = false;
    _connectionValid = false;
    _onKeptConnection = false;
    _asked = false;
    threadProtection = false;
    mErrorCode = 0;
    _url = HttpRequest::ParseURL(url, DefaultPort);
    _route.Choose(_url, HTTPProxyAddress, HTTPProxyPort == 0 ? DefaultPort : HTTPProxyPort,
                  requestHeaders.Value("Proxy-Authorization"));
    _processingURL = url;
    if (!SetDownloadFile(file)) {
        return;
    }
    _httpAction = method;
    if (!synchronous) {
        _inactivity.Start();
    }
    if (pipelined) {
        _ahead.removeFirst();
        if (_route.ReuseKeptWithAnswers()) {
            // Its request went out long ago; its answer may be here already, whole or in part.
            _onKeptConnection = true;
            _connectionValid = true;
            _asked = true;
            ResetVariables();
            _reader.Feed(std::exchange(_carry, QByteArray()));
            QMetaObject::invokeMethod(
                this,
                [this, transaction = _transaction] {
                    if (IsCurrent(transaction)) {
                        HandleNewData();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        // The connection is gone: this request and those behind it are asked again.
        DropAhead();
    }
    if (_form == ResponseReader::Form::Http11 && _route.ReuseKept()) {
        _onKeptConnection = true;
        _connectionValid = true;
        ResetVariables();
        SendRequest();
        return;
    }
    _route.Open();
}

void HTTPSocket::SendRequest()
{
    _asked = true;
    const bool http11 = _form == ResponseReader::Form::Http11;
    _route.Current().Write(MakeRequest(_httpAction, _url, !HTTPProxyAddress.isEmpty(),
                                       http11 ? HttpRequest::kHttp11 : HttpRequest::kHttp10));
}

bool HTTPSocket::SetDownloadFile(FileSink* file)
{
    KillDownloadStream();
    if (!file) {
        return true;
    }
    if (!file->Begin()) {
        SetError(HttpError::DownloadFile);
        return false;
    }
    _downloadFile = file;
    return true;
}

bool HTTPSocket::KillDownloadStream()
{
    FileSink* const file = std::exchange(_downloadFile, nullptr);
    return !file || file->Close();
}

void HTTPSocket::ResetVariables()
{
    using Request = ResponseReader::Request;
    const bool asking = _route.TunnelState() == ConnectionRoute::Tunnel::Asking;
    _reader.Start(_httpAction == "HEAD" ? Request::Head
                  : asking              ? Request::Connect
                                        : Request::Ordinary,
                  asking ? ResponseReader::Form::Http10 : _form);
    _pageBuffer.Begin();
    _pageComplete = false;
}

void HTTPSocket::Event_Connected()
{
    if (_ended) {
        return;
    }
    const quint64 transaction = _transaction;
    _inactivity.Note();
    _connectionValid = true;
    _onKeptConnection = false;
    _asked = false;
    ResetVariables();
    if (_route.Current().BytesWaiting()) {
        AnsweredUnasked();
        return;
    }
    // The owner hears of a connection to the proxy only once TLS is up inside the tunnel.
    if (_route.AskForTunnel()) {
        _asked = true;
        return;
    }
    if (!synchronous) {
        Q_EMIT Connected();
        if (!IsCurrent(transaction)) {
            return;
        }
    }
    SendRequest();
}

void HTTPSocket::Event_DataAvailable()
{
    if (_ended) {
        // Bytes on a kept connection while no request is out answer nothing that was asked: the
        // connection cannot tell which answer belongs to which request any more, and goes. With
        // requests sent ahead, they are those requests' answers and wait for their transactions.
        if (_route.Kept() && _ahead.isEmpty() && _route.Current().BytesWaiting()) {
            NoteStraySender();
            _route.Close();
        }
        return;
    }
    _inactivity.Note();
    if (_route.BytesBeforeHandshake()) {
        SetError(TlsError::HandshakeFailed);
        return;
    }
    if (!_asked && !threadProtection) {
        AnsweredUnasked();
        return;
    }
    HandleNewData();
}

QString HTTPSocket::RouteKey() const
{
    return _route.Address() + QLatin1Char(' ') + QString::number(_route.Port());
}

void HTTPSocket::NoteStraySender()
{
    _straySenders.insert(RouteKey());
}

void HTTPSocket::AnsweredUnasked()
{
    // The server spoke before this transaction's request went out on a new connection: whatever it
    // says answers no request of ours. The transaction ends as one that got no valid response.
    ResetVariables();
    _route.Close();
    _connectionValid = false;
    _reader.Close();
    HandleNewData();
}

void HTTPSocket::HandleNewData()
{
    // A receive step that is running takes these bytes, and the close, before it returns: the
    // socket raises no new DataAvailable for bytes it already holds.
    if (_ended || threadProtection) {
        return;
    }
    threadProtection = true;
    const quint64 transaction = _transaction;
    ReceiveStep();
    if (transaction != _transaction) {
        return;
    }
    threadProtection = false;
    // The response completes once the step is done with the bytes that came.
    if (!_ended && _reader.AtEnd()) {
        ProcessPage();
    }
}

void HTTPSocket::ReceiveStep()
{
    const quint64 transaction = _transaction;
    bool moved = false;
    for (;;) {
        Connection& connection = _route.Current();
        if (!connection.Lookahead().isEmpty()) {
            _reader.Feed(connection.ReadAll());
        }
        QByteArray piece;
        switch (_reader.Next(piece)) {
        case ResponseReader::Step::Failed:
            SetError(_reader.ErrorCode());
            return;
        case ResponseReader::Step::Head:
            if (!HandleHead()) {
                return;
            }
            break;
        case ResponseReader::Step::Body:
            ProcessData(piece);
            if (!IsCurrent(transaction)) {
                return;
            }
            break;
        case ResponseReader::Step::End: {
            if (!_ahead.isEmpty()) {
                // What came behind the response belongs to the requests sent ahead, in order: kept
                // for them, with the connection, when the response allows it. Else they are lost
                // and asked again on a new connection.
                if (_reader.KeepsConnectionForMore() && connection.IsConnected()) {
                    _carry = _reader.TakeUnread();
                    _route.Keep();
                } else {
                    _route.Close();
                    DropAhead();
                }
                _connectionValid = false;
                return;
            }
            // Whatever else the server sends is not part of the response, and a server that keeps
            // the connection open must not hold the transaction. Bytes right behind the response
            // were sent unasked: the server gets no kept connection again.
            const bool moreCame = _reader.Unread() > 0 || connection.BytesWaiting();
            if (moreCame) {
                NoteStraySender();
            }
            if (_onKeptConnection && moreCame) {
                // Two answers for one request on a connection that carried earlier ones: one of them
                // was sent before the server read this request, and which one is this request's
                // cannot be told. Asked again, once, on a connection of its own.
                _route.Close();
                DoConnect(_processingURL, _httpAction, _downloadFile);
                return;
            }
            // A connection the response left fit for another request stays for the next
            // transaction.
            if (_reader.KeepsConnection() && !moreCame && connection.IsConnected() &&
                !_straySenders.contains(RouteKey())) {
                _route.Keep();
            } else {
                _route.Close();
            }
            _connectionValid = false;
            return;
        }
        case ResponseReader::Step::NeedMore:
            // One direct move per step: it runs for a bounded time and the event loop gets its turn.
            if (moved || !MoveBodyToFile() || !IsCurrent(transaction)) {
                return;
            }
            moved = true;
            break;
        }
    }
}

bool HTTPSocket::HandleHead()
{
    const quint64 transaction = _transaction;
    const int status = _reader.Status();
    if (_route.TunnelState() == ConnectionRoute::Tunnel::Asking) {
        if (status >= 200 && status < 300) {
            // The connection counts as established again once the handshake inside the tunnel
            // is through; a failure before that is the handshake's.
            _connectionValid = false;
            if (!_route.OpenTunnel(_reader.Unread() > 0)) {
                SetError(TlsError::HandshakeFailed);
            } else if (IsCurrent(transaction)) {
                ResetVariables();
            }
            return false;
        }
        // The proxy refused the tunnel: its answer is the response, and no credentials of the
        // origin's can help with it.
        _route.TunnelRefused();
    } else if (status == 401) {
        const bool retry = SetAuthentication(_reader.Headers());
        if (!IsCurrent(transaction)) {
            return false;
        }
        if (retry) {
            DoConnect(_processingURL, _httpAction, _downloadFile);
            return false;
        }
    }
    if (!synchronous) {
        Q_EMIT HeadersReceived(_reader.Headers(), status);
        return IsCurrent(transaction);
    }
    return true;
}

void HTTPSocket::ProcessData(const QByteArray& data)
{
    const quint64 transaction = _transaction;
    BodySink& sink = _downloadFile ? static_cast<BodySink&>(*_downloadFile) : _pageBuffer;
    if (!sink.Write(data)) {
        SetError(HttpError::DownloadFile);
        return;
    }
    if (!synchronous) {
        EmitProgress(data);
        if (!IsCurrent(transaction)) {
            return;
        }
    }
    if (_reader.Status() == 401 && !_route.Current().IsConnected()) {
        ProcessPage();
    }
}

bool HTTPSocket::MoveBodyToFile()
{
    // The reader wants none while it holds bytes, and the connection moves none while it holds
    // some for ReadAll, so the body's bytes keep their order in the file.
    const qint64 wanted = _reader.BodyBytesWanted();
    if (!_downloadFile || synchronous || wanted == 0 || _reader.Status() == 401) {
        return false;
    }
    const qint64 moved = _downloadFile->MoveFrom(_route.Current(), wanted);
    if (moved < 0) {
        SetError(HttpError::DownloadFile);
        return false;
    }
    if (moved > 0) {
        _reader.BodyMovedDirectly(moved);
        EmitProgress(QByteArray());
    }
    // Bytes that a refused move took wait on the connection, to be read the usual way.
    return moved > 0 || !_route.Current().Lookahead().isEmpty();
}

void HTTPSocket::EmitProgress(const QByteArray& data)
{
    // The event's counts are ints; a body past 2 GiB stays at the largest.
    const auto saturated = [](qint64 count) {
        return int(qBound(qint64(0), count, qint64(std::numeric_limits<int>::max())));
    };
    Q_EMIT ReceiveProgress(saturated(_reader.BodyLength()), saturated(_reader.AnnouncedLength()), data);
}

void HTTPSocket::Event_Error()
{
    if (_ended) {
        return;
    }
    const bool wasValid = _connectionValid;
    _connectionValid = false;
    if (!wasValid) {
        SetError(_route.Current().LastErrorCode());
        return;
    }
    Connection& connection = _route.Current();
    if (std::exchange(_onKeptConnection, false) && !_reader.Started() && connection.Lookahead().isEmpty()) {
        // The server let the kept connection go before it answered: it closes idle connections
        // when it likes, maybe before it read the request. Asked again on a new one, once, and
        // the requests sent ahead behind it with it.
        DropAhead();
        _route.Open();
        return;
    }
    // The peer's close ends an HTTP/1.0 response, with every byte that came before it. A receive
    // step that is running takes them and completes; what came behind it belongs to requests sent
    // ahead (they are asked again), never to this one.
    _reader.Feed(connection.ReadAll());
    _reader.Close();
    HandleNewData();
    DropAhead();
}

void HTTPSocket::ProcessPage()
{
    if (_pageComplete || _ended) {
        return;
    }
    _pageComplete = true;
    _ended = true;
    _inactivity.Stop();
    const FolderItem file = _downloadFile ? _downloadFile->File() : FolderItem();
    const bool toFile = _downloadFile != nullptr;
    if (!KillDownloadStream()) {
        // The body did not reach the disk whole; completing would pass a short file as good.
        mErrorCode = HttpError::DownloadFile;
        if (!synchronous) {
            Q_EMIT Error(HttpError::DownloadFile);
        }
        return;
    }
    if (_httpAction == "HEAD" || synchronous) {
        return;
    }
    if (toFile) {
        Q_EMIT DownloadComplete(_processingURL, _reader.Status(), _reader.Headers(), file);
    } else {
        Q_EMIT PageReceived(_processingURL, _reader.Status(), _reader.Headers(), _pageBuffer.Content());
    }
}

void HTTPSocket::SetError(int code)
{
    _route.Close();
    DropAhead();
    _connectionValid = false;
    mErrorCode = code;
    _ended = true;
    _inactivity.Stop();
    KillDownloadStream();
    if (!synchronous) {
        Q_EMIT Error(code);
    }
}

void HTTPSocket::WaitForPage()
{
    _pageComplete = false;
    const quint64 request = _request;
    const qint64 limit = qint64(qMax(timeoutSeconds, 0)) * 1000;
    QDeadlineTimer deadline(limit);
    bool lastValid = false;
    qint64 lastLength = 0;
    while (!_pageComplete && mErrorCode == 0 && request == _request) {
        _route.Current().Poll(10);
        if (Yield) {
            QCoreApplication::processEvents();
        }
        if (request != _request) {
            break;
        }
        // The time-out measures inactivity: the connection coming up or going, or the page in
        // memory growing, starts it again (bytes into a file do not).
        if (std::exchange(lastValid, _connectionValid) != _connectionValid ||
            std::exchange(lastLength, _pageBuffer.Bytes()) != _pageBuffer.Bytes()) {
            deadline.setRemainingTime(limit);
        }
        if (timeoutSeconds > 0 && deadline.hasExpired() && !_pageComplete && mErrorCode == 0) {
            SetError(HttpError::SynchronousTimeout);
            break;
        }
    }
}
