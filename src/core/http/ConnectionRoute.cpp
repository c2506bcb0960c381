#include "core/http/ConnectionRoute.h"

#include "core/net/TcpSocket.h"
#include "core/net/TlsSocket.h"

#include <QSet>

ConnectionRoute::ConnectionRoute(Handlers handlers, QObject* parent)
    : QObject(parent), _handlers(std::move(handlers)), _plain(new TcpSocket(this)), _secure(new TlsSocket(this)),
      _current(_plain)
{
    Attach(_plain);
    Attach(_secure);
}

void ConnectionRoute::Attach(Connection* connection)
{
    connect(connection, &Connection::Connected, this, [this, connection] {
        if (connection == _current) {
            _handshaking = false;
            _handlers.connected();
        }
    });
    connect(connection, &Connection::DataAvailable, this, [this, connection] {
        if (connection == _current) {
            _handlers.dataAvailable();
        }
    });
    connect(connection, &Connection::Error, this, [this, connection] {
        if (connection == _current) {
            _handlers.error();
        }
    });
}

void ConnectionRoute::Replace(Connection* plain, TlsConnection* secure)
{
    const QSet<Connection*> fresh{plain, secure};
    for (Connection* old : QSet<Connection*>{_plain, _secure}) {
        if (!fresh.contains(old)) {
            disconnect(old, nullptr, this, nullptr);
            delete old;
        }
    }
    _plain = plain;
    _secure = secure;
    _current = _plain;
    for (Connection* connection : fresh) {
        if (connection->parent() != this) {
            connection->setParent(this);
            Attach(connection);
        }
    }
}

void ConnectionRoute::Choose(const HttpRequest::URL& url)
{
    _overTls = url.secure;
    _current = url.secure ? static_cast<Connection*>(_secure) : _plain;
    _current->SetAddress(url.host);
    _current->SetPort(url.port);
    if (url.secure) {
        _secure->SetPeerName(url.host);
    }
}

void ConnectionRoute::ViaProxy(const QString& address, int port)
{
    const bool viaProxy = !address.isEmpty();
    if (viaProxy) {
        _current->SetAddress(address);
        _current->SetPort(port);
    }
    _tunnel = _overTls && viaProxy ? Tunnel::Asking : Tunnel::None;
    _handshaking = false;
}

void ConnectionRoute::Open()
{
    _current->Close();
    _current->Purge();
    if (_tunnel == Tunnel::Asking) {
        _secure->ConnectPlain();
    } else {
        _current->Connect();
    }
}

void ConnectionRoute::Close()
{
    _current->Close();
}

bool ConnectionRoute::AskForTunnel(const QByteArray& authority, const InternetHeaders& requestHeaders)
{
    if (_tunnel != Tunnel::Asking) {
        return false;
    }
    _current->Write(HttpRequest::FormatConnect(authority, requestHeaders.Value("Proxy-Authorization")));
    return true;
}

bool ConnectionRoute::OpenTunnel(bool bytesAfterAnswer)
{
    if (bytesAfterAnswer || !_current->Lookahead().isEmpty()) {
        return false;
    }
    _tunnel = Tunnel::Open;
    _handshaking = true;
    _secure->StartEncryption();
    return true;
}

bool ConnectionRoute::BytesBeforeHandshake() const
{
    return _tunnel == Tunnel::Open && _handshaking && !_current->Lookahead().isEmpty();
}
