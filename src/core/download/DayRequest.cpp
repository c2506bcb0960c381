#include "core/download/DayRequest.h"

#include "core/base/BoundedFile.h"
#include "core/http/FormEncoding.h"
#include "core/http/HTTPSocket.h"

#include <QDir>
#include <QUrl>

void DayRequest::ApplyTo(HTTPSocket& client, const QString& url, const QDateTime& now) const
{
    if (proxy.use) {
        client.HTTPProxyAddress = proxy.address;
        client.HTTPProxyPort = proxy.port;
        client.SetRequestHeader("Proxy-Authorization",
                                proxy.auth ? FormEncoding::BasicAuthorization(proxy.username, proxy.password)
                                           : QByteArray());
    } else {
        client.HTTPProxyAddress.clear();
        client.HTTPProxyPort = 0;
        client.SetRequestHeader("Proxy-Authorization", QByteArray());
    }
    client.SetRequestHeader("Referer", referer.toUtf8());
    client.SetRequestHeader("User-Agent", agent.toUtf8());
    QByteArray cookie;
    if (!cookies.isEmpty()) {
        const QUrl parsed(url);
        const QString path = parsed.path(QUrl::FullyEncoded);
        cookie = CookieFile::HeaderFor(cookies, parsed.host(), path.isEmpty() ? QStringLiteral("/") : path,
                                       parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0,
                                       now.toSecsSinceEpoch());
    }
    client.SetRequestHeader("Cookie", cookie);
}

std::optional<QList<CookieFile::Cookie>> LoadCookies(const QString& path, QString& problem)
{
    QString file = path;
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
    if (refused > 0) {
        problem =
            QStringLiteral("Cookies of %1 are not sent: %2 of them hold control characters in their name or value")
                .arg(file)
                .arg(refused);
    }
    return cookies;
}
