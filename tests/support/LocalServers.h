#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Real servers for end-to-end tests, each started on a free port of 127.0.0.1 and stopped when
// the object goes.
class LocalProcessServer
{
public:
    virtual ~LocalProcessServer();
    int Port() const { return _port; }
    // False (with the reason in Error()) when the program is missing or did not come up.
    bool IsRunning() const { return _running; }
    QString Error() const { return _error; }

protected:
    // `logFile`, when given, receives what the program writes to standard error.
    bool Start(const QString& program, const QStringList& arguments, const QString& logFile = QString());

    int _port = 0;

private:
    QProcess _process;
    bool _running = false;
    QString _error;
};

// python3 -m http.server over a folder: answers with HTTP/1.0 and closes each connection.
class PythonHttpServer : public LocalProcessServer
{
public:
    // `logFile`, when given, receives the server's log: one line per request.
    explicit PythonHttpServer(const QString& rootFolder, const QString& logFile = QString());
    QString Url(const QString& path) const;
};

// The same over TLS, with the test certificate `certificate` (TestCertificates: "server", ...).
class PythonHttpsServer : public LocalProcessServer
{
public:
    PythonHttpsServer(const QString& rootFolder, const QString& certificate);
    QString Url(const QString& path) const;
};

// A Python web server that answers every request with `body` and its Content-Length, then
// keeps the connection open for a minute instead of closing it, as some servers do.
class HoldingHttpServer : public LocalProcessServer
{
public:
    explicit HoldingHttpServer(const QByteArray& body);
    QString Url(const QString& path) const;
};

// tests/support/pipeline_server.py over a folder: HTTP/1.1 on kept connections, each connection's
// requests answered in order, with the faults that `options` choose (--hold N, --close-after N,
// --connection-close-at N, --status-at N:CODE; see the script).
class PipelineServer : public LocalProcessServer
{
public:
    explicit PipelineServer(const QString& rootFolder, const QStringList& options = {});
    QString Url(const QString& path) const;
    // The server's events so far: "conn C", "req C PATH N" (N requests of C unanswered then),
    // "ans C PATH STATUS", "close C".
    QStringList Events() const;

private:
    QTemporaryDir _dir;
};

// nginx over a folder, sending each answer at no more than `bytesPerSecond` (0: as fast as it can):
// a slow server, whose days stay in flight long enough for another run to meet them. It keeps
// connections open as nginx does (HTTP/1.1), over TLS with the test certificate `certificate`
// when one is named. Under /chunked/ it serves the same folder with chunked bodies (the length
// of a filtered answer is not known beforehand).
class NginxServer : public LocalProcessServer
{
public:
    NginxServer(const QString& rootFolder, int bytesPerSecond, const QString& certificate = QString());
    QString Url(const QString& path) const;
    // How many connections the requests so far came on, and each request's line (no quotes).
    int Connections() const;
    QList<QByteArray> RequestLines() const;

    // A request as nginx logged it once answered: the number of the connection it came on, when it
    // came and when its answer was sent (in milliseconds since 1970), and its request line in quotes.
    struct Request
    {
        QByteArray connection;
        qint64 startMs = 0;
        qint64 endMs = 0;
        QByteArray line;
    };
    QList<Request> Requests() const;

private:
    QTemporaryDir _dir;
    bool _tls = false;
};

// tinyproxy with Basic authorisation.
class Tinyproxy : public LocalProcessServer
{
public:
    Tinyproxy(const QString& user, const QString& password);
    // What tinyproxy logged so far: one line for each request it took, among others.
    QByteArray Log() const;

private:
    QTemporaryDir _dir;
};

// squid, as a company's proxy is set up: every request needs Basic authorisation with `user` and
// `password`, checked by a helper program as squid's own helpers check a password file.
class Squid : public LocalProcessServer
{
public:
    Squid(const QString& user, const QString& password);
    // squid's access log: one line per request, with the user name it was made for.
    QByteArray AccessLog() const;
    // How many client connections the requests logged so far came on (a tunnel is logged when it
    // closes).
    int ClientConnections() const;

private:
    QTemporaryDir _dir;
};
