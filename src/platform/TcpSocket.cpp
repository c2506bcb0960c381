#include "platform/TcpSocket.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

int TcpSocket::ErrorCodeFor(QAbstractSocket::SocketError error)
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

TcpSocket::TcpSocket(QObject* parent) : Connection(parent) {}

TcpSocket::~TcpSocket()
{
    DropSocket();
    for (int& fd : _pipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

qint64 TcpSocket::MoveToFile(int fd, qint64 max)
{
    // Qt's own buffer comes before whatever still waits in the system.
    if (!_socket || !_inbox.isEmpty() || _socket->bytesAvailable() > 0 ||
        _socket->state() != QAbstractSocket::ConnectedState) {
        return 0;
    }
    if (_pipe[0] < 0) {
        if (::pipe2(_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            return MoveUnsupported;
        }
        // A larger pipe moves more per call; the system may refuse, which only costs calls.
        ::fcntl(_pipe[1], F_SETPIPE_SZ, int(ReadChunkBytes));
    }
    const int socket = int(_socket->socketDescriptor());
    // A fast server can keep the socket full for the whole download: the move stops after a few
    // milliseconds so the event loop (painting, Cancel) gets its turn. What is left wakes the
    // socket's notifier again.
    QElapsedTimer busy;
    busy.start();
    qint64 moved = 0;
    while ((max < 0 || moved < max) && busy.elapsed() < MoveBudgetMilliseconds) {
        const size_t want = size_t(max < 0 ? ReadChunkBytes : qMin(ReadChunkBytes, max - moved));
        const ssize_t in = ::splice(socket, nullptr, _pipe[1], nullptr, want, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (in <= 0) {
            // Nothing waiting (EAGAIN), or the peer closed: Qt notices the close itself.
            if (in < 0 && errno != EAGAIN && moved == 0) {
                return MoveUnsupported;
            }
            break;
        }
        qint64 left = in;
        while (left > 0) {
            const ssize_t out = ::splice(_pipe[0], nullptr, fd, nullptr, size_t(left), SPLICE_F_MOVE);
            if (out > 0) {
                left -= out;
                continue;
            }
            if (out < 0 && (errno == EINVAL || errno == ENOSYS) && moved == 0 && left == in) {
                // This file takes no spliced bytes: hand them on the ordinary way.
                QByteArray bytes(int(left), Qt::Uninitialized);
                const ssize_t back = ::read(_pipe[0], bytes.data(), size_t(left));
                _inbox.append(bytes.left(back > 0 ? back : 0));
                return MoveUnsupported;
            }
            // The bytes stuck in the pipe belong to nobody now: a new pipe for the next move.
            for (int& end : _pipe) {
                ::close(end);
                end = -1;
            }
            return MoveFileFailed;
        }
        moved += in;
    }
    return moved;
}

bool TcpSocket::IsConnected() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

void TcpSocket::Connect()
{
    Close();
    _lastError = SocketError::None;
    if (_address.isEmpty() || _port < 1 || _port > 65535) {
        // Reported from the event loop, as a real connection failure would be.
        _pendingError = SocketError::InvalidAddress;
        QMetaObject::invokeMethod(this, &TcpSocket::DeliverPendingError, Qt::QueuedConnection);
        return;
    }
    // A fresh QTcpSocket per connection: nothing queued for an old connection can reach the new one.
    _socket = new QTcpSocket(this);
    connect(_socket, &QTcpSocket::connected, this, &TcpSocket::OnConnected);
    connect(_socket, &QTcpSocket::readyRead, this, &TcpSocket::OnReadyRead);
    connect(_socket, &QTcpSocket::bytesWritten, this, &TcpSocket::OnBytesWritten);
    connect(_socket, &QTcpSocket::errorOccurred, this, &TcpSocket::OnSocketError);
    connect(_socket, &QTcpSocket::disconnected, this, &TcpSocket::OnDisconnected);
    // Qt takes at most this much from the network before it is handed on: a long download moves
    // through the program in pieces that stay in the processor's caches, and memory stays flat.
    _socket->setReadBufferSize(ReadChunkBytes);
    _socket->connectToHost(_address, static_cast<quint16>(_port));
}

void TcpSocket::Close()
{
    DropSocket();
    _inbox.clear();
    _pendingError = SocketError::None;
}

void TcpSocket::Disconnect()
{
    Close();
}

void TcpSocket::Purge()
{
    Drain();
    _inbox.clear();
}

void TcpSocket::Poll(int waitMilliseconds)
{
    DeliverPendingError();
    if (!_socket) {
        return;
    }
    QPointer<QTcpSocket> socket = _socket;
    // A wait that ends without news reports SocketTimeoutError; that is no failure of the connection.
    _polling = true;
    switch (socket->state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        socket->waitForConnected(waitMilliseconds);
        break;
    case QAbstractSocket::ConnectedState:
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

void TcpSocket::Write(const QByteArray& bytes)
{
    if (_socket) {
        _socket->write(bytes);
        // Sent now rather than on the event loop's next turn: a request goes out with no wait.
        _socket->flush();
    }
}

QByteArray TcpSocket::Read(int count)
{
    if (count <= 0) {
        return {};
    }
    const QByteArray part = _inbox.left(count);
    _inbox.remove(0, part.size());
    return part;
}

QByteArray TcpSocket::ReadAll()
{
    QByteArray all;
    all.swap(_inbox);
    return all;
}

void TcpSocket::OnConnected()
{
    _wasConnected = true;
    Q_EMIT Connected();
}

bool TcpSocket::Drain()
{
    if (!_socket || _socket->bytesAvailable() <= 0) {
        return false;
    }
    _inbox.append(_socket->readAll());
    return true;
}

void TcpSocket::OnReadyRead()
{
    if (Drain()) {
        Q_EMIT DataAvailable();
    }
}

void TcpSocket::OnBytesWritten()
{
    if (_socket && _socket->bytesToWrite() == 0) {
        Q_EMIT SendComplete();
    }
}

void TcpSocket::OnSocketError()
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
    Fail(ErrorCodeFor(_socket->error()));
}

bool TcpSocket::DeliverLastBytes()
{
    // Whatever arrived with the failure is handed over before the failure is reported. The
    // handler may close this connection or open a new one; then the failure is no longer news.
    if (!Drain()) {
        return true;
    }
    QPointer<TcpSocket> self = this;
    QTcpSocket* const connection = _socket;
    Q_EMIT DataAvailable();
    return self && _socket && _socket == connection;
}

void TcpSocket::OnDisconnected()
{
    // A close noticed without an error signal (an orderly shutdown) still ends the connection.
    if (_socket && _wasConnected && DeliverLastBytes()) {
        Fail(SocketError::LostConnection);
    }
}

void TcpSocket::DeliverPendingError()
{
    if (_pendingError == SocketError::None) {
        return;
    }
    const int code = _pendingError;
    _pendingError = SocketError::None;
    _lastError = code;
    Q_EMIT Error();
}

void TcpSocket::Fail(int code)
{
    if (_errorRaised) {
        return;
    }
    _errorRaised = true;
    _lastError = code;
    // The connection is finished either way; let the QTcpSocket go before anyone reacts, so a
    // handler that connects again starts from a clean state.
    DropSocket();
    Q_EMIT Error();
}

void TcpSocket::DropSocket()
{
    if (_socket) {
        QTcpSocket* socket = _socket;
        _socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _wasConnected = false;
    _errorRaised = false;
}
