#include "core/http/HttpRequest.h"

#include "core/base/TextUtils.h"

#include <limits>

namespace HttpRequest {

namespace {

// A port text that is no decimal number, or one too large for an int, counts as none.
int PortNumber(const QByteArray& text)
{
    return int(ParseDecimal(text, std::numeric_limits<int>::max()).value_or(0));
}

} // namespace

URL ParseURL(const QString& url, int defaultPort)
{
    URL parsed;
    const QByteArray bytes = url.toUtf8();
    const qsizetype marker = bytes.indexOf("://");
    const qsizetype restStart = marker < 0 ? 0 : marker + 3;
    parsed.secure = marker >= 0 && bytes.left(marker).compare("https", Qt::CaseInsensitive) == 0;

    qsizetype authorityEnd = bytes.size();
    for (const char end : {'/', '?', '#'}) {
        const qsizetype at = bytes.indexOf(end, restStart);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    QByteArray authority = bytes.mid(restStart, authorityEnd - restStart);
    const qsizetype at = authority.lastIndexOf('@');
    parsed.absolute = bytes;
    if (at >= 0) {
        authority = authority.mid(at + 1);
        parsed.absolute = bytes.left(restStart) + authority + bytes.mid(authorityEnd);
    }
    parsed.server = authority;
    parsed.path = bytes.mid(authorityEnd);
    if (!parsed.path.startsWith('/')) {
        parsed.path.prepend('/');
    }

    QByteArray host;
    int port = 0;
    const qsizetype closing = authority.indexOf(']');
    if (authority.startsWith('[') && closing > 0) {
        host = authority.mid(1, closing - 1);
        if (authority.mid(closing + 1).startsWith(':')) {
            port = PortNumber(authority.mid(closing + 2));
        }
    } else {
        const qsizetype colon = authority.indexOf(':');
        host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            port = PortNumber(authority.mid(colon + 1));
        }
    }
    parsed.host = QString::fromUtf8(host);
    parsed.port = port != 0 ? port : (parsed.secure ? kDefaultTlsPort : defaultPort);
    parsed.authority = (host.contains(':') ? '[' + host + ']' : host) + ':' + QByteArray::number(parsed.port);
    return parsed;
}

QByteArray FormatRequest(const QByteArray& method, const QByteArray& target, const InternetHeaders& headers,
                         const QByteArray& body, const QByteArray& version)
{
    return method + ' ' + target + ' ' + version + "\r\n" + headers.FormatHTTPHeaders() + "\r\n\r\n" + body;
}

QByteArray FormatConnect(const QByteArray& authority, const QByteArray& proxyAuthorization)
{
    QByteArray request = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n";
    if (!proxyAuthorization.isEmpty()) {
        request += "Proxy-Authorization: " + proxyAuthorization + "\r\n";
    }
    return request + "\r\n";
}

} // namespace HttpRequest
