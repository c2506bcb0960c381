#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <optional>

class ScriptedHttpServerWorker;

// A web server on 127.0.0.1 for tests. Each request gets the next scripted reply: the server
// reads the whole request (up to the blank line and any Content-length body), records its bytes,
// writes the reply piece by piece with a short pause between pieces, then closes (or resets, or
// holds the connection, or reads the next request on it, as the reply says). It runs on a
// thread of its own, so synchronous clients that block the test's thread are served as well.
// Given a TLS configuration (TestCertificates::Server), it speaks TLS: each piece of a reply goes
// in a record of its own, and what it records is the request as decrypted.
class ScriptedHttpServer
{
public:
    struct Reply
    {
        QList<QByteArray> pieces;
        // False keeps the connection open after the last piece (a stalled server).
        bool close = true;
        // Pause between two pieces.
        int pauseMilliseconds = 2;
        // Ends the connection with a reset instead of an orderly close (implies close).
        bool reset = false;
        // False accepts the connection and then does nothing: no request is read, nothing sent.
        bool answer = true;
        // After the last piece the connection stays, and the next request on it gets the next
        // reply (close and reset are then not looked at).
        bool keepAlive = false;
    };

    ScriptedHttpServer();
    explicit ScriptedHttpServer(const QSslConfiguration& tls);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    quint16 Port() const { return _port; }
    // "http://127.0.0.1:<port>" (https for TLS) followed by `path`.
    QString Url(const QString& path = QStringLiteral("/")) const;

    // Replies for the coming connections, in order; once they are used up the last one repeats.
    void AddReply(const Reply& reply);
    void AddReply(const QByteArray& whole) { AddReply(Reply{{whole}}); }

    // The request bytes of each connection so far (every request that came on it, in order).
    QList<QByteArray> Requests() const;
    int Connections() const;
    // When each connection came, in milliseconds since the server started.
    QList<qint64> ConnectionTimes() const;
    // Requests answered or being answered, on all connections.
    int RequestCount() const;
    // Closes every open connection now.
    void CloseConnections();

    // The value of the header field `name` in the recorded request `request`; empty when it has none.
    static QByteArray HeaderOf(const QByteArray& request, const QByteArray& name);

    // The reply cut into two pieces at `at`, or into single bytes.
    static QList<QByteArray> SplitAt(const QByteArray& bytes, int at);
    static QList<QByteArray> OneByteAtATime(const QByteArray& bytes);

private:
    friend class ScriptedHttpServerWorker;
    explicit ScriptedHttpServer(const std::optional<QSslConfiguration>& tls);
    Reply NextReply();
    bool NextReplyAnswers() const;
    void Record(int connection, const QByteArray& bytes);
    int NewConnection();
    void CountRequest();

    QThread _thread;
    ScriptedHttpServerWorker* _worker = nullptr;
    quint16 _port = 0;
    bool _tls = false;
    mutable QMutex _mutex;
    QList<Reply> _replies;
    Reply _lastReply;
    QList<QByteArray> _requests;
    QList<qint64> _connectedAt;
    QElapsedTimer _clock;
    int _requestCount = 0;
};
