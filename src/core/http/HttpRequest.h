#pragma once

#include "core/http/InternetHeaders.h"

#include <QByteArray>
#include <QString>

// Pure steps of making an HTTP request: the URL taken apart and the bytes that go on the wire.
// No socket, no state.
namespace HttpRequest {

// A URL as the HTTP client uses it.
struct URL
{
    // The scheme is "https", in any letter case: the request goes over TLS. Any other scheme, or
    // none, is fetched with plain HTTP.
    bool secure = false;
    // The authority without its user information: the host, and ":" and the port text when the
    // URL has them. Sent as "Host".
    QByteArray server;
    // The host to connect to; an IPv6 literal without its brackets.
    QString host;
    // The port the URL names, or the default when it names none, 0 or no number.
    int port = 0;
    // "host:port" with the port always given (an IPv6 literal in brackets): the target of a tunnel.
    QByteArray authority;
    // Request target on a direct connection: path, query and fragment as they stand, "/" when
    // the URL has no path.
    QByteArray path;
    // Request target through a web proxy: the URL as given, less its user information.
    QByteArray absolute;

    friend bool operator==(const URL& a, const URL& b)
    {
        return a.secure == b.secure && a.server == b.server && a.host == b.host && a.port == b.port &&
               a.authority == b.authority && a.path == b.path && a.absolute == b.absolute;
    }
};

constexpr int kDefaultTlsPort = 443;

// The text after the first "://" (all of it when there is none) holds the authority up to the
// first "/", "?" or "#", and the path after it. User information ("name:password@") is dropped:
// it is never sent. The path, query and fragment are escaped as EncodeRequestTarget says (so is
// the absolute form); in the authority, controls and spaces are. `defaultPort` serves every scheme but "https", whose
// default is 443.
URL ParseURL(const QString& url, int defaultPort);

// `target` (a URL or its path, query and fragment) with every byte a URL may not hold as it stands
// escaped as %XX (upper-case hex): controls, space, bytes from 0x80 up, the characters " < > \ ^ `
// { | }, and a "%" that does not start a valid escape. Valid escapes and the reserved characters
// stay as they are, so a target that is already fit comes back unchanged.
QByteArray EncodeRequestTarget(QByteArrayView target);

// A header field that may go into a request: a name without controls, blanks or ":", and a value
// without controls other than TAB (no CR, LF or NUL, which would end or split its line).
bool IsSafeHeaderField(QByteArrayView name, QByteArrayView value);

// The protocol versions a request line may name.
inline const QByteArray kHttp10 = QByteArrayLiteral("HTTP/1.0");
inline const QByteArray kHttp11 = QByteArrayLiteral("HTTP/1.1");

// The request: "METHOD target VERSION" (kHttp10 or kHttp11; the target as EncodeRequestTarget
// leaves it), the header lines in the collection's order less those that are not
// IsSafeHeaderField, a blank line, then `body`; lines end in CR LF.
QByteArray FormatRequest(const QByteArray& method, const QByteArray& target, const InternetHeaders& headers,
                         const QByteArray& body, const QByteArray& version = kHttp10);

// Asks a web proxy for a tunnel to `authority`: "CONNECT authority HTTP/1.0" with "Host" and, when
// `proxyAuthorization` is not empty, "Proxy-Authorization", then a blank line.
QByteArray FormatConnect(const QByteArray& authority, const QByteArray& proxyAuthorization);

} // namespace HttpRequest
