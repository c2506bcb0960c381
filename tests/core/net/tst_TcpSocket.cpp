#include "core/net/TcpSocket.h"
#include "support/FreePort.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

#include <sys/socket.h>

class tst_TcpSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectSendReceiveInPieces();
    void peerCloseRaisesErrorAndKeepsData();
    void readBytesAreTheReadersAlone();
    void refusedConnection();
    void invalidAddress_data();
    void invalidAddress();
    void closeRaisesNothing();
    void pollDrivesTheSocketWithoutEventLoop();
    void reconnectFromTheLastDataHandler();
    void pollWithNothingToReadIsNoFailure();
    void pollWaitsOutASlowConnect();
    void hostNames_data();
    void hostNames();
    void readyForReuseOnlyWhenIdle_data();
    void readyForReuseOnlyWhenIdle();
    void writeRaisesNoEventFromInsideTheCall();

private:
    static QTcpSocket* Accept(QTcpServer& server);
    static void ConnectTo(TcpSocket& socket, int port);
    // Polls (without an event loop) while `pending` holds, two seconds at most.
    static void PollWhile(TcpSocket& socket, const std::function<bool()>& pending);
};

void tst_TcpSocket::ConnectTo(TcpSocket& socket, int port)
{
    socket.SetAddress(QStringLiteral("127.0.0.1"));
    socket.SetPort(port);
    socket.Connect();
}

void tst_TcpSocket::PollWhile(TcpSocket& socket, const std::function<bool()>& pending)
{
    for (int i = 0; i < 200 && pending(); ++i) {
        socket.Poll();
    }
}

QTcpSocket* tst_TcpSocket::Accept(QTcpServer& server)
{
    if (!server.hasPendingConnections() && !server.waitForNewConnection(5000)) {
        return nullptr;
    }
    return server.nextPendingConnection();
}

void tst_TcpSocket::connectSendReceiveInPieces()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy data(&socket, &TcpSocket::DataAvailable);
    QSignalSpy sent(&socket, &TcpSocket::SendComplete);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    ConnectTo(socket, server.serverPort());
    QVERIFY(connected.wait());
    QVERIFY(socket.IsConnected());
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);

    socket.Write("hello");
    QTRY_COMPARE(sent.count(), 1);
    QTRY_COMPARE(peer->bytesAvailable(), qint64(5));
    QCOMPARE(peer->readAll(), QByteArray("hello"));

    const QByteArray reply = "one two three";
    for (int i = 0; i < reply.size(); ++i) {
        peer->write(reply.constData() + i, 1);
        peer->flush();
        QTRY_COMPARE(socket.Lookahead().size(), i + 1);
    }
    QCOMPARE(socket.Lookahead(), reply);
    QCOMPARE(socket.Read(4), QByteArray("one "));
    QCOMPARE(socket.Lookahead(), QByteArray("two three"));
    QCOMPARE(socket.ReadAll(), QByteArray("two three"));
    QVERIFY(socket.Lookahead().isEmpty());
    QVERIFY(data.count() >= 1);
    QCOMPARE(errors.count(), 0);
}

void tst_TcpSocket::readBytesAreTheReadersAlone()
{
    // What ReadAll hands over in DataAvailable is shared with nobody, so taking a head off its
    // front moves the bytes after it nowhere.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    ConnectTo(socket, server.serverPort());
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);
    QVERIFY(connected.wait(5000));
    QByteArray taken;
    bool alone = true;
    connect(&socket, &TcpSocket::DataAvailable, this, [&] {
        QByteArray bytes = socket.ReadAll();
        alone = alone && bytes.isDetached();
        taken += bytes;
    });
    peer->write(QByteArray(64 * 1024, 'x'));
    QTRY_COMPARE(taken.size(), 64 * 1024);
    QVERIFY(alone);
}

void tst_TcpSocket::peerCloseRaisesErrorAndKeepsData()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    ConnectTo(socket, server.serverPort());
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);
    QVERIFY(connected.wait() || connected.count() == 1);

    peer->write("last words");
    peer->disconnectFromHost();
    QVERIFY(errors.wait());
    QTest::qWait(50);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(socket.LastErrorCode(), int(SocketError::LostConnection));
    QVERIFY(!socket.IsConnected());
    QCOMPARE(socket.ReadAll(), QByteArray("last words"));
}

void tst_TcpSocket::refusedConnection()
{
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    ConnectTo(socket, FreeLocalPort());
    QVERIFY(errors.wait());
    QCOMPARE(connected.count(), 0);
    QCOMPARE(socket.LastErrorCode(), int(SocketError::ConnectionRefused));
    QVERIFY(socket.LastErrorCode() != 0 && socket.LastErrorCode() != 1 && socket.LastErrorCode() != -1);
}

void tst_TcpSocket::invalidAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("empty host") << QString() << 80;
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0;
    QTest::newRow("port too large") << QStringLiteral("127.0.0.1") << 70000;
}

void tst_TcpSocket::invalidAddress()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    TcpSocket socket;
    QSignalSpy errors(&socket, &TcpSocket::Error);
    socket.SetAddress(address);
    socket.SetPort(port);
    socket.Connect();
    // Reported later from the event loop, never from inside Connect.
    QCOMPARE(errors.count(), 0);
    QVERIFY(errors.wait());
    QCOMPARE(socket.LastErrorCode(), int(SocketError::InvalidAddress));
}

void tst_TcpSocket::closeRaisesNothing()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    ConnectTo(socket, server.serverPort());
    QVERIFY(connected.wait());
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);
    peer->write("pending");
    peer->flush();
    QTRY_VERIFY(!socket.Lookahead().isEmpty());
    socket.Close();
    QCOMPARE(socket.Lookahead(), QByteArray());
    QVERIFY(!socket.IsConnected());
    peer->disconnectFromHost();
    QTest::qWait(100);
    QCOMPARE(errors.count(), 0);
}

void tst_TcpSocket::pollDrivesTheSocketWithoutEventLoop()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    ConnectTo(socket, server.serverPort());
    PollWhile(socket, [&] { return connected.isEmpty(); });
    QCOMPARE(connected.count(), 1);
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);
    peer->write("polled");
    peer->waitForBytesWritten(1000);
    PollWhile(socket, [&] { return socket.Lookahead().size() < 6; });
    QCOMPARE(socket.ReadAll(), QByteArray("polled"));

    socket.SetPort(FreeLocalPort());
    socket.SetAddress(QString());
    socket.Connect();
    socket.Poll();
    QCOMPARE(errors.count(), 1);
}

void tst_TcpSocket::pollWithNothingToReadIsNoFailure()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    ConnectTo(socket, server.serverPort());
    PollWhile(socket, [&] { return connected.isEmpty(); });
    QCOMPARE(connected.count(), 1);
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);
    // Each of these waits runs out without a byte arriving.
    for (int i = 0; i < 5; ++i) {
        socket.Poll(5);
    }
    QCOMPARE(errors.count(), 0);
    QVERIFY(socket.IsConnected());
    peer->write("late");
    peer->waitForBytesWritten(1000);
    PollWhile(socket, [&] { return socket.Lookahead().isEmpty(); });
    QCOMPARE(socket.ReadAll(), QByteArray("late"));
}

void tst_TcpSocket::reconnectFromTheLastDataHandler()
{
    // The first server answers and closes at once; the handler of that answer connects to a
    // second server. The new connection must survive the first one's end.
    QTcpServer first;
    QTcpServer second;
    QVERIFY(first.listen(QHostAddress::LocalHost, 0));
    QVERIFY(second.listen(QHostAddress::LocalHost, 0));
    connect(&first, &QTcpServer::newConnection, this, [&first] {
        QTcpSocket* peer = first.nextPendingConnection();
        peer->write("answer");
        peer->disconnectFromHost();
    });
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    bool switched = false;
    connect(&socket, &TcpSocket::DataAvailable, this, [&] {
        if (!switched && socket.Lookahead() == "answer") {
            switched = true;
            socket.SetPort(second.serverPort());
            socket.Connect();
        }
    });
    ConnectTo(socket, first.serverPort());
    QTRY_COMPARE(connected.count(), 2);
    QTest::qWait(100);
    QVERIFY(switched);
    QVERIFY(socket.IsConnected());
    QCOMPARE(errors.count(), 0);
}

void tst_TcpSocket::pollWaitsOutASlowConnect()
{
    // A listener whose queue of connections waiting to be accepted is full drops the next
    // connection request; the system tries again after about a second, when there is room. A
    // caller polling in short steps must still see that connection come up.
    QTcpServer full;
    full.setListenBacklogSize(0);
    QVERIFY(full.listen(QHostAddress::LocalHost, 0));
    full.pauseAccepting();
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, full.serverPort());
    QVERIFY(filler.waitForConnected(5000));

    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    ConnectTo(socket, full.serverPort());
    QElapsedTimer clock;
    clock.start();
    bool roomMade = false;
    while (connected.isEmpty() && errors.isEmpty() && clock.elapsed() < 10000) {
        socket.Poll(10);
        if (!roomMade && clock.elapsed() > 200) {
            full.resumeAccepting();
            QVERIFY(full.waitForNewConnection(1000));
            delete full.nextPendingConnection();
            roomMade = true;
        }
    }
    QCOMPARE(errors.size(), 0);
    QCOMPARE(connected.size(), 1);
    QVERIFY(socket.IsConnected());
}

void tst_TcpSocket::hostNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("error"); // 0: the connection comes up
    // "localhost" comes from the hosts file (no name server is asked), often as ::1 first: the
    // listener below has only 127.0.0.1, so the next address of the name must be tried.
    QTest::newRow("localhost") << "localhost" << 0;
    QTest::newRow("IPv4 literal") << "127.0.0.1" << 0;
    QTest::newRow("IPv6 literal, nobody listening") << "::1" << int(SocketError::ConnectionRefused);
}

void tst_TcpSocket::hostNames()
{
    QFETCH(QString, host);
    QFETCH(int, error);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    socket.SetAddress(host);
    socket.SetPort(server.serverPort());
    socket.Connect();
    QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() || !errors.isEmpty(), 20000);
    if (error == 0) {
        QCOMPARE(errors.size(), 0);
        QVERIFY(socket.IsConnected());
    } else {
        QCOMPARE(connected.size(), 0);
        QCOMPARE(socket.LastErrorCode(), error);
    }
}

void tst_TcpSocket::readyForReuseOnlyWhenIdle_data()
{
    QTest::addColumn<bool>("peerCloses"); // else the peer sends bytes nobody asked for
    QTest::newRow("peer sends bytes") << false;
    QTest::newRow("peer closes") << true;
}

void tst_TcpSocket::readyForReuseOnlyWhenIdle()
{
    // What arrives on an idle connection makes it unfit for another request, even before the
    // event loop has read it.
    QFETCH(bool, peerCloses);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QVERIFY(!socket.ReadyForReuse());
    ConnectTo(socket, server.serverPort());
    QVERIFY(connected.wait());
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);
    QVERIFY(socket.ReadyForReuse());
    // A request written and sent leaves it idle again.
    socket.Write("request");
    QTRY_COMPARE(peer->bytesAvailable(), qint64(7));
    QVERIFY(socket.ReadyForReuse());

    if (peerCloses) {
        peer->disconnectFromHost();
    } else {
        peer->write("stray");
        QVERIFY(peer->waitForBytesWritten(5000));
    }
    // No event is processed here: only the system knows of the bytes or the close yet.
    QElapsedTimer clock;
    clock.start();
    while (socket.ReadyForReuse() && clock.elapsed() < 5000) {
    }
    QVERIFY(!socket.ReadyForReuse());
    QVERIFY(socket.Lookahead().isEmpty());
    QVERIFY(socket.IsConnected());
    // Bytes wait to be read; the close alone is no byte (an answer followed by the close is
    // one answer, not two).
    QCOMPARE(socket.BytesWaiting(), !peerCloses);
}

void tst_TcpSocket::writeRaisesNoEventFromInsideTheCall()
{
    // A write on a connection the peer has reset fails, but the failure comes from the event
    // loop: the caller of Write may be in the middle of something of its own.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::Connected);
    QSignalSpy errors(&socket, &TcpSocket::Error);
    QSignalSpy sent(&socket, &TcpSocket::SendComplete);
    ConnectTo(socket, server.serverPort());
    QVERIFY(connected.wait());
    QTcpSocket* peer = Accept(server);
    QVERIFY(peer);
    socket.Write("fine");
    QCOMPARE(sent.count(), 0);
    QVERIFY(sent.wait());

    // Closing with a zero linger time sends RST.
    const linger now{1, 0};
    ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    peer->abort();
    QElapsedTimer clock;
    clock.start();
    while (socket.ReadyForReuse() && clock.elapsed() < 5000) {
    }
    socket.Write("too late");
    QCOMPARE(errors.count(), 0);
    QVERIFY(errors.wait());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(socket.LastErrorCode(), int(SocketError::LostConnection));
}

QTEST_GUILESS_MAIN(tst_TcpSocket)
#include "tst_TcpSocket.moc"
