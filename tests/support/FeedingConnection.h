#pragma once

#include "core/base/ErrorCodes.h"
#include "core/http/HTTPSocket.h"
#include "core/net/Connection.h"

#include <unistd.h>

// A connection played by the caller: no network, every byte and event arrives exactly when and
// how the caller says. One object serves an HTTPSocket as its plain and its TLS connection. For
// tests and fuzzing of the engine.
class FeedingConnection : public TlsConnection
{
public:
    // A new feeding connection, put into `engine`, which owns it.
    static FeedingConnection& Into(HTTPSocket& engine)
    {
        auto* connection = new FeedingConnection;
        engine.SetConnectionsForTesting(connection, connection);
        return *connection;
    }

    // The connection comes up (over TLS: the handshake is through), and the engine sends.
    void Establish()
    {
        _connected = true;
        Q_EMIT Connected();
    }
    // Bytes arrive from the peer.
    void Feed(const QByteArray& bytes)
    {
        _inbox += bytes;
        Q_EMIT DataAvailable();
    }
    // Bytes arrive, but no event announces them (they wait in the buffer).
    void Buffer(const QByteArray& bytes) { _inbox += bytes; }
    // The peer closes, or (before Establish) the connection fails with `code`.
    void PeerClose(int code = SocketError::LostConnection)
    {
        _connected = false;
        _lastError = code;
        Q_EMIT Error();
    }

    // The engine keeps the connection (it has not closed it, nor has the peer).
    bool PeerConnected() const { return _connected; }

    // Bytes that wait behind the buffered ones for a direct move into a file (MoveToFile), as a
    // socket's do; nothing announces them.
    QByteArray movable;

    // What the engine wrote, and how it opened the connection.
    QByteArray sent;
    int opened = 0;
    int openedPlain = 0;
    int encryptionsStarted = 0;

    bool IsConnected() const override { return _connected; }
    // Up, and nothing waits on it: neither buffered bytes nor bytes to move.
    bool ReadyForReuse() const override { return _connected && _inbox.isEmpty() && movable.isEmpty(); }
    bool BytesWaiting() const override { return !_inbox.isEmpty() || !movable.isEmpty(); }

    void Connect() override
    {
        _inbox.clear();
        _connected = false;
        ++opened;
    }
    void ConnectPlain() override
    {
        Connect();
        ++openedPlain;
    }
    // Until Establish(), the handshake runs.
    void StartEncryption() override
    {
        _connected = false;
        ++encryptionsStarted;
    }
    void Close() override
    {
        _inbox.clear();
        _connected = false;
    }
    void Poll(int) override {}
    void Write(const QByteArray& bytes) override { sent += bytes; }
    qint64 MoveToFile(int fd, qint64 max) override
    {
        if (!_inbox.isEmpty()) {
            return 0;
        }
        const qsizetype count = max < 0 ? movable.size() : qsizetype(qMin<qint64>(max, movable.size()));
        const ssize_t written = ::write(fd, movable.constData(), size_t(count));
        if (written < 0) {
            return MoveFileFailed;
        }
        movable.remove(0, written);
        return written;
    }

private:
    bool _connected = false;
};
