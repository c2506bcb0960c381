/*
 * Turns the proxy environment variables into proxy settings and decides, URL by URL, whether one
 * applies. Read takes http_proxy, https_proxy or HTTPS_PROXY, and no_proxy or NO_PROXY, and parses
 * each proxy URL with ParseProxyUrl. ForUrl then picks the https or http proxy by the URL's scheme
 * and drops it when NoProxyMatches finds the host in the no_proxy list. That list's entries are
 * matched as addresses or CIDR ranges when the host is an IP address, and as domain suffixes
 * otherwise.
 */
#include "core/download/EnvironmentProxy.h"

#include "core/base/TextUtils.h"
#include "core/download/OptionValues.h"
#include "core/http/HttpRequest.h"

#include <QRegularExpression>

#include <arpa/inet.h>

#include <array>
#include <optional>

namespace EnvironmentProxy {

namespace {

// Used when the proxy URL names no port.
constexpr int kDefaultProxyPort = 1080;
constexpr int kMaxPort = 65535;

// A piece of outside text fit to quote in a one-line message.
QString Shown(const QString& text)
{
    // Keeps at most 60 characters and turns control characters into '?', so text from the
    // environment cannot break the message's single line.
    QString shown = text.left(60);
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('?');
        }
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// An IP address as its bytes in network order: 4 for IPv4, 16 for IPv6.
struct Address
{
    std::array<unsigned char, 16> bytes{};
    int size = 0;
};

// Gives nothing unless inet_pton reads the whole text as one address of `family` (AF_INET or
// AF_INET6).
std::optional<Address> ParseAddress(const QString& text, int family)
{
    Address address;
    // inet_pton would stop at a NUL and read what comes before it as the whole address.
    if (text.contains(QChar(0)) || ::inet_pton(family, text.toLatin1().constData(), address.bytes.data()) != 1) {
        return std::nullopt;
    }
    address.size = family == AF_INET ? 4 : 16;
    return address;
}

// Whether the first `bits` bits of two addresses of one family agree.
bool SamePrefix(const Address& a, const Address& b, int bits)
{
    // Whole bytes are compared while 8 or more bits remain, then one masked byte. For example,
    // bits 20 compares bytes 0 and 1 whole, then byte 2 under mask 0xf0, and stops; a prefix of 0
    // matches any address.
    for (int i = 0; i < a.size && bits > 0; ++i, bits -= 8) {
        const unsigned mask = bits >= 8 ? 0xffu : (0xffu << (8 - bits)) & 0xffu;
        if ((a.bytes[size_t(i)] & mask) != (b.bytes[size_t(i)] & mask)) {
            return false;
        }
    }
    return true;
}

// Whether one no_proxy entry that is an address or a CIDR range holds `host`.
bool AddressEntryMatches(QString entry, const Address& host, int family)
{
    // With no slash the entry is a single address, and all 32 or 128 bits must agree.
    int bits = host.size * 8;
    const qsizetype slash = entry.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const auto prefix = ParseDecimal(entry.mid(slash + 1).toLatin1(), bits);
        if (!prefix || entry.mid(slash + 1).trimmed() != entry.mid(slash + 1)) {
            return false;
        }
        bits = int(*prefix);
        entry.truncate(slash);
    }
    // The slash is already cut, so "[::1]/128" is compared as ::1 with 128 bits.
    if (family == AF_INET6 && entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']'))) {
        entry = entry.mid(1, entry.size() - 2);
    }
    const std::optional<Address> network = ParseAddress(entry, family);
    return network && SamePrefix(*network, host, bits);
}

// Whether one no_proxy entry names the host name `name` or a domain above it.
bool NameEntryMatches(QStringView entry, QStringView name)
{
    // "example.com", ".example.com" and "example.com." all name the same domain.
    if (entry.endsWith(QLatin1Char('.'))) {
        entry.chop(1);
    }
    if (entry.startsWith(QLatin1Char('.'))) {
        entry = entry.mid(1);
    }
    if (entry.isEmpty() || entry.size() > name.size()) {
        return false;
    }
    if (entry.size() < name.size() && name.at(name.size() - entry.size() - 1) != QLatin1Char('.')) {
        return false;
    }
    return name.right(entry.size()).compare(entry, Qt::CaseInsensitive) == 0;
}

// The value of the first of `names` that is set, and that name; nothing when none is.
std::optional<std::pair<QString, QString>> FirstSet(const QProcessEnvironment& environment,
                                                    std::initializer_list<const char*> names)
{
    // The order of `names` is the precedence, lower case first. A variable that is set but empty
    // still counts as set and hides the later names.
    for (const char* name : names) {
        const QString key = QString::fromLatin1(name);
        if (environment.contains(key)) {
            return std::make_pair(key, environment.value(key));
        }
    }
    return std::nullopt;
}

} // namespace

QString ParseProxyUrl(const QString& text, ProxySettings& proxy)
{
    // Cleared first and again on every error, so the caller never keeps a half-filled setting. An
    // empty return means success.
    proxy = ProxySettings();
    QString rest = text.trimmed();
    const qsizetype marker = rest.indexOf(QStringLiteral("://"));
    // Text without "://" is taken as an http proxy.
    if (marker >= 0) {
        const QString scheme = rest.left(marker);
        if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
            return QStringLiteral("the proxy scheme %1 is not supported (only http:// proxies are)").arg(Shown(scheme));
        }
        rest = rest.mid(marker + 3);
    }
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    // The authority ends at the first '/', '?' or '#'; any path is ignored.
    const qsizetype end = rest.indexOf(authorityEnd);
    QString authority = end < 0 ? rest : rest.left(end);

    // The last '@' splits off the user info. The user name runs to the first colon, so a password
    // may hold colons.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        // Authentication is on whenever an '@' appears, even with an empty user name.
        proxy.auth = true;
        // Escapes that are no escapes, or bytes that are no UTF-8 text, would go out as other
        // credentials than the ones written.
        const std::optional<QString> username = OptionValues::PercentDecoded(userInfo.left(colon));
        const std::optional<QString> password =
            colon >= 0 ? OptionValues::PercentDecoded(userInfo.mid(colon + 1)) : std::optional<QString>(QString());
        if (!username || !password) {
            proxy = ProxySettings();
            return QStringLiteral("the proxy's %1 is not valid percent-encoded UTF-8 (use %XX for each byte)")
                .arg(!username ? QStringLiteral("user name") : QStringLiteral("password"));
        }
        proxy.username = *username;
        proxy.password = *password;
        authority = authority.mid(at + 1);
    }

    QString host;
    QString portText;
    bool hasPort = false;
    // A bracketed host must be a valid IPv6 address, followed by nothing or by ":port".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype closing = authority.indexOf(QLatin1Char(']'));
        host = closing < 0 ? QString() : authority.mid(1, closing - 1);
        const QString after = closing < 0 ? QString() : authority.mid(closing + 1);
        if (closing < 0 || !ParseAddress(host, AF_INET6) || !(after.isEmpty() || after.startsWith(QLatin1Char(':')))) {
            proxy = ProxySettings();
            return QStringLiteral("the proxy's IPv6 address is malformed");
        }
        hasPort = !after.isEmpty();
        portText = after.mid(1);
    } else {
        // Without brackets the first colon starts the port, so a bare IPv6 address is rejected
        // here.
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        host = colon < 0 ? authority : authority.left(colon);
        hasPort = colon >= 0;
        portText = authority.mid(colon + 1);
        static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._-]+$"));
        if (host.isEmpty()) {
            proxy = ProxySettings();
            return QStringLiteral("the proxy URL names no host");
        }
        if (!hostName.match(host).hasMatch()) {
            proxy = ProxySettings();
            return QStringLiteral("the proxy host %1 is no host name or address").arg(Shown(host));
        }
    }

    int port = kDefaultProxyPort;
    if (hasPort) {
        const auto number = ParseDecimal(portText.toLatin1(), kMaxPort);
        // Rejects ports outside 1..65535 and ports with surrounding whitespace, such as "8080 ".
        if (!number || *number < 1 || portText.trimmed() != portText) {
            proxy = ProxySettings();
            return QStringLiteral("the proxy port %1 is no number from 1 to %2").arg(Shown(portText)).arg(kMaxPort);
        }
        port = int(*number);
    }
    proxy.use = true;
    proxy.address = host;
    proxy.port = port;
    return QString();
}

QString Read(const QProcessEnvironment& environment, Proxies& proxies)
{
    // The first variable that fails to parse clears both proxies, and the message is prefixed with
    // that variable's name, e.g. "https_proxy: the proxy URL names no host".
    proxies = Proxies();
    const auto http = FirstSet(environment, {"http_proxy"});
    const auto https = FirstSet(environment, {"https_proxy", "HTTPS_PROXY"});
    const auto noProxy = FirstSet(environment, {"no_proxy", "NO_PROXY"});
    for (const auto& [variable, proxy] : {std::make_pair(http, &proxies.http), std::make_pair(https, &proxies.https)}) {
        // A blank value leaves that scheme without a proxy rather than failing.
        if (!variable || variable->second.trimmed().isEmpty()) {
            continue;
        }
        const QString error = ParseProxyUrl(variable->second, *proxy);
        if (!error.isEmpty()) {
            proxies = Proxies();
            return variable->first + QStringLiteral(": ") + error;
        }
    }
    if (noProxy) {
        proxies.noProxy = noProxy->second;
    }
    return QString();
}

ProxySettings ForUrl(const Proxies& proxies, const QString& url)
{
    // The URL's security picks the https proxy, otherwise the http one.
    const HttpRequest::URL parsed = HttpRequest::ParseURL(url, 80);
    const ProxySettings& proxy = parsed.secure ? proxies.https : proxies.http;
    if (!proxy.use || NoProxyMatches(proxies.noProxy, parsed.host)) {
        return ProxySettings();
    }
    return proxy;
}

bool NoProxyMatches(const QString& list, const QString& host)
{
    // An empty host never matches, even against "*".
    if (host.isEmpty()) {
        return false;
    }
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList entries = list.split(separators, Qt::SkipEmptyParts);
    // Only a list that is exactly "*" sends every host past the proxy.
    if (entries == QStringList{QStringLiteral("*")}) {
        return true;
    }
    // A host containing ':' is tried as IPv6. A host that parses as no address is matched by name
    // against every entry.
    const int family = host.contains(QLatin1Char(':')) ? AF_INET6 : AF_INET;
    const std::optional<Address> address = ParseAddress(host, family);
    QStringView name(host);
    if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    for (const QString& entry : entries) {
        if (address ? AddressEntryMatches(entry, *address, family) : NameEntryMatches(entry, name)) {
            return true;
        }
    }
    return false;
}

} // namespace EnvironmentProxy
