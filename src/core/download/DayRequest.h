#pragma once

#include "core/http/CookieFile.h"
#include "core/http/RequestSettings.h"
#include "core/settings/ProxySettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What goes with a day's request besides its URL: the proxy, the form and the header lines a source
// asks for. Settings() turns it into the value the engine takes with the request; every header line
// the run may send is set or removed in it, so nothing of one day lingers into the next.
struct DayRequest
{
    ProxySettings proxy;
    QString referer;
    QString agent;
    QList<CookieFile::Cookie> cookies;
    bool keepAlive = true;
    int inactivityTimeoutMs = 60000;
    // Header lines a source of an earlier request set that go now, then the source's own lines
    // ("Name: value", as header= holds them), which win over every line set before them.
    QList<QByteArray> removedHeaders;
    QStringList headerLines;

    // The request of `url` at `now` (which decides the cookies that have run out). Pure.
    RequestSettings Settings(const QString& url, const QDateTime& now) const;
};

// The cookies of the cookies.txt at `path` (a relative path, or one starting with "~/", is taken
// from the home folder). Nothing, with `problem` saying why, when it cannot be read (a regular file
// of at most CookieFile::kMaxFileSize bytes); the cookies with `problem` saying so when some of
// them cannot be sent.
std::optional<QList<CookieFile::Cookie>> LoadCookies(const QString& path, QString& problem);
