/*
 * Drives the connection for each transaction. Choose turns a URL and proxy settings into a Target;
 * the owner then either takes the kept connection through ReuseKept or ReuseKeptWithAnswers, or
 * calls Open. For https through a proxy the order is Open, then AskForTunnel once Connected
 * arrives, then OpenTunnel or TunnelRefused after the proxy's answer. TLS then starts on that same
 * socket. Keep records the Target that a later Reuse must match exactly.
 */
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
    // Each handler checks the sender against _current, so events of the idle connection are
    // dropped; Connected of the one in use also ends _handshaking.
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
    // The sets make one object passed as both kinds count once, so it is neither deleted twice nor
    // deleted while still wanted.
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
    _kept = false;
    for (Connection* connection : fresh) {
        // Connections already owned here were attached before; attaching them again would deliver
        // every event twice.
        if (connection->parent() != this) {
            connection->setParent(this);
            Attach(connection);
        }
    }
}

void ConnectionRoute::Choose(const HttpRequest::URL& url, const QString& proxyAddress, int proxyPort,
                             const QByteArray& proxyAuthorization)
{
    const bool viaProxy = !proxyAddress.isEmpty();
    Target target;
    target.secure = url.secure;
    // Example: https to host h through proxy p at port 8080 gives address p, port 8080, peer name
    // h and a tunnel to h's authority; plain http through a proxy gets no tunnel.
    target.address = viaProxy ? proxyAddress : url.host;
    target.port = viaProxy ? proxyPort : url.port;
    if (url.secure) {
        target.peerName = url.host;
        if (viaProxy) {
            target.tunnel = url.authority;
            target.proxyAuthorization = proxyAuthorization;
        }
    }
    _target = target;
}

bool ConnectionRoute::ReuseKept()
{
    return Reuse(_kept && _current->ReadyForReuse());
}

bool ConnectionRoute::ReuseKeptWithAnswers()
{
    return Reuse(_kept && _current->IsConnected());
}

bool ConnectionRoute::Reuse(bool ready)
{
    // The whole Target is compared, credentials included, so a tunnel asked for with other proxy
    // credentials is closed rather than reused.
    if (!ready || !(_keptTarget == _target)) {
        Close();
        return false;
    }
    _kept = false;
    // A kept tunnel's handshake is long through.
    _tunnel = _target.tunnel.isEmpty() ? Tunnel::None : Tunnel::Open;
    _handshaking = false;
    return true;
}

void ConnectionRoute::Open()
{
    Close();
    // A tunnelled target uses the TLS connection too, connected in plain first because the proxy
    // speaks plain HTTP until it answers CONNECT.
    _current = _target.secure ? static_cast<Connection*>(_secure) : _plain;
    _current->SetAddress(_target.address);
    _current->SetPort(_target.port);
    if (_target.secure) {
        _secure->SetPeerName(_target.peerName);
    }
    _tunnel = _target.tunnel.isEmpty() ? Tunnel::None : Tunnel::Asking;
    _handshaking = false;
    _current->Purge();
    if (_tunnel == Tunnel::Asking) {
        _secure->ConnectPlain();
    } else {
        _current->Connect();
    }
}

void ConnectionRoute::Keep()
{
    // A refused tunnel leaves a plain connection to the proxy, which no https request may use.
    if (!_target.tunnel.isEmpty() && _tunnel != Tunnel::Open) {
        Close();
        return;
    }
    _kept = true;
    _keptTarget = _target;
}

void ConnectionRoute::Close()
{
    _kept = false;
    _current->Close();
}

bool ConnectionRoute::AskForTunnel()
{
    if (_tunnel != Tunnel::Asking) {
        return false;
    }
    _current->Write(HttpRequest::FormatConnect(_target.tunnel, _target.proxyAuthorization));
    return true;
}

bool ConnectionRoute::OpenTunnel(bool bytesAfterAnswer)
{
    // Bytes already waiting on the connection count like those the caller took: the handshake must
    // not start on top of them.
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
