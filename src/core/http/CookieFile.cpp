/*
 * Reads Netscape cookies.txt content into Cookie records and builds a Cookie header from them.
 * Parse drops every malformed line, but counts only those refused for control bytes. HeaderFor
 * filters the parsed list by secure flag, expiry, domain and path, then joins name=value pairs
 * with "; ", longest path first.
 */
#include "core/http/CookieFile.h"

#include "core/base/TextUtils.h"

#include <QHostAddress>

#include <algorithm>

namespace CookieFile {

namespace {

// Case and surrounding blanks are ignored; on any other text the flag is left as it was, and the
// caller drops the line.
bool ReadFlag(const QByteArray& field, bool& flag)
{
    const QByteArray upper = field.trimmed().toUpper();
    if (upper == "TRUE") {
        flag = true;
    } else if (upper == "FALSE") {
        flag = false;
    } else {
        return false;
    }
    return true;
}

// An IP address has no subdomains: a cookie reaches it only when it names that very address.
bool IsIpAddress(const QString& host)
{
    QHostAddress address;
    // Brackets around an IPv6 literal are stripped first, so "[::1]" is checked as "::1".
    return address.setAddress(host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : host);
}

bool DomainMatches(const Cookie& cookie, const QString& host)
{
    if (host == cookie.domain) {
        return true;
    }
    return cookie.includeSubdomains && !IsIpAddress(host) && host.endsWith(QLatin1Char('.') + cookie.domain);
}

// Controls (CR, LF and NUL among them) would break the Cookie line or smuggle another in.
bool HoldsControl(const QByteArray& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x20 || quint8(c) == 0x7f; });
}

// A request path is within a cookie's path when it is that path, or continues it after a "/".
bool PathMatches(const QString& cookiePath, const QString& requestPath)
{
    if (!requestPath.startsWith(cookiePath)) {
        return false;
    }
    // Example: "/a" matches "/a" and "/a/b" but not "/ab"; "/a/" matches "/a/b" because the cookie
    // path already ends in "/".
    return requestPath.size() == cookiePath.size() || cookiePath.endsWith(QLatin1Char('/')) ||
           requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

} // namespace

QList<Cookie> Parse(const QByteArray& content, int* refused)
{
    QList<Cookie> cookies;
    if (refused) {
        *refused = 0;
    }
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        static const QByteArray httpOnly = "#HttpOnly_";
        if (line.startsWith(httpOnly)) {
            // A "#HttpOnly_" line is parsed like any other once the prefix is gone; every other
            // "#" line and every blank line is skipped.
            line = line.mid(httpOnly.size());
        } else if (line.startsWith('#') || line.trimmed().isEmpty()) {
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 7) {
            continue;
        }
        Cookie cookie;
        cookie.domain = QString::fromUtf8(fields.at(0).trimmed()).toLower();
        while (cookie.domain.startsWith(QLatin1Char('.'))) {
            cookie.domain.remove(0, 1);
        }
        cookie.path = QString::fromUtf8(fields.at(2));
        bool expiresOk = false;
        cookie.expires = fields.at(4).trimmed().toLongLong(&expiresOk);
        cookie.name = fields.at(5);
        cookie.value = fields.at(6);
        // Malformed lines (empty domain, path not starting with "/", non-numeric expiry, empty
        // name, unreadable flag) are dropped without counting in refused.
        if (cookie.domain.isEmpty() || !cookie.path.startsWith(QLatin1Char('/')) || !expiresOk ||
            cookie.name.isEmpty() || !ReadFlag(fields.at(1), cookie.includeSubdomains) ||
            !ReadFlag(fields.at(3), cookie.secure)) {
            continue;
        }
        if (HoldsControl(cookie.name) || HoldsControl(cookie.value)) {
            if (refused) {
                ++*refused;
            }
            continue;
        }
        cookies.append(cookie);
    }
    return cookies;
}

QByteArray HeaderFor(const QList<Cookie>& cookies, const QString& host, const QString& path, bool secure, qint64 now)
{
    QString requestPath = path;
    const qsizetype end = PathEnd(requestPath);
    // A negative end leaves the path whole; an empty result then becomes "/".
    if (end >= 0) {
        requestPath.truncate(end);
    }
    if (requestPath.isEmpty()) {
        requestPath = QStringLiteral("/");
    }
    const QString lowerHost = host.toLower();
    QList<const Cookie*> matching;
    for (const Cookie& cookie : cookies) {
        // An expiry of 0 is a session cookie and never expires here; any other expiry at or before
        // now skips the cookie.
        if ((cookie.secure && !secure) || (cookie.expires != 0 && cookie.expires <= now) ||
            !DomainMatches(cookie, lowerHost) || !PathMatches(cookie.path, requestPath)) {
            continue;
        }
        matching.append(&cookie);
    }
    // The stable sort keeps file order among cookies of equal path length; the pointers stay valid
    // because cookies is not changed meanwhile.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
    QByteArray header;
    for (const Cookie* cookie : matching) {
        if (!header.isEmpty()) {
            header += "; ";
        }
        header += cookie->name + '=' + cookie->value;
    }
    return header;
}

} // namespace CookieFile
