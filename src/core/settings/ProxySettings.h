#pragma once

#include <QString>
#include <QtGlobal>

// The web-proxy settings: kept with the main window's settings, read by every day of a run.
struct ProxySettings
{
    bool use = false;
    QString address;
    qint32 port = 0;
    bool auth = false;
    QString username;
    QString password; // plain text in memory, scrambled in the settings file

    friend bool operator==(const ProxySettings& a, const ProxySettings& b)
    {
        return a.use == b.use && a.address == b.address && a.port == b.port && a.auth == b.auth &&
               a.username == b.username && a.password == b.password;
    }
};
