/*
 * Runs a scripted HTTP or HTTPS server on a loopback port in its own thread, for tests that need
 * exact replies. A worker object on that thread accepts connections, buffers what arrives, finds
 * each whole request and plays the next scripted Reply piece by piece on timers. The test thread
 * adds replies and reads recorded bytes, counts and times through ScriptedHttpServer, whose mutex
 * guards everything both threads touch. Calls into the worker go through blocking queued
 * invocations, so they run on its thread and return only once done.
 */
#include "support/ScriptedHttpServer.h"

#include <QMutexLocker>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// Hands out connections that speak TLS as the server side, with the handshake under way.
class TlsServer : public QTcpServer
{
public:
    TlsServer(const QSslConfiguration& configuration, QObject* parent)
        : QTcpServer(parent), _configuration(configuration)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(_configuration);
        socket->startServerEncryption();
        // addPendingConnection makes nextPendingConnection hand out this QSslSocket, whose
        // readyRead delivers decrypted bytes; the handshake goes on in the worker's event loop.
        addPendingConnection(socket);
    }

private:
    QSslConfiguration _configuration;
};

} // namespace

// The part of the server that lives on its thread.
class ScriptedHttpServerWorker : public QObject
{
public:
    ScriptedHttpServerWorker(ScriptedHttpServer* owner, const std::optional<QSslConfiguration>& tls)
        : _owner(owner), _tls(tls)
    {
    }

    quint16 Listen()
    {
        // Created here, on the worker's thread, so the listening socket and every accepted socket
        // belong to that thread's event loop.
        _server = _tls ? new TlsServer(*_tls, this) : new QTcpServer(this);
        connect(_server, &QTcpServer::newConnection, this, &ScriptedHttpServerWorker::Accept);
        // Port 0 lets the system pick a free port; a failed listen yields 0, which becomes the
        // server's port.
        return _server->listen(QHostAddress::LocalHost, 0) ? _server->serverPort() : 0;
    }

    void CloseAll()
    {
        for (const QPointer<QTcpSocket>& socket : std::as_const(_sockets)) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        _sockets.clear();
    }

    void Shutdown()
    {
        CloseAll();
        delete _server;
        _server = nullptr;
    }

private:
    // The length of the first whole request in `received`, 0 when none is whole yet.
    static qsizetype RequestLength(const QByteArray& received)
    {
        const qsizetype blank = received.indexOf("\r\n\r\n");
        if (blank < 0) {
            return 0;
        }
        qint64 contentLength = 0;
        // Header lines are trimmed, which drops the CR; a later Content-Length line overrides an
        // earlier one, and a request without one has no body.
        for (const QByteArray& line : received.left(blank).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:")) {
                contentLength = trimmed.mid(15).trimmed().toLongLong();
            }
        }
        // Example: a 14-byte request line, CRLF, "Content-Length: 5", then the blank line at 33
        // give 33 + 4 + 5 = 42 bytes, and 0 is returned until all 42 have arrived.
        const qsizetype length = blank + 4 + qsizetype(contentLength);
        return received.size() >= length ? length : 0;
    }

    // Where a connection stands: the bytes of requests not answered yet, and whether a reply is
    // being played on it.
    struct Exchange
    {
        QByteArray received;
        bool playing = false;
    };

    // Answers the next whole request on `socket`, unless a reply is being played.
    void AnswerNext(QPointer<QTcpSocket> socket, const std::shared_ptr<Exchange>& exchange)
    {
        if (!socket || exchange->playing) {
            return;
        }
        const qsizetype length = RequestLength(exchange->received);
        if (length == 0) {
            return;
        }
        // Only one request is taken per call; further ones wait in received until a keep-alive
        // reply ends and Play calls back here, so pipelined requests are answered in order.
        exchange->received.remove(0, length);
        exchange->playing = true;
        _owner->CountRequest();
        Play(socket, _owner->NextReply(), 0, exchange);
    }

    void Accept()
    {
        while (QTcpSocket* socket = _server->nextPendingConnection()) {
            _sockets.append(socket);
            const int connection = _owner->NewConnection();
            // A reply that does not answer is used up by the connection itself: the socket stays
            // open but gets no readyRead handler, so nothing sent on it is recorded or answered,
            // and the next connection uses the reply after it.
            if (!_owner->NextReplyAnswers()) {
                _owner->NextReply();
                continue;
            }
            auto exchange = std::make_shared<Exchange>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, connection, exchange] {
                const QByteArray bytes = socket->readAll();
                exchange->received.append(bytes);
                _owner->Record(connection, bytes);
                AnswerNext(socket, exchange);
            });
        }
    }

    void Play(QPointer<QTcpSocket> socket, const ScriptedHttpServer::Reply& reply, int piece,
              const std::shared_ptr<Exchange>& exchange)
    {
        if (!socket) {
            return;
        }
        if (piece < reply.pieces.size()) {
            socket->write(reply.pieces.at(piece));
            socket->flush();
            // The pause comes only between pieces, and after the last one the timer fires at once
            // to finish the reply; the QPointer lets a later step stop quietly if the socket is
            // gone by then.
            QTimer::singleShot(piece + 1 < reply.pieces.size() ? reply.pauseMilliseconds : 0, this,
                               [this, socket, reply, piece, exchange] { Play(socket, reply, piece + 1, exchange); });
            return;
        }
        if (reply.keepAlive) {
            exchange->playing = false;
            AnswerNext(socket, exchange);
            return;
        }
        // Nothing more is answered on this connection.
        exchange->playing = true;
        if (reply.reset) {
            Reset(socket);
        } else if (reply.close) {
            socket->disconnectFromHost();
        }
    }

    static void Reset(QTcpSocket* socket)
    {
#ifdef Q_OS_UNIX
        // Closing with a zero linger time sends RST instead of FIN.
        const linger now{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
#endif
        socket->abort();
    }

    ScriptedHttpServer* _owner;
    std::optional<QSslConfiguration> _tls;
    QTcpServer* _server = nullptr;
    QList<QPointer<QTcpSocket>> _sockets;
};

ScriptedHttpServer::ScriptedHttpServer() : ScriptedHttpServer(std::nullopt) {}

ScriptedHttpServer::ScriptedHttpServer(const QSslConfiguration& tls)
    : ScriptedHttpServer(std::optional<QSslConfiguration>(tls))
{
}

ScriptedHttpServer::ScriptedHttpServer(const std::optional<QSslConfiguration>& tls) : _tls(tls.has_value())
{
    _clock.start();
    _worker = new ScriptedHttpServerWorker(this, tls);
    _worker->moveToThread(&_thread);
    _thread.start();
    QMetaObject::invokeMethod(
        _worker, [this] { return _worker->Listen(); }, Qt::BlockingQueuedConnection, &_port);
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Shutdown runs on the worker's thread, where its sockets live, before that thread is stopped.
    QMetaObject::invokeMethod(
        _worker, [this] { _worker->Shutdown(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        _worker, [this] { _worker->deleteLater(); }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
}

QString ScriptedHttpServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(_tls ? "https" : "http")).arg(_port).arg(path);
}

void ScriptedHttpServer::AddReply(const Reply& reply)
{
    QMutexLocker lock(&_mutex);
    _replies.append(reply);
}

QList<QByteArray> ScriptedHttpServer::Requests() const
{
    QMutexLocker lock(&_mutex);
    return _requests;
}

int ScriptedHttpServer::Connections() const
{
    QMutexLocker lock(&_mutex);
    // _requests has one entry per accepted connection, so its size is the connection count.
    return _requests.size();
}

int ScriptedHttpServer::RequestCount() const
{
    QMutexLocker lock(&_mutex);
    return _requestCount;
}

void ScriptedHttpServer::CountRequest()
{
    QMutexLocker lock(&_mutex);
    ++_requestCount;
}

void ScriptedHttpServer::CloseConnections()
{
    QMetaObject::invokeMethod(
        _worker, [this] { _worker->CloseAll(); }, Qt::BlockingQueuedConnection);
}

QList<QByteArray> ScriptedHttpServer::SplitAt(const QByteArray& bytes, int at)
{
    // Example: SplitAt("abcdef", 2) gives "ab" and "cdef", two pieces played with a pause between
    // them.
    return {bytes.left(at), bytes.mid(at)};
}

QList<QByteArray> ScriptedHttpServer::OneByteAtATime(const QByteArray& bytes)
{
    QList<QByteArray> pieces;
    for (const char c : bytes) {
        pieces.append(QByteArray(1, c));
    }
    return pieces;
}

ScriptedHttpServer::Reply ScriptedHttpServer::NextReply()
{
    QMutexLocker lock(&_mutex);
    // When the script runs out, the last reply taken is given again for every further request.
    if (!_replies.isEmpty()) {
        _lastReply = _replies.takeFirst();
    }
    return _lastReply;
}

bool ScriptedHttpServer::NextReplyAnswers() const
{
    QMutexLocker lock(&_mutex);
    return _replies.isEmpty() ? _lastReply.answer : _replies.first().answer;
}

void ScriptedHttpServer::Record(int connection, const QByteArray& bytes)
{
    QMutexLocker lock(&_mutex);
    // Bytes are appended as they arrive, so each entry holds everything received on one
    // connection, not a single request.
    _requests[connection].append(bytes);
}

QByteArray ScriptedHttpServer::HeaderOf(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.split('\n')) {
        // Matching ignores case but needs the colon right after the name; the first matching line
        // wins, and a missing header gives an empty array.
        if (line.toLower().startsWith(name.toLower() + ':')) {
            return line.mid(name.size() + 1).trimmed();
        }
    }
    return {};
}

int ScriptedHttpServer::NewConnection()
{
    QMutexLocker lock(&_mutex);
    _requests.append(QByteArray());
    // Entry i of ConnectionTimes is when connection i was accepted, in milliseconds since the
    // server was constructed.
    _connectedAt.append(_clock.elapsed());
    return _requests.size() - 1;
}

QList<qint64> ScriptedHttpServer::ConnectionTimes() const
{
    QMutexLocker lock(&_mutex);
    return _connectedAt;
}
