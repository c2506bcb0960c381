/*
 * Chooses once per run where proxies come from and keeps only that origin plus the data it needs.
 * For then answers for each URL from that stored choice.
 */
#include "cli/ProxyChoice.h"

ProxyChoice ProxyChoice::Make(const FetchCommand::Options& options, const std::function<ProxySettings()>& readSettings,
                              const QProcessEnvironment& environment, QString& error)
{
    // Cleared first so a caller that reuses the string sees only this call's problem.
    error.clear();
    ProxyChoice choice;
    // --no-proxy wins even over --proxy: the default choice is Origin::Direct.
    if (options.noProxy) {
        return choice;
    }
    if (!options.proxy.isEmpty()) {
        const QString problem = EnvironmentProxy::ParseProxyUrl(options.proxy, choice._fixed);
        if (!problem.isEmpty()) {
            error = QStringLiteral("--proxy: ") + problem;
            // A malformed URL gives a fresh Direct choice rather than a half-filled one.
            return ProxyChoice();
        }
        choice._origin = Origin::Option;
        return choice;
    }
    // An empty readSettings is treated like reading a default ProxySettings.
    const ProxySettings settings = readSettings ? readSettings() : ProxySettings();
    if (settings.use) {
        choice._origin = Origin::SettingsFile;
        choice._fixed = settings;
        return choice;
    }
    // A bad proxy variable also ends in a Direct choice, with the error passed back.
    error = EnvironmentProxy::Read(environment, choice._environment);
    if (!error.isEmpty()) {
        return ProxyChoice();
    }
    choice._origin = Origin::Environment;
    return choice;
}

ProxySettings ProxyChoice::For(const QString& url) const
{
    switch (_origin) {
    case Origin::Direct:
        return ProxySettings();
    case Origin::Option:
    case Origin::SettingsFile:
        return _fixed;
    case Origin::Environment:
        // Looked up per URL, because the environment's answer depends on the URL.
        return EnvironmentProxy::ForUrl(_environment, url);
    }
    return ProxySettings();
}
