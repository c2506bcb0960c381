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
//
// A connection that a response left fit for another request may be kept, idle, for the next
// transaction: it takes that one only when it leads to the very same place (the same kind of
// connection to the same host and port, or to the same proxy, and through a tunnel to the same
// origin with the same credentials) and is still open with nothing unasked-for on it.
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

    // Where the next transaction goes: the URL's host and port, over TLS for https; or the web
    // proxy at `proxyAddress` (none when empty) and `proxyPort`, asked for a tunnel to an https
    // URL's origin with `proxyAuthorization` (none when empty).
    void Choose(const HttpRequest::URL& url, const QString& proxyAddress, int proxyPort,
                const QByteArray& proxyAuthorization);
    // When the kept connection leads where Choose pointed and is ready for another request, it
    // becomes the one in use and this says true. Otherwise it is closed, and this says false.
    bool ReuseKept();
    // The same for a connection that owes answers to requests sent ahead: bytes may wait on it,
    // and it only has to be open.
    bool ReuseKeptWithAnswers();
    // Opens a new connection to where Choose pointed, dropping any other first: plain first when
    // the proxy is to be asked for a tunnel.
    void Open();
    // The connection in use is kept open, idle, for a later transaction that goes the same way.
    // Not a tunnel that the proxy refused: that connection is closed.
    void Keep();
    // Drops the connection in use (kept or not), silently.
    void Close();

    Connection& Current() const { return *_current; }
    // The connection in use is kept, idle, from an earlier transaction.
    bool Kept() const { return _kept; }
    // Where the transaction connects: the URL's host and port, or the proxy's.
    QString Address() const { return _target.address; }
    int Port() const { return _target.port; }
    Tunnel TunnelState() const { return _tunnel; }
    // The connection came up. When it is the proxy's and a tunnel is wanted, asks for it and says
    // true: the request waits for the tunnel.
    bool AskForTunnel();
    // The proxy granted the tunnel: the TLS handshake starts inside it. False, and nothing starts,
    // when bytes came after the proxy's answer (`bytesAfterAnswer` tells of those the caller took):
    // a TLS server says nothing before the client's hello, so they are the proxy's own.
    bool OpenTunnel(bool bytesAfterAnswer);
    // The proxy refused the tunnel: its answer is all there is.
    void TunnelRefused() { _tunnel = Tunnel::None; }
    // Bytes came inside the tunnel before its handshake was through: they cannot be the server's.
    bool BytesBeforeHandshake() const;

private:
    // Where a connection leads; a kept connection serves only the same target.
    struct Target
    {
        bool secure = false;
        QString address;
        int port = 0;
        // The name the server's certificate must bear (TLS only).
        QString peerName;
        // Through a proxy to an https origin: the tunnel's "host:port", and the credentials it was
        // asked with.
        QByteArray tunnel;
        QByteArray proxyAuthorization;

        friend bool operator==(const Target& a, const Target& b)
        {
            return a.secure == b.secure && a.address == b.address && a.port == b.port && a.peerName == b.peerName &&
                   a.tunnel == b.tunnel && a.proxyAuthorization == b.proxyAuthorization;
        }
    };

    void Attach(Connection* connection);
    // The kept connection becomes the one in use when `ready` and it leads where Choose pointed;
    // else it is closed.
    bool Reuse(bool ready);

    Handlers _handlers;
    Connection* _plain;
    TlsConnection* _secure;
    Connection* _current;
    Target _target;
    // The connection in use is kept, idle, and leads to _keptTarget.
    bool _kept = false;
    Target _keptTarget;
    Tunnel _tunnel = Tunnel::None;
    // The tunnel is open and its handshake not through.
    bool _handshaking = false;
};
