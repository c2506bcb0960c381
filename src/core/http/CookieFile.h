#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The cookies of a cookies.txt file in the Netscape format that browsers export and command-line
// downloaders read: one cookie a line, seven fields separated by TAB (domain, whether subdomains
// match, path, whether only secure connections carry it, expiry in seconds since 1970 with 0 for
// a session cookie, name, value). Lines starting with "#" are comments, except that "#HttpOnly_"
// marks a cookie. The file is only ever read.
namespace CookieFile {

// A cookies file larger than this is not read.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

struct Cookie
{
    QString domain; // lower case, without a leading "."
    bool includeSubdomains = false;
    QString path;
    bool secure = false;
    qint64 expires = 0;
    QByteArray name;
    QByteArray value;
};

// The cookies of the file's content; lines that are no cookie are left out, and so are cookies
// whose name or value holds a control character (CR, LF, NUL, TAB inside the value's field
// cannot occur): `refused` (when given) counts those.
QList<Cookie> Parse(const QByteArray& content, int* refused = nullptr);

// The value of a Cookie header for a request to `host` and `path` (query and fragment are left
// out before matching), over https when `secure`, at `now` (seconds since 1970): the cookies whose
// domain, path, secure flag and expiry match, longer paths first; empty when none does. A cookie
// for subdomains matches hosts under its domain, but an IP address only matches itself.
QByteArray HeaderFor(const QList<Cookie>& cookies, const QString& host, const QString& path, bool secure, qint64 now);

} // namespace CookieFile
