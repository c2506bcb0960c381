#pragma once

#include "core/base/ErrorCodes.h"
#include "core/http/HTTPSocket.h"
#include "core/net/Connection.h"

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
        _buffer += bytes;
        Q_EMIT DataAvailable();
    }
    // Bytes arrive, but no event announces them (they wait in the buffer).
    void Buffer(const QByteArray& bytes) { _buffer += bytes; }
    // The peer closes, or (before Establish) the connection fails with `code`.
    void PeerClose(int code = SocketError::LostConnection)
    {
        _connected = false;
        _code = code;
        Q_EMIT Error();
    }

    // The engine keeps the connection (it has not closed it, nor has the peer).
    bool PeerConnected() const { return _connected; }

    // What the engine wrote, and how it opened the connection.
    QByteArray sent;
    int opened = 0;
    int openedPlain = 0;
    int encryptionsStarted = 0;

    QString Address() const override { return _address; }
    void SetAddress(const QString& address) override { _address = address; }
    int Port() const override { return _port; }
    void SetPort(int port) override { _port = port; }
    QString PeerName() const override { return _peerName; }
    void SetPeerName(const QString& name) override { _peerName = name; }
    int LastErrorCode() const override { return _code; }
    bool IsConnected() const override { return _connected; }

    void Connect() override
    {
        _buffer.clear();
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
        _buffer.clear();
        _connected = false;
    }
    void Purge() override { _buffer.clear(); }
    void Poll(int) override {}
    void Write(const QByteArray& bytes) override { sent += bytes; }
    QByteArray Read(int count) override
    {
        const QByteArray part = _buffer.left(count);
        _buffer.remove(0, part.size());
        return part;
    }
    QByteArray ReadAll() override
    {
        QByteArray all;
        all.swap(_buffer);
        return all;
    }
    QByteArray Lookahead() const override { return _buffer; }

private:
    QByteArray _buffer;
    bool _connected = false;
    int _code = 0;
    QString _address;
    int _port = 0;
    QString _peerName;
};
