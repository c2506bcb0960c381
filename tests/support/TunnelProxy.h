#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A web proxy on 127.0.0.1 for tests of tunnels, on the test's own thread. Each connection's
// request head (up to the blank line) is recorded and answered with the scripted answer; after a
// 2xx answer the connection is relayed to 127.0.0.1:`targetPort`, whatever host the request
// names, and every byte the client sends into the tunnel is recorded too. After any other answer
// the proxy closes.
class TunnelProxy : public QObject
{
public:
    explicit TunnelProxy(quint16 targetPort);

    quint16 Port() const { return _server.serverPort(); }
    void SetAnswer(const QByteArray& answer) { _answer = answer; }

    // The request head of each connection, and what its client sent after the head.
    QList<QByteArray> Heads() const { return _heads; }
    QList<QByteArray> Tunnels() const { return _tunnels; }

private:
    void Accept();

    QTcpServer _server;
    quint16 _targetPort;
    QByteArray _answer = "HTTP/1.0 200 Connection established\r\n\r\n";
    QList<QByteArray> _heads;
    QList<QByteArray> _tunnels;
};
