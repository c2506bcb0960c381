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

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void AppendEscaped(QByteArray& out, quint8 byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

// A control character, or DEL: never part of a request line or a header line.
bool IsControl(quint8 byte)
{
    return byte < 0x20 || byte == 0x7f;
}

// The authority may hold a host name in UTF-8, which the name lookup turns into its ASCII form;
// only what could break the request line or the Host line is escaped there.
QByteArray EncodeAuthority(QByteArrayView authority)
{
    QByteArray out;
    out.reserve(authority.size());
    for (const char c : authority) {
        const quint8 byte = quint8(c);
        if (IsControl(byte) || byte == ' ') {
            AppendEscaped(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QByteArray EncodeRequestTarget(QByteArrayView target)
{
    QByteArray out;
    out.reserve(target.size());
    for (qsizetype i = 0; i < target.size(); ++i) {
        const char c = target.at(i);
        const quint8 byte = quint8(c);
        const bool validEscape =
            c == '%' && i + 2 < target.size() && IsHex(target.at(i + 1)) && IsHex(target.at(i + 2));
        const bool neverInAUrl = IsControl(byte) || byte == ' ' || byte >= 0x80 || c == '"' || c == '<' || c == '>' ||
                                 c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
        if (neverInAUrl || (c == '%' && !validEscape)) {
            AppendEscaped(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

bool IsSafeHeaderField(QByteArrayView name, QByteArrayView value)
{
    if (name.isEmpty()) {
        return false;
    }
    for (const char c : name) {
        if (IsControl(quint8(c)) || c == ' ' || c == ':') {
            return false;
        }
    }
    for (const char c : value) {
        if (IsControl(quint8(c)) && c != '\t') {
            return false;
        }
    }
    return true;
}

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
    if (at >= 0) {
        authority = authority.mid(at + 1);
    }
    // What goes on the request line and in the Host line is escaped where a URL may not hold the
    // byte as it stands, so nothing in a URL can end or split a line of the request.
    const QByteArray target = EncodeRequestTarget(QByteArrayView(bytes).sliced(authorityEnd));
    parsed.absolute = EncodeRequestTarget(QByteArrayView(bytes).first(restStart)) + EncodeAuthority(authority) + target;
    parsed.server = EncodeAuthority(authority);
    parsed.path = target;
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
    QByteArray lines;
    for (int i = 0; i < headers.Count(); ++i) {
        const QByteArray name = headers.Name(i);
        const QByteArray value = headers.Value(i);
        // A field that would end its line early, or start another, is left out whole.
        if (!IsSafeHeaderField(name, value)) {
            continue;
        }
        if (!lines.isEmpty()) {
            lines += "\r\n";
        }
        lines += name + ": " + value;
    }
    return method + ' ' + EncodeRequestTarget(target) + ' ' + version + "\r\n" + lines + "\r\n\r\n" + body;
}

QByteArray FormatConnect(const QByteArray& rawAuthority, const QByteArray& proxyAuthorization)
{
    const QByteArray authority = EncodeAuthority(rawAuthority);
    QByteArray request = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n";
    if (!proxyAuthorization.isEmpty() && IsSafeHeaderField("Proxy-Authorization", proxyAuthorization)) {
        request += "Proxy-Authorization: " + proxyAuthorization + "\r\n";
    }
    return request + "\r\n";
}

} // namespace HttpRequest
