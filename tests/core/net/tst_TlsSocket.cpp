/*
 * Tests TlsSocket against local servers: a scripted HTTPS server signed by the tests' own
 * authority, a plain TCP server that never speaks TLS, and a tunnelling proxy. The connecting
 * tests record the Connected, DataAvailable and Error signals in order through Events. They then
 * check that sequence together with what the server received and what the reader can still read.
 * Trust in the test authority is added per test through TrustForTesting and removed again in
 * cleanup, so a row that adds no trust sees only the system store. Lists of certificate errors are
 * also mapped to codes directly through ErrorCodeFor, without any connection.
 */
#include "core/net/TlsSocket.h"
#include "support/FreePort.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TunnelProxy.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A minimal HTTP request; the scripted server records what it receives, so tests can compare
// exactly what arrived.
const QByteArray kRequest = "GET / HTTP/1.0\r\n\r\n";

// Records the events of a connection in order.
struct Events
{
    QStringList log;

    // The lambdas use the connection as their context object, so Qt drops them once it is
    // destroyed. The error entry reads LastErrorCode at the moment the signal fires, so each log
    // line carries the code, e.g. "Error" followed by the LostConnection value.
    void Attach(Connection& connection)
    {
        QObject::connect(&connection, &Connection::Connected, &connection, [this] { log << "Connected"; });
        QObject::connect(&connection, &Connection::DataAvailable, &connection, [this] { log << "DataAvailable"; });
        QObject::connect(&connection, &Connection::Error, &connection,
                         [this, &connection] { log << QStringLiteral("Error %1").arg(connection.LastErrorCode()); });
    }
};

// A plain TCP server that answers every connection at once with `reply` (nothing: it just
// closes), whatever the client says.
class BluntServer
{
public:
    // Listens on an ephemeral localhost port, since 0 lets the system choose. Each accepted socket
    // gets `reply` and is closed once the write has gone out; it deletes itself when disconnected.
    // The while loop takes every connection pending when the signal fires, not only the first.
    explicit BluntServer(const QByteArray& reply)
    {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this, reply] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                socket->write(reply);
                socket->disconnectFromHost();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }
    // Only meaningful once listen in the constructor has succeeded; otherwise serverPort gives 0.
    quint16 Port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
};

// An empty peer name leaves the certificate checked against the address, as peerNameDecides shows.
void ConnectTo(TlsSocket& socket, quint16 port, const QString& peerName = QString())
{
    socket.SetAddress(QStringLiteral("127.0.0.1"));
    socket.SetPort(port);
    socket.SetPeerName(peerName);
    socket.Connect();
}

} // namespace

class tst_TlsSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void errorCodeForCertificateErrors_data();
    void errorCodeForCertificateErrors();
    void handshakeThenData();
    void peerNameDecides_data();
    void peerNameDecides();
    void certificateFailures_data();
    void certificateFailures();
    void handshakeFailures_data();
    void handshakeFailures();
    void connectionFailures_data();
    void connectionFailures();
    void pollDrivesTheHandshakeWithoutEventLoop();
    void plainFirstThenEncrypted();
};

// Runs after every test function. Without it, trust from one test would carry into the next, and
// the untrusted-authority row of certificateFailures would run with the authority still trusted.
void tst_TlsSocket::cleanup()
{
    TlsSocket::ResetTrustForTesting();
}

void tst_TlsSocket::errorCodeForCertificateErrors_data()
{
    // The errors are kept as ints so that SslError values fit a plain table column; the test turns
    // them back into QSslError objects.
    QTest::addColumn<QList<int>>("errors");
    QTest::addColumn<int>("code");
    QTest::newRow("none") << QList<int>{} << int(TlsError::None);
    QTest::newRow("unknown issuer") << QList<int>{QSslError::UnableToGetLocalIssuerCertificate,
                                                  QSslError::UnableToVerifyFirstCertificate}
                                    << int(TlsError::UntrustedCertificate);
    QTest::newRow("self-signed") << QList<int>{QSslError::SelfSignedCertificate} << int(TlsError::UntrustedCertificate);
    QTest::newRow("expired") << QList<int>{QSslError::CertificateExpired} << int(TlsError::CertificateExpired);
    QTest::newRow("not yet valid") << QList<int>{QSslError::CertificateNotYetValid}
                                   << int(TlsError::CertificateNotYetValid);
    QTest::newRow("wrong host") << QList<int>{QSslError::HostNameMismatch} << int(TlsError::HostNameMismatch);
    QTest::newRow("bad signature") << QList<int>{QSslError::CertificateSignatureFailed}
                                   << int(TlsError::CertificateInvalid);
    // These last three rows fix the precedence when several errors come together: an untrusted
    // authority first, then expiry, then a host-name mismatch, then other faults such as
    // InvalidPurpose.
    QTest::newRow("an untrusted authority outranks the rest")
        << QList<int>{QSslError::HostNameMismatch, QSslError::CertificateExpired, QSslError::SelfSignedCertificate}
        << int(TlsError::UntrustedCertificate);
    QTest::newRow("expiry outranks the host name")
        << QList<int>{QSslError::HostNameMismatch, QSslError::CertificateExpired} << int(TlsError::CertificateExpired);
    QTest::newRow("the host name outranks other faults")
        << QList<int>{QSslError::InvalidPurpose, QSslError::HostNameMismatch} << int(TlsError::HostNameMismatch);
}

void tst_TlsSocket::errorCodeForCertificateErrors()
{
    QFETCH(QList<int>, errors);
    QFETCH(int, code);
    // Each error is built without a certificate, so the expected code depends only on the kinds of
    // errors in the list.
    QList<QSslError> list;
    for (const int error : errors) {
        list << QSslError(QSslError::SslError(error));
    }
    QCOMPARE(TlsSocket::ErrorCodeFor(list), code);
}

void tst_TlsSocket::handshakeThenData()
{
    TlsSocket::TrustForTesting(TestCertificates::Authority());
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    // The reply goes out in three separate pieces; the reader must see them joined in their order.
    server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\n\r\n", "one ", "two"}});

    TlsSocket socket;
    Events events;
    events.Attach(socket);
    QSignalSpy connected(&socket, &Connection::Connected);
    ConnectTo(socket, server.Port());
    // Waits up to 10 s for the handshake.
    QVERIFY(connected.wait(10000));
    // Connected means the handshake is through.
    QVERIFY(socket.IsConnected());
    socket.Write(kRequest);
    // The server closes after its reply, which the socket reports as a LostConnection error; once
    // that arrives, all of the reply has been received.
    QTRY_COMPARE(events.log.last(), QStringLiteral("Error %1").arg(int(SocketError::LostConnection)));
    QCOMPARE(server.Requests(), QList<QByteArray>{kRequest});
    // The bytes stay readable after the close, and come out as the server sent them.
    QCOMPARE(socket.Lookahead(), QByteArray("HTTP/1.0 200 OK\r\n\r\none two"));
    // Lookahead left the buffer intact, so Read(8) still starts at the first byte and ReadAll
    // takes the remaining 18 of the 26.
    QCOMPARE(socket.Read(8), QByteArray("HTTP/1.0"));
    QCOMPARE(socket.ReadAll(), QByteArray(" 200 OK\r\n\r\none two"));
    QCOMPARE(events.log.first(), QStringLiteral("Connected"));
    QCOMPARE(events.log.count(QStringLiteral("Connected")), 1);
    // The pieces may arrive together, so at least one DataAvailable is required, not three.
    QVERIFY(events.log.count(QStringLiteral("DataAvailable")) >= 1);
    // After the close, IsConnected is false even though data was still buffered.
    QVERIFY(!socket.IsConnected());
}

void tst_TlsSocket::peerNameDecides_data()
{
    QTest::addColumn<QString>("peerName");
    QTest::addColumn<int>("code");
    // Code 0 means the first event must be Connected; any other code is the error expected
    // instead.
    QTest::newRow("the address, when no name is given") << QString() << 0;
    QTest::newRow("a name in the certificate") << QStringLiteral("tessaly.test") << 0;
    QTest::newRow("the name in any letter case") << QStringLiteral("Tessaly.TEST") << 0;
    QTest::newRow("a name not in the certificate")
        << QStringLiteral("elsewhere.test") << int(TlsError::HostNameMismatch);
    // A name that matches only as a suffix is rejected, because the whole name must match.
    QTest::newRow("a name that only ends like one in it")
        << QStringLiteral("xtessaly.test") << int(TlsError::HostNameMismatch);
}

void tst_TlsSocket::peerNameDecides()
{
    QFETCH(QString, peerName);
    QFETCH(int, code);
    TlsSocket::TrustForTesting(TestCertificates::Authority());
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\n"));
    TlsSocket socket;
    Events events;
    events.Attach(socket);
    ConnectTo(socket, server.Port(), peerName);
    QTRY_VERIFY_WITH_TIMEOUT(!events.log.isEmpty(), 10000);
    // For an error row the log starts with that error, e.g. HostNameMismatch for the suffix-only
    // name, with no Connected before it.
    QCOMPARE(events.log.first(), code == 0 ? QStringLiteral("Connected") : QStringLiteral("Error %1").arg(code));
}

void tst_TlsSocket::certificateFailures_data()
{
    // `certificate` names one of the server certificates from TestCertificates, and
    // `trustTestAuthority` says whether that row trusts the test authority.
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trustTestAuthority");
    QTest::addColumn<int>("code");
    QTest::newRow("expired") << "expired" << true << int(TlsError::CertificateExpired);
    QTest::newRow("not yet valid") << "not-yet-valid" << true << int(TlsError::CertificateNotYetValid);
    QTest::newRow("made out to another host") << "other-host" << true << int(TlsError::HostNameMismatch);
    QTest::newRow("unknown authority") << "stranger" << true << int(TlsError::UntrustedCertificate);
    QTest::newRow("self-signed") << "self-signed" << true << int(TlsError::UntrustedCertificate);
    // Without the hook only the system's store counts, and it does not know the tests' authority.
    QTest::newRow("good, but its authority not trusted") << "server" << false << int(TlsError::UntrustedCertificate);
}

void tst_TlsSocket::certificateFailures()
{
    QFETCH(QString, certificate);
    QFETCH(bool, trustTestAuthority);
    QFETCH(int, code);
    if (trustTestAuthority) {
        TlsSocket::TrustForTesting(TestCertificates::Authority());
    }
    ScriptedHttpServer server(TestCertificates::Server(certificate));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\nsecret"));
    TlsSocket socket;
    Events events;
    events.Attach(socket);
    ConnectTo(socket, server.Port());
    // Written before the handshake: it must not go to a server whose certificate fails.
    socket.Write(kRequest);
    QTRY_VERIFY_WITH_TIMEOUT(!events.log.isEmpty(), 10000);
    // Exactly one event: the failure is reported as an error, with no Connected before it.
    QCOMPARE(events.log, QStringList{QStringLiteral("Error %1").arg(code)});
    QCOMPARE(socket.LastErrorCode(), code);
    QVERIFY(!socket.IsConnected());
    // No byte of the server's reply, which holds "secret", is handed to the reader.
    QCOMPARE(socket.Lookahead(), QByteArray());
    // Gives any late write or signal time to show up before the counts are checked.
    QTest::qWait(100);
    // One connection whose recorded request is empty: the request written before the handshake
    // never reached the server.
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(server.Requests().first(), QByteArray());
    QCOMPARE(events.log.size(), 1);
}

void tst_TlsSocket::handshakeFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Both rows must end in HandshakeFailed: a reply that is not TLS, and a close before any
    // reply.
    QTest::newRow("a plain HTTP server") << QByteArray("HTTP/1.0 400 Bad Request\r\n\r\nno TLS here");
    QTest::newRow("a server that closes at once") << QByteArray();
}

void tst_TlsSocket::handshakeFailures()
{
    QFETCH(QByteArray, reply);
    // The authority is trusted, so the failure cannot come from a certificate check; this server
    // sends no certificate at all.
    TlsSocket::TrustForTesting(TestCertificates::Authority());
    BluntServer server(reply);
    TlsSocket socket;
    Events events;
    events.Attach(socket);
    ConnectTo(socket, server.Port());
    QTRY_VERIFY_WITH_TIMEOUT(!events.log.isEmpty(), 10000);
    // The single event is HandshakeFailed and not LostConnection, even when the server just
    // closes.
    QCOMPARE(events.log, QStringList{QStringLiteral("Error %1").arg(int(TlsError::HandshakeFailed))});
    // What the server sent was no TLS: none of it reaches the reader.
    QCOMPARE(socket.Lookahead(), QByteArray());
}

void tst_TlsSocket::connectionFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port"); // 0: a port nobody listens on
    QTest::addColumn<int>("code");
    QTest::newRow("refused") << "127.0.0.1" << 0 << int(SocketError::ConnectionRefused);
    // An empty address and a port above 65535 both fail as InvalidAddress, before any connect is
    // tried.
    QTest::newRow("no address") << "" << 443 << int(SocketError::InvalidAddress);
    QTest::newRow("port out of range") << "127.0.0.1" << 65536 << int(SocketError::InvalidAddress);
}

void tst_TlsSocket::connectionFailures()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(int, code);
    TlsSocket socket;
    Events events;
    events.Attach(socket);
    socket.SetAddress(address);
    // FreeLocalPort gives a port with no listener, so the connect is refused.
    socket.SetPort(port == 0 ? FreeLocalPort() : port);
    socket.Connect();
    // Reported from the event loop, never from inside Connect.
    QVERIFY(events.log.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!events.log.isEmpty(), 10000);
    QCOMPARE(events.log, QStringList{QStringLiteral("Error %1").arg(code)});
}

void tst_TlsSocket::pollDrivesTheHandshakeWithoutEventLoop()
{
    TlsSocket::TrustForTesting(TestCertificates::Authority());
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\npolled"));
    TlsSocket socket;
    Events events;
    events.Attach(socket);
    ConnectTo(socket, server.Port());
    // Calls Poll at most 500 times while `pending` holds. No QTRY macro is used, because those
    // spin the event loop, and the point is that Poll alone makes progress.
    const auto pollWhile = [&socket](const std::function<bool()>& pending) {
        for (int i = 0; i < 500 && pending(); ++i) {
            socket.Poll(10);
        }
    };
    // First wait: until the handshake produces its first event.
    pollWhile([&] { return events.log.isEmpty(); });
    QCOMPARE(events.log, QStringList{QStringLiteral("Connected")});
    socket.Write(kRequest);
    // Second wait: until the close arrives. The log is not empty here, because it already holds
    // Connected.
    pollWhile([&] { return !events.log.last().startsWith(QLatin1String("Error")); });
    // Read only after the close, so this also shows that the data stays buffered.
    QCOMPARE(socket.ReadAll(), QByteArray("HTTP/1.0 200 OK\r\n\r\npolled"));
    QCOMPARE(events.log.last(), QStringLiteral("Error %1").arg(int(SocketError::LostConnection)));
}

void tst_TlsSocket::plainFirstThenEncrypted()
{
    // A proxy's tunnel: the first exchange goes in the clear, the handshake runs after it, and the
    // name checked is the one given, not the proxy's address.
    TlsSocket::TrustForTesting(TestCertificates::Authority());
    ScriptedHttpServer server(TestCertificates::Server(QStringLiteral("server")));
    server.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\ntunnelled"));
    // The proxy relays to the scripted server's port and records both the request heads and the
    // bytes it carries through the tunnel.
    TunnelProxy proxy(server.Port());

    TlsSocket socket;
    Events events;
    events.Attach(socket);
    socket.SetAddress(QStringLiteral("127.0.0.1"));
    socket.SetPort(proxy.Port());
    socket.SetPeerName(QStringLiteral("tessaly.test"));
    // ConnectPlain opens only the TCP link, so Connected then means that link, with no handshake.
    socket.ConnectPlain();
    QTRY_COMPARE(events.log, QStringList{QStringLiteral("Connected")});
    QVERIFY(socket.IsConnected());
    // The proxy answers this request in the clear and then relays bytes to the server.
    socket.Write("CONNECT tessaly.test:443 HTTP/1.0\r\n\r\n");
    QTRY_COMPARE(socket.Lookahead(), QByteArray("HTTP/1.0 200 Connection established\r\n\r\n"));
    // Drains the proxy's reply so none of it is left ahead of the data that follows the handshake.
    socket.ReadAll();
    // From here IsConnected stays false until the handshake emits a second Connected.
    socket.StartEncryption();
    QVERIFY(!socket.IsConnected());
    // Two Connected events in all: one for the TCP link and one for the handshake.
    QTRY_COMPARE_WITH_TIMEOUT(events.log.count(QStringLiteral("Connected")), 2, 10000);
    QCOMPARE(events.log.last(), QStringLiteral("Connected"));
    QVERIFY(socket.IsConnected());
    socket.Write(kRequest);
    QTRY_COMPARE_WITH_TIMEOUT(events.log.last(), QStringLiteral("Error %1").arg(int(SocketError::LostConnection)),
                              10000);
    QCOMPARE(socket.ReadAll(), QByteArray("HTTP/1.0 200 OK\r\n\r\ntunnelled"));
    // The proxy saw exactly one request head, the CONNECT.
    QCOMPARE(proxy.Heads(), QList<QByteArray>{"CONNECT tessaly.test:443 HTTP/1.0\r\n\r\n"});
    QCOMPARE(server.Requests(), QList<QByteArray>{kRequest});
    // The request went through the tunnel encrypted.
    QVERIFY(!proxy.Tunnels().first().contains(kRequest));
    // The hello named the host (SNI), in the clear.
    QVERIFY(proxy.Tunnels().first().contains("tessaly.test"));
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_TlsSocket)
#include "tst_TlsSocket.moc"
