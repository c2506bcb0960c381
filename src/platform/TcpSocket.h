#pragma once

#include "platform/Connection.h"
#include "platform/ErrorCodes.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QPointer>
#include <QString>

class QTcpSocket;

// A plain TCP client connection (the contract is Connection's). LastErrorCode() is one of the
// SocketError codes (platform/ErrorCodes.h).
class TcpSocket : public Connection
{
    Q_OBJECT
public:
    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    QString Address() const override { return _address; }
    void SetAddress(const QString& address) override { _address = address; }
    int Port() const override { return _port; }
    void SetPort(int port) override { _port = port; }

    int LastErrorCode() const override { return _lastError; }
    bool IsConnected() const override;
    // The most Qt takes from the network before the bytes are handed on. 256 KiB measured best
    // for a 1 GiB download to disk (64 KiB: more system calls; 1 MiB and more: cache misses).
    static constexpr qint64 ReadChunkBytes = 256 * 1024;

    // Starts connecting to Address():Port(); the outcome arrives as Connected or Error.
    // A connection still open is dropped first, silently.
    void Connect() override;
    // Drops the connection and everything buffered, both ways. Raises no event.
    void Close() override;
    // Same as Close: the owner asked for the connection to go, so nothing is reported.
    void Disconnect();
    // Discards all received bytes that have not been read.
    void Purge() override;
    // Does the socket work that is due now (connect, send, receive) and raises its events
    // from inside this call. Used by callers that wait in a loop of their own.
    void Poll(int waitMilliseconds = 10) override;

    // Queues bytes for sending.
    void Write(const QByteArray& bytes) override;
    // Removes and returns up to `count` received bytes.
    QByteArray Read(int count) override;
    QByteArray ReadAll() override;
    // All received bytes not yet read, without removing them.
    QByteArray Lookahead() const override { return _inbox; }
    int BytesAvailable() const { return _inbox.size(); }

    // Moves bytes straight into a file through a pipe with splice(2); see Connection.
    qint64 MoveToFile(int fd, qint64 max) override;
    // How long one MoveToFile may keep the event loop waiting.
    static constexpr int MoveBudgetMilliseconds = 4;

    // The SocketError code for a failure of a Qt socket.
    static int ErrorCodeFor(QAbstractSocket::SocketError error);

private:
    void OnConnected();
    void OnReadyRead();
    void OnBytesWritten();
    void OnSocketError();
    void OnDisconnected();
    void DeliverPendingError();
    void Fail(int code);
    void DropSocket();
    bool Drain();
    // Raises DataAvailable for bytes that came with the end of the connection; false when the
    // handler replaced or dropped the connection meanwhile.
    bool DeliverLastBytes();

    QString _address;
    int _port = 0;
    int _lastError = SocketError::None;
    int _pendingError = SocketError::None;
    bool _wasConnected = false;
    bool _errorRaised = false;
    bool _polling = false;
    QByteArray _inbox;
    QPointer<QTcpSocket> _socket;
    // The pipe MoveToFile moves bytes through, made on first use.
    int _pipe[2] = {-1, -1};
};
