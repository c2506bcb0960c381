#include "core/net/TlsSocket.h"

#include "core/base/CryptoLibrary.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <openssl/x509.h>

#include <poll.h>

namespace {

// The SocketError code for a failure that QSslSocket reports as a plain socket error.
int SocketErrorCodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return SocketError::LostConnection;
    case QAbstractSocket::HostNotFoundError:
        return SocketError::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return SocketError::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return SocketError::TimedOut;
    case QAbstractSocket::NetworkError:
        return SocketError::NetworkUnreachable;
    case QAbstractSocket::SocketAccessError:
        return SocketError::AccessDenied;
    default:
        return SocketError::Unknown;
    }
}

QList<QSslCertificate>& AuthoritiesForTesting()
{
    static QList<QSslCertificate> authorities;
    return authorities;
}

// The bundle that the standard OpenSSL variable names, read once: OpenSSL programs trust it
// besides the system's store, and so does this one.
const QList<QSslCertificate>& AuthoritiesFromEnvironment()
{
    static const QList<QSslCertificate> authorities = [] {
        const QString file = qEnvironmentVariable("SSL_CERT_FILE");
        return file.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(file, QSsl::Pem);
    }();
    return authorities;
}

// The authorities of the system's store, read once. OpenSSL's bundle of them (the one file its
// programs read, made anew with the store's folder whenever an authority is added) is read in a
// third of the time it takes to look through the store's folders, which on most systems hold
// every authority twice; the folders are read only when there is no bundle.
const QList<QSslCertificate>& SystemAuthorities()
{
    static const QList<QSslCertificate> authorities = [] {
        using BundleName = decltype(&X509_get_default_cert_file);
        const auto bundleName = reinterpret_cast<BundleName>(CryptoLibrary::Function("X509_get_default_cert_file"));
        const QList<QSslCertificate> bundle =
            bundleName ? QSslCertificate::fromPath(QString::fromLocal8Bit(bundleName()), QSsl::Pem)
                       : QList<QSslCertificate>();
        return bundle.isEmpty() ? QSslConfiguration::systemCaCertificates() : bundle;
    }();
    return authorities;
}

bool IsUntrusted(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::NoPeerCertificate:
        return true;
    default:
        return false;
    }
}

// Waits up to `milliseconds` for a connecting socket to become writable, which is when its
// connection attempt has ended one way or the other.
bool ConnectAttemptEnded(qintptr descriptor, int milliseconds)
{
    if (descriptor < 0) {
        return true;
    }
    pollfd entry{int(descriptor), POLLOUT, 0};
    return ::poll(&entry, 1, milliseconds) != 0;
}

} // namespace

TlsSocket::TlsSocket(QObject* parent) : TlsConnection(parent) {}

TlsSocket::~TlsSocket()
{
    DropConnection();
}

int TlsSocket::ErrorCodeFor(const QList<QSslError>& errors)
{
    const auto any = [&errors](auto matches) {
        return std::any_of(errors.cbegin(), errors.cend(), [&](const QSslError& e) { return matches(e.error()); });
    };
    if (errors.isEmpty()) {
        return TlsError::None;
    }
    if (any(IsUntrusted)) {
        return TlsError::UntrustedCertificate;
    }
    if (any([](QSslError::SslError e) { return e == QSslError::CertificateExpired; })) {
        return TlsError::CertificateExpired;
    }
    if (any([](QSslError::SslError e) { return e == QSslError::CertificateNotYetValid; })) {
        return TlsError::CertificateNotYetValid;
    }
    if (any([](QSslError::SslError e) { return e == QSslError::HostNameMismatch; })) {
        return TlsError::HostNameMismatch;
    }
    return TlsError::CertificateInvalid;
}

void TlsSocket::TrustForTesting(const QList<QSslCertificate>& authorities)
{
    AuthoritiesForTesting() = authorities;
}

void TlsSocket::ResetTrustForTesting()
{
    AuthoritiesForTesting().clear();
}

QSslConfiguration TlsSocket::Configuration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    const QList<QSslCertificate> extra = AuthoritiesFromEnvironment() + AuthoritiesForTesting();
    if (!extra.isEmpty()) {
        // Naming any authority ends Qt's lookup of the system's store on demand, so the store's
        // authorities are named as well.
        configuration.setCaCertificates(SystemAuthorities() + extra);
    }
    return configuration;
}

bool TlsSocket::IsConnected() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState && !_handshaking;
}

void TlsSocket::Connect()
{
    Open(true);
}

void TlsSocket::ConnectPlain()
{
    Open(false);
}

void TlsSocket::Open(bool encrypted)
{
    Close();
    _lastError = SocketError::None;
    if (Address().isEmpty() || Port() < 1 || Port() > 65535) {
        // Reported from the event loop, as a real connection failure would be.
        ReportLater(SocketError::InvalidAddress);
        return;
    }
    if (!QSslSocket::supportsSsl()) {
        ReportLater(TlsError::TlsUnavailable);
        return;
    }
    // A fresh QSslSocket per connection: nothing queued for an old connection can reach the new one.
    _socket = new QSslSocket(this);
    _socket->setSslConfiguration(Configuration());
    connect(_socket, &QSslSocket::connected, this, &TlsSocket::OnTcpConnected);
    connect(_socket, &QSslSocket::encrypted, this, &TlsSocket::OnEncrypted);
    connect(_socket, &QSslSocket::sslErrors, this, &TlsSocket::OnSslErrors);
    connect(_socket, &QSslSocket::readyRead, this, &TlsSocket::OnReadyRead);
    connect(_socket, &QSslSocket::bytesWritten, this, &TlsSocket::OnBytesWritten);
    connect(_socket, &QSslSocket::errorOccurred, this, &TlsSocket::OnSocketError);
    connect(_socket, &QSslSocket::disconnected, this, &TlsSocket::OnDisconnected);
    _handshaking = encrypted;
    if (encrypted) {
        _socket->connectToHostEncrypted(Address(), static_cast<quint16>(Port()), VerifyName());
    } else {
        _socket->connectToHost(Address(), static_cast<quint16>(Port()));
    }
}

void TlsSocket::StartEncryption()
{
    if (!_socket || !_tcpUp || _handshaking || _socket->isEncrypted()) {
        return;
    }
    _handshaking = true;
    _established = false;
    _socket->setPeerVerifyName(VerifyName());
    _socket->startClientEncryption();
}

void TlsSocket::Close()
{
    DropConnection();
    _inbox.clear();
    _pendingError = SocketError::None;
}

void TlsSocket::Purge()
{
    Drain();
    Connection::Purge();
}

void TlsSocket::Poll(int waitMilliseconds)
{
    DeliverPendingError();
    if (!_socket) {
        return;
    }
    QPointer<QSslSocket> socket = _socket;
    // A wait that ends without news reports SocketTimeoutError; that is no failure of the connection.
    _polling = true;
    switch (socket->state()) {
    case QAbstractSocket::HostLookupState:
        socket->waitForConnected(waitMilliseconds);
        break;
    case QAbstractSocket::ConnectingState:
        // waitForConnected gives up a connection attempt that outlasts its wait: wait here.
        if (ConnectAttemptEnded(socket->socketDescriptor(), waitMilliseconds)) {
            socket->waitForConnected(waitMilliseconds);
        }
        break;
    case QAbstractSocket::ConnectedState:
        if (_handshaking) {
            socket->waitForEncrypted(waitMilliseconds);
            break;
        }
        if (socket->bytesToWrite() > 0) {
            socket->waitForBytesWritten(waitMilliseconds);
        }
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->waitForReadyRead(waitMilliseconds);
        }
        break;
    default:
        break;
    }
    _polling = false;
}

void TlsSocket::Write(const QByteArray& bytes)
{
    if (_socket) {
        _socket->write(bytes);
    }
}

bool TlsSocket::ReadyForReuse() const
{
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState || !_established || _handshaking ||
        !_inbox.isEmpty() || _socket->bytesAvailable() > 0 || _socket->bytesToWrite() > 0) {
        return false;
    }
    // Nothing may wait on the socket either: not a record nobody asked for, nor the peer's close.
    pollfd entry{int(_socket->socketDescriptor()), POLLIN | POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 0;
}

bool TlsSocket::BytesWaiting() const
{
    return !_inbox.isEmpty() || (_socket && _socket->bytesAvailable() > 0);
}

void TlsSocket::OnTcpConnected()
{
    _tcpUp = true;
    if (!_handshaking) {
        _established = true;
        Q_EMIT Connected();
    }
}

void TlsSocket::OnEncrypted()
{
    _handshaking = false;
    _established = true;
    Q_EMIT Connected();
}

void TlsSocket::OnSslErrors(const QList<QSslError>& errors)
{
    // The errors are not ignored, so the socket ends the handshake after this; say why.
    _certificateError = ErrorCodeFor(errors);
}

bool TlsSocket::Drain()
{
    if (!_socket || _socket->bytesAvailable() <= 0) {
        return false;
    }
    _inbox.append(_socket->readAll());
    return true;
}

void TlsSocket::OnReadyRead()
{
    if (Drain()) {
        Q_EMIT DataAvailable();
    }
}

void TlsSocket::OnBytesWritten()
{
    if (_socket && _socket->bytesToWrite() == 0) {
        Q_EMIT SendComplete();
    }
}

int TlsSocket::FailureCode() const
{
    if (_certificateError != TlsError::None) {
        return _certificateError;
    }
    // Whatever ends a connection between TCP and the end of the handshake ends the handshake.
    if ((_handshaking && _tcpUp) || _socket->error() == QAbstractSocket::SslHandshakeFailedError) {
        return TlsError::HandshakeFailed;
    }
    return SocketErrorCodeFor(_socket->error());
}

void TlsSocket::OnSocketError()
{
    if (!_socket) {
        return;
    }
    if (_polling && _socket->error() == QAbstractSocket::SocketTimeoutError) {
        return;
    }
    if (!DeliverLastBytes()) {
        return;
    }
    Fail(FailureCode());
}

bool TlsSocket::DeliverLastBytes()
{
    // Whatever arrived with the failure is handed over before the failure is reported. The
    // handler may close this connection or open a new one; then the failure is no longer news.
    if (!Drain()) {
        return true;
    }
    QPointer<TlsSocket> self = this;
    QSslSocket* const connection = _socket;
    Q_EMIT DataAvailable();
    return self && _socket && _socket == connection;
}

void TlsSocket::OnDisconnected()
{
    // A close noticed without an error signal (an orderly shutdown) still ends the connection.
    if (!_socket || !_tcpUp) {
        return;
    }
    if (_established) {
        if (DeliverLastBytes()) {
            Fail(SocketError::LostConnection);
        }
        return;
    }
    Fail(FailureCode());
}

void TlsSocket::DropConnection()
{
    if (_socket) {
        QSslSocket* socket = _socket;
        _socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _tcpUp = false;
    _handshaking = false;
    _established = false;
    _certificateError = TlsError::None;
    _errorRaised = false;
}
