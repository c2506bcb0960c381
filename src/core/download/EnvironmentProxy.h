#pragma once

#include "core/settings/ProxySettings.h"

#include <QProcessEnvironment>
#include <QString>

// The web proxies a process's environment names, read the way curl reads them: `http_proxy` for
// http URLs (lower case only: a CGI program's environment carries a request's "Proxy:" header as
// HTTP_PROXY), `https_proxy` or else `HTTPS_PROXY` for https URLs, and `no_proxy` or else
// `NO_PROXY` for the hosts reached directly. A lower-case variable that is set wins even when it is
// empty. Pure: the environment comes in as a value.
namespace EnvironmentProxy {

// The proxies of one environment.
struct Proxies
{
    // `use` is false when the scheme's variable is unset or empty.
    ProxySettings http;
    ProxySettings https;
    // The no_proxy list as it stands.
    QString noProxy;
};

// Reads a proxy URL, "[http://][name[:password]@]host[:port][/...]": a name and password are
// percent-decoded and sent as Basic proxy authorisation, the port defaults to 1080 (as in curl),
// and a path is ignored. Fills `proxy` (`use` set) and returns an empty text, or returns what is
// wrong in a few words that never repeat the name or the password.
QString ParseProxyUrl(const QString& text, ProxySettings& proxy);

// Reads the proxy variables of `environment` into `proxies`. Returns an empty text, or one line
// naming the first variable that holds no usable proxy URL and what is wrong with it.
QString Read(const QProcessEnvironment& environment, Proxies& proxies);

// The proxy for `url`: its scheme's proxy unless the no_proxy list names its host; `use` is false
// for a direct connection.
ProxySettings ForUrl(const Proxies& proxies, const QString& url);

// Whether the no_proxy list `list` names `host` (a host name, an IPv4 address, or an IPv6 address
// without brackets). The list holds entries separated by commas and blanks: "*" alone names every
// host; a name matches itself and every name below it ("example.com" and ".example.com" both match
// "example.com" and "www.example.com", not "badexample.com"), without regard to letter case or a
// trailing dot; an IP address matches only an address host, exactly or, with "/bits", as a CIDR
// range ("10.0.0.0/8", "fd00::/8"; an IPv6 entry may stand in brackets). A name never matches an
// address: nothing is looked up.
bool NoProxyMatches(const QString& list, const QString& host);

} // namespace EnvironmentProxy
