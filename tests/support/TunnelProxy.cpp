/*
 * Accepts clients on a local port, records each one's head up to the blank line and answers with
 * the text captured when it connected. After a 2xx answer it opens a relay socket to the target
 * port. A connection's two lambdas share its received bytes and relay pointer through shared_ptrs.
 */
#include "support/TunnelProxy.h"

#include <QPointer>
#include <QTcpSocket>

#include <memory>

TunnelProxy::TunnelProxy(quint16 targetPort) : _targetPort(targetPort)
{
    connect(&_server, &QTcpServer::newConnection, this, &TunnelProxy::Accept);
    _server.listen(QHostAddress::LocalHost, 0);
}

void TunnelProxy::Accept()
{
    while (QTcpSocket* client = _server.nextPendingConnection()) {
        client->setParent(this);
        // Connection order gives the slot in _heads and _tunnels.
        const int index = int(_heads.size());
        _heads.append(QByteArray());
        _tunnels.append(QByteArray());
        auto received = std::make_shared<QByteArray>();
        auto origin = std::make_shared<QPointer<QTcpSocket>>();
        // Copied now, so SetAnswer affects only later connections.
        const QByteArray answer = _answer;

        connect(client, &QTcpSocket::readyRead, this, [this, client, index, received, origin, answer] {
            const QByteArray bytes = client->readAll();
            // After a non-2xx answer the head is set but no relay exists, so later bytes are only
            // recorded.
            if (*origin || _heads[index].endsWith("\r\n\r\n")) {
                _tunnels[index] += bytes;
                if (*origin) {
                    (*origin)->write(bytes);
                }
                return;
            }
            received->append(bytes);
            // For "CONNECT a:443 HTTP/1.1\r\n\r\nXY", blank is 22, the head is the first 26 bytes
            // and "XY" goes to the tunnel.
            const qsizetype blank = received->indexOf("\r\n\r\n");
            if (blank < 0) {
                return;
            }
            _heads[index] = received->left(blank + 4);
            _tunnels[index] += received->mid(blank + 4);
            client->write(answer);
            if (!answer.startsWith("HTTP/1.0 2") && !answer.startsWith("HTTP/1.1 2")) {
                client->disconnectFromHost();
                return;
            }
            auto* target = new QTcpSocket(this);
            *origin = target;
            const QPointer<QTcpSocket> clientRef = client;
            connect(target, &QTcpSocket::readyRead, this, [target, clientRef] {
                if (clientRef) {
                    clientRef->write(target->readAll());
                }
            });
            connect(target, &QTcpSocket::disconnected, this, [target, clientRef] {
                if (clientRef) {
                    // Bytes still buffered reach the client before it is closed.
                    clientRef->write(target->readAll());
                    clientRef->disconnectFromHost();
                }
                target->deleteLater();
            });
            target->connectToHost(QHostAddress::LocalHost, _targetPort);
            // Whatever the client sent after its head goes first.
            target->write(_tunnels[index]);
        });
        connect(client, &QTcpSocket::disconnected, this, [client, origin] {
            // Closing the client also closes its relay, if one was opened.
            if (*origin) {
                (*origin)->disconnectFromHost();
            }
            client->deleteLater();
        });
    }
}
