#pragma once

#include "core/http/HttpRequest.h"
#include "core/http/InternetHeaders.h"

#include <QObject>
#include <QString>

#include <functional>

class Connection;
class TlsConnection;

// The way a transaction reaches its server. The URL's scheme picks the connection: "https", in any
// letter case, goes over TLS (port 443 unless the URL names one), with the server's certificate
// verified against the system's trusted authorities and the URL's host name; every other scheme,
// and a URL without one, goes over plain TCP. Through a web proxy, an https URL first asks the
// proxy for a tunnel ("CONNECT host:port", with "Proxy-Authorization" when the owner set it); after
// a 2xx answer the handshake runs inside the tunnel and the request goes out with the path alone.
// Owns both kinds of connection and hands on the events of the one in use only (the other one is
// closed anyway).
class ConnectionRoute : public QObject
{
    Q_OBJECT
public:
    // Where a transaction stands with a web proxy's tunnel (https through a proxy only).
    enum class Tunnel
    {
        None,   // no tunnel: a direct connection, or plain HTTP through the proxy
        Asking, // connected to the proxy, CONNECT sent or about to be, its answer not yet in
        Open,   // the proxy said yes; the TLS handshake runs, or ran, inside the tunnel
    };

    // What the owner does on an event of the connection in use: called directly, the events are
    // many (one per piece of data) and a signal of the route's own would cost as much again.
    struct Handlers
    {
        std::function<void()> connected;
        std::function<void()> dataAvailable;
        std::function<void()> error;
    };

    ConnectionRoute(Handlers handlers, QObject* parent);

    // Replaces the connections: `plain` for plain HTTP, `secure` for https. Takes both (they may
    // be one object) and deletes the ones it had.
    void Replace(Connection* plain, TlsConnection* secure);

    // Picks the connection for `url` and points it at the URL's host and port.
    void Choose(const HttpRequest::URL& url);
    // Points the chosen connection at a web proxy instead, unless `address` is empty.
    void ViaProxy(const QString& address, int port);
    // Opens the chosen connection afresh: plain first when the proxy is to be asked for a tunnel.
    void Open();
    // Drops the connection in use, silently.
    void Close();

    Connection& Current() const { return *_current; }
    Tunnel TunnelState() const { return _tunnel; }
    // The connection came up. When it is the proxy's and a tunnel is wanted, asks for it (CONNECT
    // to `authority`, with the "Proxy-Authorization" of `requestHeaders`) and says true: the
    // request waits for the tunnel.
    bool AskForTunnel(const QByteArray& authority, const InternetHeaders& requestHeaders);
    // The proxy granted the tunnel: the TLS handshake starts inside it. False, and nothing starts,
    // when bytes came after the proxy's answer (`bytesAfterAnswer` tells of those the caller took):
    // a TLS server says nothing before the client's hello, so they are the proxy's own.
    bool OpenTunnel(bool bytesAfterAnswer);
    // The proxy refused the tunnel: its answer is all there is.
    void TunnelRefused() { _tunnel = Tunnel::None; }
    // Bytes came inside the tunnel before its handshake was through: they cannot be the server's.
    bool BytesBeforeHandshake() const;

private:
    void Attach(Connection* connection);

    Handlers _handlers;
    Connection* _plain;
    TlsConnection* _secure;
    Connection* _current;
    bool _overTls = false;
    Tunnel _tunnel = Tunnel::None;
    // The tunnel is open and its handshake not through.
    bool _handshaking = false;
};
