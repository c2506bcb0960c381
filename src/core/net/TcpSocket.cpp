#include "core/net/TcpSocket.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

int TcpSocket::ErrorCodeForErrno(int error)
{
    switch (error) {
    case ECONNRESET:
    case EPIPE:
        return SocketError::LostConnection;
    case ECONNREFUSED:
        return SocketError::ConnectionRefused;
    case ETIMEDOUT:
        return SocketError::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return SocketError::NetworkUnreachable;
    case EACCES:
    case EPERM:
        return SocketError::AccessDenied;
    default:
        return SocketError::Unknown;
    }
}

TcpSocket::TcpSocket(QObject* parent) : Connection(parent)
{
    _readNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
    _writeNotifier = new QSocketNotifier(QSocketNotifier::Write, this);
    connect(_readNotifier, &QSocketNotifier::activated, this, &TcpSocket::OnReadable);
    connect(_writeNotifier, &QSocketNotifier::activated, this, &TcpSocket::OnWritable);
}

TcpSocket::~TcpSocket()
{
    DropConnection();
    for (int& fd : _pipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

bool TcpSocket::IsConnected() const
{
    return _state == State::Connected;
}

void TcpSocket::Connect()
{
    Close();
    _lastError = SocketError::None;
    _errorRaised = false;
    if (Address().isEmpty() || Port() < 1 || Port() > 65535) {
        // Reported from the event loop, as a real connection failure would be.
        ReportLater(SocketError::InvalidAddress);
        return;
    }
    QHostAddress literal;
    if (literal.setAddress(Address())) {
        LookedUp({literal});
        return;
    }
    _state = State::LookingUp;
    const quint64 generation = _generation;
    _lookupId = QHostInfo::lookupHost(Address(), this, [this, generation](const QHostInfo& info) {
        if (generation != _generation || _state != State::LookingUp) {
            return;
        }
        _lookupId = -1;
        LookedUp(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
}

void TcpSocket::LookedUp(const QList<QHostAddress>& addresses)
{
    if (addresses.isEmpty()) {
        Fail(SocketError::HostNotFound);
        return;
    }
    _addresses = addresses;
    _lastError = SocketError::None;
    ConnectToNextAddress();
}

void TcpSocket::ConnectToNextAddress()
{
    while (!_addresses.isEmpty()) {
        const QHostAddress address = _addresses.takeFirst();
        sockaddr_storage storage = {};
        socklen_t length = 0;
        int family = AF_INET;
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(quint16(Port()));
            in->sin_addr.s_addr = htonl(v4);
            length = sizeof(sockaddr_in);
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(quint16(Port()));
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
            in6->sin6_scope_id = address.scopeId().toUInt();
            length = sizeof(sockaddr_in6);
            family = AF_INET6;
        } else {
            continue;
        }
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (_fd < 0) {
            _lastError = ErrorCodeForErrno(errno);
            continue;
        }
        _state = State::Connecting;
        // Even a connection made at once is reported from the event loop, never from inside
        // Connect: the caller is not ready for Connected yet.
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 || errno == EINPROGRESS) {
            _writeNotifier->setSocket(_fd);
            _writeNotifier->setEnabled(true);
            return;
        }
        _lastError = ErrorCodeForErrno(errno);
    }
    Fail(_lastError == SocketError::None ? SocketError::Unknown : _lastError);
}

void TcpSocket::OnWritable()
{
    if (_state == State::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        _writeNotifier->setEnabled(false);
        if (error != 0) {
            _lastError = ErrorCodeForErrno(error);
            ConnectToNextAddress();
            return;
        }
        _state = State::Connected;
        _addresses.clear();
        _readNotifier->setSocket(_fd);
        _readNotifier->setEnabled(true);
        Q_EMIT Connected();
        return;
    }
    if (_state == State::Connected) {
        FlushOutbox();
    }
}

int TcpSocket::SendQueued()
{
    while (!_outbox.isEmpty()) {
        const ssize_t sent = ::send(_fd, _outbox.constData(), size_t(_outbox.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            _outbox.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && errno == EAGAIN) {
            return 0;
        }
        return sent < 0 ? errno : EPIPE;
    }
    return 0;
}

void TcpSocket::WatchWritable()
{
    if (!_writeNotifier->isEnabled()) {
        _writeNotifier->setSocket(_fd);
        _writeNotifier->setEnabled(true);
    }
}

void TcpSocket::FlushOutbox()
{
    const int error = SendQueued();
    if (error != 0) {
        // Whatever the peer sent before it went is handed over before the failure.
        const int code = ErrorCodeForErrno(error);
        const quint64 generation = _generation;
        while (ReadSome()) {
        }
        if (generation == _generation && _state == State::Connected) {
            Fail(code);
        }
        return;
    }
    if (!_outbox.isEmpty()) {
        // The rest goes when the system has room again.
        WatchWritable();
        return;
    }
    _writeNotifier->setEnabled(false);
    Q_EMIT SendComplete();
}

void TcpSocket::OnReadable()
{
    ReadSome();
}

bool TcpSocket::ReadSome()
{
    if (_state != State::Connected) {
        return false;
    }
    int waiting = 0;
    if (::ioctl(_fd, FIONREAD, &waiting) != 0 || waiting <= 0) {
        waiting = 4096;
    }
    QByteArray bytes(int(qMin<qint64>(waiting, ReadChunkBytes)), Qt::Uninitialized);
    const ssize_t got = ::read(_fd, bytes.data(), size_t(bytes.size()));
    if (got > 0) {
        bytes.truncate(int(got));
        // Handed over, not shared: a reader that takes a response's head off the front of the
        // buffer would otherwise copy the body that came with it.
        if (_inbox.isEmpty()) {
            _inbox = std::move(bytes);
        } else {
            _inbox.append(bytes);
        }
        const quint64 generation = _generation;
        QPointer<TcpSocket> self = this;
        Q_EMIT DataAvailable();
        return self && generation == _generation && _state == State::Connected;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return false;
    }
    // The peer closed (or broke) the connection; every byte it sent has been handed over.
    Fail(got == 0 ? SocketError::LostConnection : ErrorCodeForErrno(errno));
    return false;
}

void TcpSocket::Close()
{
    DropConnection();
    _inbox.clear();
    _outbox.clear();
    _pendingError = SocketError::None;
}

void TcpSocket::Poll(int waitMilliseconds)
{
    DeliverPendingError();
    if (_state == State::LookingUp) {
        // No event loop may run to bring the answer: look the name up here.
        QHostInfo::abortHostLookup(_lookupId);
        _lookupId = -1;
        const QHostInfo info = QHostInfo::fromName(Address());
        LookedUp(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
        return;
    }
    if (_state == State::Idle || _fd < 0) {
        return;
    }
    pollfd entry{_fd, 0, 0};
    if (_state == State::Connecting || !_outbox.isEmpty()) {
        entry.events |= POLLOUT;
    }
    if (_state == State::Connected) {
        entry.events |= POLLIN;
    }
    if (::poll(&entry, 1, waitMilliseconds) <= 0) {
        return;
    }
    const quint64 generation = _generation;
    if (entry.revents & (POLLOUT | POLLERR | POLLHUP)) {
        if (_state == State::Connecting || !_outbox.isEmpty()) {
            OnWritable();
        }
    }
    if (generation == _generation && _state == State::Connected && (entry.revents & (POLLIN | POLLERR | POLLHUP))) {
        ReadSome();
    }
}

void TcpSocket::Write(const QByteArray& bytes)
{
    if (_state == State::Idle) {
        return;
    }
    _outbox.append(bytes);
    // Sent now rather than on the event loop's next turn: a request goes out with no wait. The
    // write notifier then reports the rest (SendComplete, or the failure), so no event comes from
    // inside this call: a caller that writes from inside a call of its own is not ready for one.
    if (_state == State::Connected) {
        const int error = SendQueued();
        // All gone at once, with nobody waiting to hear it: the notifier would only be switched on
        // and off again, which costs the event loop two wake-ups per request.
        static const QMetaMethod sendComplete = QMetaMethod::fromSignal(&Connection::SendComplete);
        if (error == 0 && _outbox.isEmpty() && !isSignalConnected(sendComplete)) {
            return;
        }
        WatchWritable();
    }
}

bool TcpSocket::ReadyForReuse() const
{
    if (_state != State::Connected || !_inbox.isEmpty() || !_outbox.isEmpty()) {
        return false;
    }
    // Readable means bytes or the peer's close are waiting, neither of which an idle connection
    // may have.
    pollfd entry{_fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 0;
}

bool TcpSocket::BytesWaiting() const
{
    if (!_inbox.isEmpty()) {
        return true;
    }
    if (_state != State::Connected) {
        return false;
    }
    // Bytes only: the peer's close after an answer is no second answer.
    int count = 0;
    return ::ioctl(_fd, FIONREAD, &count) == 0 && count > 0;
}

qint64 TcpSocket::MoveToFile(int fd, qint64 max)
{
    // Bytes already taken from the system come before whatever still waits there.
    if (_state != State::Connected || !_inbox.isEmpty()) {
        return 0;
    }
    if (_pipe[0] < 0) {
        if (::pipe2(_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            return MoveUnsupported;
        }
        // A larger pipe moves more per call; the system may refuse, which only costs calls.
        ::fcntl(_pipe[1], F_SETPIPE_SZ, int(ReadChunkBytes));
    }
    // A fast server can keep the socket full for the whole download: the move stops after a few
    // milliseconds so the event loop (painting, Cancel) gets its turn. What is left wakes the
    // socket's notifier again.
    QElapsedTimer busy;
    busy.start();
    qint64 moved = 0;
    while ((max < 0 || moved < max) && busy.elapsed() < MoveBudgetMilliseconds) {
        const size_t want = size_t(max < 0 ? ReadChunkBytes : qMin(ReadChunkBytes, max - moved));
        const ssize_t in = ::splice(_fd, nullptr, _pipe[1], nullptr, want, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (in <= 0) {
            // Nothing waiting (EAGAIN), or the peer closed: the read notifier notices the close.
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

void TcpSocket::DropConnection()
{
    ++_generation;
    if (_lookupId >= 0) {
        QHostInfo::abortHostLookup(_lookupId);
        _lookupId = -1;
    }
    _readNotifier->setEnabled(false);
    _writeNotifier->setEnabled(false);
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    _state = State::Idle;
    _addresses.clear();
}
