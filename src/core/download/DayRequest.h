#pragma once

#include "core/http/CookieFile.h"
#include "core/settings/ProxySettings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class HTTPSocket;

// What goes with a day's request besides its URL: the proxy, and the header lines a source asks
// for. Nothing of one day lingers into the next: every field is set or removed for each request.
struct DayRequest
{
    ProxySettings proxy;
    QString referer;
    QString agent;
    QList<CookieFile::Cookie> cookies;

    // Sets the client up for a request of `url` at `now` (which decides the cookies that have run
    // out).
    void ApplyTo(HTTPSocket& client, const QString& url, const QDateTime& now) const;
};

// The cookies of the cookies.txt at `path` (a relative path, or one starting with "~/", is taken
// from the home folder). Nothing, with `problem` saying why, when it cannot be read (a regular file
// of at most CookieFile::kMaxFileSize bytes); the cookies with `problem` saying so when some of
// them cannot be sent.
std::optional<QList<CookieFile::Cookie>> LoadCookies(const QString& path, QString& problem);
