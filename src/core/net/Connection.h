#pragma once

#include "core/base/ErrorCodes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// A client connection as the HTTP client uses it, plain or TLS: connect to Address():Port(), write,
// and read what came from the peer out of the connection's own buffer. Events: Connected when the
// connection is up (for TLS, once the handshake is done), DataAvailable when new bytes are
// buffered, SendComplete when everything written has gone, and Error for every failure, including
// the peer's close of an established connection. LastErrorCode() then says why: one of the codes
// in base/ErrorCodes.h. Received bytes stay readable after the connection is gone; only Read,
// ReadAll, Purge and Close remove them.
//
// The endpoint, the buffer of received bytes and the reads from it are kept here for every kind of
// connection; a kind fills the buffer (_inbox) and raises the events.
class Connection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connection() override;

    QString Address() const { return _address; }
    void SetAddress(const QString& address) { _address = address; }
    int Port() const { return _port; }
    void SetPort(int port) { _port = port; }

    int LastErrorCode() const { return _lastError; }
    virtual bool IsConnected() const = 0;

    // Starts connecting; the outcome arrives as Connected or Error. A connection still open is
    // dropped first, silently.
    virtual void Connect() = 0;
    // Drops the connection and everything buffered, both ways. Raises no event.
    virtual void Close() = 0;
    // Discards all received bytes that have not been read.
    virtual void Purge();
    // Does the work that is due now (connect, handshake, send, receive), waiting up to
    // `waitMilliseconds` for it, and raises the events from inside this call. For callers that
    // wait in a loop of their own.
    virtual void Poll(int waitMilliseconds) = 0;

    // Queues bytes for sending. Raises no event from inside the call.
    virtual void Write(const QByteArray& bytes) = 0;
    // The connection is up and idle: nothing came from the peer since the last read (not even its
    // close), and nothing waits to be sent. Only such a connection may carry another request; one
    // that got bytes nobody asked for, or that the peer is closing, may not.
    virtual bool ReadyForReuse() const { return false; }
    // Bytes from the peer wait to be read: buffered here or, for a connection on a system socket,
    // held by the system with no event told of them yet. The peer's close is no such byte.
    virtual bool BytesWaiting() const { return !_inbox.isEmpty(); }
    // Removes and returns up to `count` received bytes.
    QByteArray Read(qsizetype count);
    QByteArray ReadAll();
    // All received bytes not yet read, without removing them.
    QByteArray Lookahead() const { return _inbox; }

    // Moves up to `max` bytes (all, when negative) that wait on the connection into the open
    // file `fd` at its current offset, without copying them through the program. Only bytes that
    // Read/ReadAll would not return first are moved: nothing is moved while any are buffered.
    // Returns how many were moved (0: none waiting, or the peer closed; its Error follows as
    // usual), MoveUnsupported when this connection or the system cannot move into this file
    // (bytes taken meanwhile are buffered for Read), or MoveFileFailed when writing the file
    // failed. A connection that must decode what it receives (TLS) moves nothing.
    static constexpr qint64 MoveUnsupported = -1;
    static constexpr qint64 MoveFileFailed = -2;
    virtual qint64 MoveToFile(int /*fd*/, qint64 /*max*/) { return MoveUnsupported; }

Q_SIGNALS:
    void Connected();
    void DataAvailable();
    void SendComplete();
    void Error();

protected:
    // How the connections on a real socket report failures. Fail ends the connection
    // (DropConnection) and raises Error with `code`; a failure already raised for this
    // connection is not raised again. ReportLater raises Error from the event loop, as a real
    // connection failure would be; DeliverPendingError raises it now (for callers that poll).
    void Fail(int code);
    void ReportLater(int code);
    void DeliverPendingError();
    virtual void DropConnection() {}

    // Received bytes not yet read.
    QByteArray _inbox;
    int _lastError = SocketError::None;
    int _pendingError = SocketError::None;
    bool _errorRaised = false;

private:
    QString _address;
    int _port = 0;
};

// A connection that speaks TLS to its peer. The peer's certificate is verified against the
// authorities the system trusts and against PeerName(); a certificate that fails ends the
// connection with Error before a byte is exchanged with the server, and nothing can switch that
// check off.
class TlsConnection : public Connection
{
    Q_OBJECT
public:
    using Connection::Connection;
    ~TlsConnection() override;

    // The host name the certificate must be made out to, also sent to the server (SNI) so that
    // it can pick its certificate. Address() when empty.
    QString PeerName() const { return _peerName; }
    void SetPeerName(const QString& name) { _peerName = name; }

    // Connect() brings up TCP and TLS together. ConnectPlain() brings up only the TCP connection
    // and raises Connected when it is; the bytes then go in the clear (to ask a web proxy for a
    // tunnel) until StartEncryption() runs the handshake, which ends in Connected or Error.
    virtual void ConnectPlain() = 0;
    virtual void StartEncryption() = 0;

private:
    QString _peerName;
};
