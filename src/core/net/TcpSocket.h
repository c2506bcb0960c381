#pragma once

#include "core/base/ErrorCodes.h"
#include "core/net/Connection.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

class QSocketNotifier;

// A plain TCP client connection (the contract is Connection's), on a non-blocking system socket
// watched by the event loop. LastErrorCode() is one of the SocketError codes
// (base/ErrorCodes.h).
class TcpSocket : public Connection
{
    Q_OBJECT
public:
    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    bool IsConnected() const override;
    // The most taken from the network at once before the bytes are handed on. 256 KiB measured
    // best for a 1 GiB download to disk (64 KiB: more system calls; 1 MiB and more: cache misses).
    static constexpr qint64 ReadChunkBytes = 256 * 1024;

    // Starts connecting to Address():Port(); the outcome arrives as Connected or Error.
    // A connection still open is dropped first, silently.
    void Connect() override;
    // Drops the connection and everything buffered, both ways. Raises no event.
    void Close() override;
    // Does the socket work that is due now (connect, send, receive) and raises its events
    // from inside this call. Used by callers that wait in a loop of their own.
    void Poll(int waitMilliseconds = 10) override;

    // Queues bytes for sending, and sends what the system takes at once. SendComplete, or the
    // failure, comes from the event loop (or Poll); SendComplete only to a receiver connected at
    // the time of the write when the system took every byte at once.
    void Write(const QByteArray& bytes) override;
    bool ReadyForReuse() const override;
    bool BytesWaiting() const override;

    // Moves bytes straight into a file through a pipe with splice(2); see Connection.
    qint64 MoveToFile(int fd, qint64 max) override;
    // How long one MoveToFile may keep the event loop waiting.
    static constexpr int MoveBudgetMilliseconds = 4;

private:
    enum class State
    {
        Idle,
        LookingUp,
        Connecting,
        Connected
    };

    void LookedUp(const QList<QHostAddress>& addresses);
    // Tries the next address of the host; Fail when none is left.
    void ConnectToNextAddress();
    void OnWritable();
    void OnReadable();
    // Sends what is queued, as far as the system takes it now, and raises SendComplete or Error.
    void FlushOutbox();
    // Sends what is queued, as far as the system takes it now, raising nothing: the errno of a
    // send that failed, else 0.
    int SendQueued();
    void WatchWritable();
    // Reads what the system holds (at most ReadChunkBytes) and raises DataAvailable, or notices
    // the peer's close or a failure. False when the connection is gone or was replaced.
    bool ReadSome();
    void DropConnection() override;
    static int ErrorCodeForErrno(int error);

    State _state = State::Idle;
    int _fd = -1;
    QList<QHostAddress> _addresses;
    int _lookupId = -1;
    // Changes whenever a connection starts or goes: a handler that connects again or closes
    // tells the code below the event that the old connection is no longer news.
    quint64 _generation = 0;
    QByteArray _outbox;
    // One pair of notifiers serves every connection of this object; they are pointed at each
    // new socket rather than made anew.
    QSocketNotifier* _readNotifier = nullptr;
    QSocketNotifier* _writeNotifier = nullptr;
    // The pipe MoveToFile moves bytes through, made on first use.
    int _pipe[2] = {-1, -1};
};
