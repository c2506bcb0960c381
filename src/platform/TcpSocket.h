#pragma once

#include "platform/ErrorCodes.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

// A TCP client connection with the events an HTTP/1.0 client needs: Connected, DataAvailable,
// SendComplete and Error. Error is raised for every failure and also when the peer closes an
// established connection. Received bytes are kept in the object's own buffer, so they stay
// readable after the connection is gone and only Read, ReadAll, Purge and Close remove them.
// LastErrorCode() is one of the SocketError codes (platform/ErrorCodes.h).
class TcpSocket : public QObject
{
    Q_OBJECT
public:
    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    QString Address() const { return _address; }
    void SetAddress(const QString& address) { _address = address; }
    int Port() const { return _port; }
    void SetPort(int port) { _port = port; }

    int LastErrorCode() const { return _lastError; }
    bool IsConnected() const;
    // The most Qt takes from the network before the bytes are handed on. 256 KiB measured best
    // for a 1 GiB download to disk (64 KiB: more system calls; 1 MiB and more: cache misses).
    static constexpr qint64 ReadChunkBytes = 256 * 1024;

    // Starts connecting to Address():Port(); the outcome arrives as Connected or Error.
    // A connection still open is dropped first, silently.
    void Connect();
    // Drops the connection and everything buffered, both ways. Raises no event.
    void Close();
    // Same as Close: the owner asked for the connection to go, so nothing is reported.
    void Disconnect();
    // Discards all received bytes that have not been read.
    void Purge();
    // Does the socket work that is due now (connect, send, receive) and raises its events
    // from inside this call. Used by callers that wait in a loop of their own.
    void Poll(int waitMilliseconds = 10);

    // Queues bytes for sending.
    void Write(const QByteArray& bytes);
    // Removes and returns up to `count` received bytes.
    QByteArray Read(int count);
    QByteArray ReadAll();
    // All received bytes not yet read, without removing them.
    QByteArray Lookahead() const { return _inbox; }
    int BytesAvailable() const { return _inbox.size(); }

    // Moves up to `max` bytes that wait on the connection into the open file `fd` at its current
    // offset, without copying them through the program (splice through a pipe). Only bytes that
    // Read/ReadAll would not return first are moved: nothing is moved while any are buffered.
    // Returns how many were moved (0: none waiting, or the peer closed; its Error follows as
    // usual), MoveUnsupported when the system cannot move into this file (bytes taken meanwhile
    // are buffered for Read), or MoveFileFailed when writing the file failed.
    static constexpr qint64 MoveUnsupported = -1;
    static constexpr qint64 MoveFileFailed = -2;
    // How long one MoveToFile may keep the event loop waiting.
    static constexpr int MoveBudgetMilliseconds = 4;
    qint64 MoveToFile(int fd, qint64 max);

Q_SIGNALS:
    void Connected();
    void DataAvailable();
    void SendComplete();
    void Error();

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
