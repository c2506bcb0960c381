#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// How one request goes out besides its URL and method: the way there, the engine's form and limits,
// and the header lines set for it. A value that the caller builds afresh for every request and
// hands to HTTPSocket with the request, so that nothing of one request lingers into the next.
struct RequestSettings
{
    // The web proxy's host and port; an empty address connects to the URL's host.
    QString proxyAddress;
    int proxyPort = 0;
    // HTTP/1.1 on a connection kept for the next request, or HTTP/1.0 on one of its own.
    bool keepAlive = false;
    // See HTTPSocket::InactivityTimeoutMs.
    int inactivityTimeoutMs = 60000;
    // Header lines, in order: each replaces a line of the same name set earlier, and an empty
    // value removes that line.
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of the header line `name` (any letter case) as set here; empty when none is.
    QByteArray Header(const QByteArray& name) const;

    friend bool operator==(const RequestSettings& a, const RequestSettings& b)
    {
        return a.proxyAddress == b.proxyAddress && a.proxyPort == b.proxyPort && a.keepAlive == b.keepAlive &&
               a.inactivityTimeoutMs == b.inactivityTimeoutMs && a.headers == b.headers;
    }
};
