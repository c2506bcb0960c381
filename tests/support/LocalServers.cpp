/*
 * Starts real server programs as child processes on free loopback ports for end-to-end tests,
 * writing each program's configuration or script into a temporary folder when it needs one. Every
 * server class fills _port before calling the shared Start, which launches the program, waits
 * until the port accepts a connection and records either success or a reason for Error().
 * Constructors ignore Start's result, so callers check IsRunning(). Afterwards the nginx,
 * tinyproxy and squid wrappers read the log files they configured to report which requests arrived
 * and on how many connections.
 */
#include "support/LocalServers.h"

#include "support/FreePort.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

LocalProcessServer::~LocalProcessServer()
{
    // Ask the program to stop first and kill it only if it is still running after three seconds,
    // so the object's end waits about six seconds at most.
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!_process.waitForFinished(3000)) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }
}

bool LocalProcessServer::Start(const QString& program, const QStringList& arguments, const QString& logFile)
{
    // With folders given, findExecutable looks only in them and not on PATH, so a program
    // installed elsewhere counts as missing.
    const QString path = QStandardPaths::findExecutable(
        program, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
    if (path.isEmpty()) {
        _error = program + QStringLiteral(" is not installed");
        return false;
    }
    // The servers log every request; the tests judge by what arrives, not by their logs.
    _process.setStandardOutputFile(QProcess::nullDevice());
    _process.setStandardErrorFile(logFile.isEmpty() ? QProcess::nullDevice() : logFile);
    _process.start(path, arguments);
    // A program that cannot be executed fails here within five seconds; one that starts but exits
    // early is caught by the polling loop below.
    if (!_process.waitForStarted(5000)) {
        _error = program + QStringLiteral(" did not start");
        return false;
    }
    // Ready when the port takes connections.
    QElapsedTimer clock;
    clock.start();
    // Each round waits up to 200 ms for the connection and then sleeps 50 ms, for up to ten
    // seconds in all; a server that exits in the meantime ends the wait at once.
    while (clock.elapsed() < 10000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(_port));
        if (probe.waitForConnected(200)) {
            // The probe is dropped without sending anything, and only now is the server marked
            // running.
            probe.abort();
            _running = true;
            return true;
        }
        if (_process.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(50);
    }
    // Reached both on timeout and when the process exited before it listened.
    _error = program + QStringLiteral(" did not listen on port ") + QString::number(_port);
    return false;
}

PythonHttpServer::PythonHttpServer(const QString& rootFolder, const QString& logFile)
{
    _port = FreeLocalPort();
    // http.server takes the port as a positional argument and serves rootFolder on loopback only.
    Start(QStringLiteral("python3"),
          {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(_port), QStringLiteral("--bind"),
           QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), rootFolder},
          logFile);
}

QString PythonHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path);
}

PipelineServer::PipelineServer(const QString& rootFolder, const QStringList& options)
{
    _port = FreeLocalPort();
    // The script path is a string literal joined to TESSALY_TEST_SUPPORT at compile time; the
    // script gets the folder, the port and the events file in the temporary folder, then any
    // options.
    Start(QStringLiteral("python3"), QStringList{QStringLiteral(TESSALY_TEST_SUPPORT "/pipeline_server.py"), rootFolder,
                                                 QString::number(_port), _dir.filePath(QStringLiteral("events"))} +
                                         options);
}

QString PipelineServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path);
}

QStringList PipelineServer::Events() const
{
    QFile file(_dir.filePath(QStringLiteral("events")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The events file is read afresh on each call; before the script has created it the list is
    // empty, and blank lines are dropped.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

PythonHttpsServer::PythonHttpsServer(const QString& rootFolder, const QString& certificate)
{
    _port = FreeLocalPort();
    // The handshake runs in each request's thread, so a client that fails it holds up no other.
    static const char script[] = R"(
import functools, http.server, ssl, sys
port, root, certificate, key = sys.argv[1:5]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=root)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
server.serve_forever()
)";
    // The script is passed inline with -c and reads port, folder, certificate and key from its
    // arguments in that order; the certificate name picks the .pem and .key files of
    // TestCertificates.
    Start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), QString::number(_port),
                                      rootFolder, TestCertificates::Path(certificate + QStringLiteral(".pem")),
                                      TestCertificates::Path(certificate + QStringLiteral(".key"))});
}

QString PythonHttpsServer::Url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(_port).arg(path);
}

HoldingHttpServer::HoldingHttpServer(const QByteArray& body)
{
    _port = FreeLocalPort();
    static const char script[] = R"(
import socket, sys, threading, time
body = bytes.fromhex(sys.argv[2])
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(16)
def serve(peer):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = peer.recv(4096)
        if not chunk:
            return
        request += chunk
    peer.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    time.sleep(60)
    peer.close()
while True:
    peer, _ = server.accept()
    threading.Thread(target=serve, args=(peer,), daemon=True).start()
)";
    // The body travels hex-encoded so that any bytes, NUL included, pass as one command-line
    // argument. The script reads each request only up to its blank line, ignoring any request
    // body, and serves each connection on its own thread.
    Start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), QString::number(_port),
                                      QString::fromLatin1(body.toHex())});
}

QString HoldingHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path);
}

NginxServer::NginxServer(const QString& rootFolder, int bytesPerSecond, const QString& certificate)
    : _tls(!certificate.isEmpty())
{
    _port = FreeLocalPort();
    const QString dir = _dir.path();
    const QString tls = _tls ? QStringLiteral(" ssl;\n        ssl_certificate %1;\n        ssl_certificate_key %2")
                                   .arg(TestCertificates::Path(certificate + QStringLiteral(".pem")),
                                        TestCertificates::Path(certificate + QStringLiteral(".key")))
                             : QString();
    // One process that stays in the foreground as the user who runs the tests, so it reads the
    // test's own folders and goes with the test.
    QFile file(dir + QStringLiteral("/nginx.conf"));
    file.open(QIODevice::WriteOnly);
    // The pid file, the logs and the temporary folders all lie in the object's temporary folder,
    // so they go with the object. The access log uses the timed format that Requests() parses: the
    // connection serial, the end time in seconds with milliseconds, the request time, then the
    // quoted request line.
    file.write(QStringLiteral("master_process off;\n"
                              "daemon off;\n"
                              "pid %1/nginx.pid;\n"
                              "error_log %1/error.log;\n"
                              "events { worker_connections 64; }\n"
                              "http {\n"
                              "    log_format timed '$connection $msec $request_time \"$request\"';\n"
                              "    access_log %1/access.log timed;\n"
                              "    client_body_temp_path %1/body;\n"
                              "    proxy_temp_path %1/proxy;\n"
                              "    fastcgi_temp_path %1/fastcgi;\n"
                              "    uwsgi_temp_path %1/uwsgi;\n"
                              "    scgi_temp_path %1/scgi;\n"
                              "    server {\n"
                              "        listen 127.0.0.1:%2%5;\n"
                              "        root %3;\n"
                              "        limit_rate %4;\n"
                              "        location /chunked/ {\n"
                              "            alias %3/;\n"
                              "            sub_filter_types *;\n"
                              "            sub_filter 'tessaly-never-in-a-file' '';\n"
                              "        }\n"
                              "    }\n"
                              "}\n")
                   .arg(dir)
                   .arg(_port)
                   .arg(rootFolder)
                   .arg(bytesPerSecond)
                   .arg(tls)
                   .toUtf8());
    file.close();
    // -p sets the prefix to the temporary folder, and -e sends startup errors to its error.log as
    // well.
    Start(QStringLiteral("nginx"),
          {QStringLiteral("-p"), dir, QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"), QStringLiteral("-e"),
           dir + QStringLiteral("/error.log")});
}

QString NginxServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(_tls ? "https" : "http")).arg(_port).arg(path);
}

int NginxServer::Connections() const
{
    QSet<QByteArray> connections;
    // Requests on the same kept connection share its serial, so the number of distinct serials is
    // the number of connections used.
    for (const Request& request : Requests()) {
        connections.insert(request.connection);
    }
    return connections.size();
}

QList<QByteArray> NginxServer::RequestLines() const
{
    QList<QByteArray> lines;
    for (const Request& request : Requests()) {
        // Strips the first and last byte, which are the quotes the log format puts around the
        // request line.
        lines.append(request.line.mid(1, request.line.size() - 2));
    }
    return lines;
}

QList<NginxServer::Request> NginxServer::Requests() const
{
    QFile file(_dir.path() + QStringLiteral("/access.log"));
    QList<Request> requests;
    if (!file.open(QIODevice::ReadOnly)) {
        return requests;
    }
    // "CONNECTION END TOOK "REQUEST"": the number of the connection, the seconds since 1970 when the
    // answer was sent, and how long it took, both to the millisecond.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The empty piece after the final newline, and any line with fewer than four
        // space-separated fields, is skipped.
        if (fields.size() < 4) {
            continue;
        }
        Request request;
        request.connection = fields.at(0);
        // Seconds become milliseconds, rounded to the nearest one: the line '3 100.250 0.125 "GET
        // /a HTTP/1.1"' gives endMs 100250 and startMs 100125.
        request.endMs = qint64(fields.at(1).toDouble() * 1000 + 0.5);
        request.startMs = request.endMs - qint64(fields.at(2).toDouble() * 1000 + 0.5);
        // The line starts after the three fields and their three spaces, 1 + 7 + 5 + 3 = 16 bytes
        // in that example, so the quoted request line is kept whole even though it holds spaces.
        request.line = line.mid(fields.at(0).size() + fields.at(1).size() + fields.at(2).size() + 3);
        requests.append(request);
    }
    return requests;
}

Tinyproxy::Tinyproxy(const QString& user, const QString& password)
{
    _port = FreeLocalPort();
    const QString config = _dir.path() + QStringLiteral("/tinyproxy.conf");
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    // After .arg(_port) fills %1, the three-argument arg fills %2, %3 and %4 with user, password
    // and log path in one pass.
    file.write(QStringLiteral("Port %1\n"
                              "Listen 127.0.0.1\n"
                              "Timeout 30\n"
                              "MaxClients 20\n"
                              "Allow 127.0.0.1\n"
                              "LogLevel Connect\n"
                              "LogFile \"%4\"\n"
                              "DisableViaHeader Yes\n"
                              "BasicAuth %2 %3\n")
                   .arg(_port)
                   .arg(user, password, _dir.path() + QStringLiteral("/tinyproxy.log"))
                   .toUtf8());
    file.close();
    // -d keeps tinyproxy in the foreground, so the QProcess stays tied to it and the destructor
    // can stop it.
    Start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config});
}

QByteArray Tinyproxy::Log() const
{
    QFile file(_dir.path() + QStringLiteral("/tinyproxy.log"));
    // Empty until tinyproxy has created the log.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Squid::Squid(const QString& user, const QString& password)
{
    _port = FreeLocalPort();
    const QString dir = _dir.path();
    // Started by root, squid works as an unprivileged user that must reach its files here.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther);
    // squid hands the helper one "name password" line per check, each part percent-encoded.
    QFile helper(dir + QStringLiteral("/check-password.py"));
    helper.open(QIODevice::WriteOnly);
    // User and password reach the helper hex-encoded so that spaces cannot split the auth_param
    // line. Each stdin line is split on spaces, percent-decoded and compared with the pair, and
    // every answer is flushed at once so squid receives it without buffering.
    helper.write("import sys, urllib.parse\n"
                 "user, password = bytes.fromhex(sys.argv[1]).decode(), bytes.fromhex(sys.argv[2]).decode()\n"
                 "for line in sys.stdin:\n"
                 "    parts = [urllib.parse.unquote(p) for p in line.rstrip('\\n').split(' ')]\n"
                 "    sys.stdout.write('OK\\n' if parts == [user, password] else 'ERR\\n')\n"
                 "    sys.stdout.flush()\n");
    helper.close();
    // The system's python: one under root's home would be out of the unprivileged user's reach.
    const QString python = QStandardPaths::findExecutable(
        QStringLiteral("python3"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
    const QString config = dir + QStringLiteral("/squid.conf");
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    // The connections format logs the client's port, the method and the URL of each request.
    // Caching is denied for everything, a single helper child is started at once, and
    // shutdown_lifetime 0 lets squid stop without waiting for clients.
    file.write(QStringLiteral("http_port 127.0.0.1:%1\n"
                              "visible_hostname tessaly-test\n"
                              "pid_filename %2/squid.pid\n"
                              "cache_log %2/cache.log\n"
                              "access_log stdio:%2/access.log squid\n"
                              "logformat connections %>p %rm %ru\n"
                              "access_log stdio:%2/connections.log connections\n"
                              "coredump_dir %2\n"
                              "cache deny all\n"
                              "shutdown_lifetime 0 seconds\n"
                              "pinger_enable off\n"
                              "auth_param basic program %3 %2/check-password.py %4 %5\n"
                              "auth_param basic children 1 startup=1 idle=1\n"
                              "auth_param basic realm Tessaly tests\n"
                              "acl users proxy_auth REQUIRED\n"
                              "http_access allow users\n"
                              "http_access deny all\n")
                   .arg(_port)
                   .arg(dir, python, QString::fromLatin1(user.toUtf8().toHex()),
                        QString::fromLatin1(password.toUtf8().toHex()))
                   .toUtf8());
    file.close();
    // -N keeps squid in the foreground, so the QProcess tracks it.
    Start(QStringLiteral("squid"), {QStringLiteral("-N"), QStringLiteral("-f"), config});
}

QByteArray Squid::AccessLog() const
{
    QFile file(_dir.path() + QStringLiteral("/access.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int Squid::ClientConnections() const
{
    QFile file(_dir.path() + QStringLiteral("/connections.log"));
    QSet<QByteArray> ports;
    // A missing log gives an empty list and so a count of 0.
    for (const QByteArray& line : file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>()) {
        // "port method URL"; a connection that asked for nothing (the probe that saw squid come
        // up) has no method.
        const QList<QByteArray> fields = line.split(' ');
        // Only the first field, the client port, is kept, so two requests from the same client
        // port count once; the trailing empty line fails the size check.
        if (fields.size() >= 2 && fields.at(1) != "-" && fields.at(1) != "NONE") {
            ports.insert(fields.at(0));
        }
    }
    return ports.size();
}
