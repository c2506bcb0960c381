#pragma once

#include "cli/FetchCommand.h"
#include "core/download/EnvironmentProxy.h"
#include "core/settings/ProxySettings.h"

#include <QProcessEnvironment>
#include <QString>

#include <functional>

// The web proxy of each day the runner fetches: --proxy URL first, then the window's settings file
// when its proxy is switched on, then the proxy variables of the environment; --no-proxy connects
// directly whatever names a proxy.
class ProxyChoice
{
public:
    // Chooses for `options`; `readSettings` is asked only when neither option decides. On a proxy
    // that cannot be used (a malformed --proxy URL or proxy variable) `error` gets one line naming
    // it, and nothing goes through a proxy.
    static ProxyChoice Make(const FetchCommand::Options& options, const std::function<ProxySettings()>& readSettings,
                            const QProcessEnvironment& environment, QString& error);

    // The proxy for `url`; `use` is false for a direct connection.
    ProxySettings For(const QString& url) const;

private:
    enum class Origin
    {
        Direct,       // --no-proxy
        Option,       // --proxy URL
        SettingsFile, // the window's settings, proxy switched on
        Environment,  // http_proxy, https_proxy, no_proxy and their upper-case forms
    };

    Origin _origin = Origin::Direct;
    ProxySettings _fixed;
    EnvironmentProxy::Proxies _environment;
};
