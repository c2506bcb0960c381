/*
 * Turns a day's request options into engine settings and loads a cookies file. Settings lists the
 * proxy authorization, referer, agent and cookie headers first, each left empty when unused, then
 * each removed name with an empty value, then the source's own lines.
 */
#include "core/download/DayRequest.h"

#include "core/base/BoundedFile.h"
#include "core/http/FormEncoding.h"

#include <QDir>
#include <QUrl>

RequestSettings DayRequest::Settings(const QString& url, const QDateTime& now) const
{
    RequestSettings settings;
    settings.keepAlive = keepAlive;
    settings.inactivityTimeoutMs = inactivityTimeoutMs;
    QByteArray authorization;
    if (proxy.use) {
        settings.proxyAddress = proxy.address;
        settings.proxyPort = proxy.port;
        if (proxy.auth) {
            authorization = FormEncoding::BasicAuthorization(proxy.username, proxy.password);
        }
    }
    QByteArray cookie;
    if (!cookies.isEmpty()) {
        const QUrl parsed(url);
        const QString path = parsed.path(QUrl::FullyEncoded);
        // The cookie header depends on the host, the path ("/" when the URL has none), whether the
        // scheme is https in any letter case, and the time in seconds.
        cookie = CookieFile::HeaderFor(cookies, parsed.host(), path.isEmpty() ? QStringLiteral("/") : path,
                                       parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0,
                                       now.toSecsSinceEpoch());
    }
    settings.headers = {{"Proxy-Authorization", authorization},
                        {"Referer", referer.toUtf8()},
                        {"User-Agent", agent.toUtf8()},
                        {"Cookie", cookie}};
    for (const QByteArray& name : removedHeaders) {
        settings.headers.append({name, QByteArray()});
    }
    for (const QString& line : headerLines) {
        // A line without a colon gives -1, so its whole text becomes the name and mid(0) repeats
        // it as the value.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        settings.headers.append({line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8()});
    }
    return settings;
}

std::optional<QList<CookieFile::Cookie>> LoadCookies(const QString& path, QString& problem)
{
    QString file = path;
    // "~/c.txt" and a bare "c.txt" both resolve inside the home folder; an absolute path is kept
    // as given.
    if (file.startsWith(QLatin1String("~/"))) {
        file = QDir::home().filePath(file.mid(2));
    } else if (QDir::isRelativePath(file)) {
        file = QDir::home().filePath(file);
    }
    const BoundedFile::Content content = BoundedFile::Read(file, CookieFile::kMaxFileSize);
    if (content.status != BoundedFile::Content::Status::Read) {
        problem = QStringLiteral("Cookies are not sent: %1 cannot be read: %2").arg(file, content.reason);
        return std::nullopt;
    }
    int refused = 0;
    QList<CookieFile::Cookie> cookies = CookieFile::Parse(content.bytes, &refused);
    // The accepted cookies are still returned; refused ones only add a notice.
    if (refused > 0) {
        problem =
            QStringLiteral("Cookies of %1 are not sent: %2 of them hold control characters in their name or value")
                .arg(file)
                .arg(refused);
    }
    return cookies;
}
