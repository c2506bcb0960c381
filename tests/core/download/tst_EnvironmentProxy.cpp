#include "core/download/EnvironmentProxy.h"

#include <QTest>

using namespace EnvironmentProxy;

namespace {

// "NAME=value" entries as a process environment.
QProcessEnvironment EnvironmentOf(const QStringList& entries)
{
    QProcessEnvironment environment;
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return environment;
}

// A proxy as "name:password@host:port", "host:port" without authorisation, or "" for none.
QString Shown(const ProxySettings& proxy)
{
    if (!proxy.use) {
        return QString();
    }
    const QString where = QStringLiteral("%1:%2").arg(proxy.address).arg(proxy.port);
    return proxy.auth ? QStringLiteral("%1:%2@%3").arg(proxy.username, proxy.password, where) : where;
}

} // namespace

class tst_EnvironmentProxy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseProxyUrl_data();
    void parseProxyUrl();
    void read_data();
    void read();
    void forUrl_data();
    void forUrl();
    void noProxyMatches_data();
    void noProxyMatches();
};

void tst_EnvironmentProxy::parseProxyUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("proxy"); // as Shown(); empty when the text is refused
    QTest::addColumn<QString>("error"); // part of the message when refused

    QTest::newRow("host and port") << "proxy.example:3128"
                                   << "proxy.example:3128"
                                   << "";
    QTest::newRow("http scheme and a slash") << "http://proxy.example:3128/"
                                             << "proxy.example:3128"
                                             << "";
    QTest::newRow("scheme in capitals") << "HTTP://10.0.0.1:8080"
                                        << "10.0.0.1:8080"
                                        << "";
    QTest::newRow("no port: 1080") << "http://proxy.example"
                                   << "proxy.example:1080"
                                   << "";
    QTest::newRow("a path is ignored") << "http://proxy.example:3128/some/path?x#y"
                                       << "proxy.example:3128"
                                       << "";
    QTest::newRow("blanks around") << "  http://proxy.example:3128\n"
                                   << "proxy.example:3128"
                                   << "";
    QTest::newRow("name and password") << "http://reader:s3cret@proxy.example:3128"
                                       << "reader:s3cret@proxy.example:3128"
                                       << "";
    QTest::newRow("percent-encoded name and password")
        << "http://r%C3%A9ader:p%40ss%3Aword%25@proxy.example:3128"
        << QStringLiteral("r\u00e9ader:p@ss:word%@proxy.example:3128") << "";
    QTest::newRow("the last @ ends the user part") << "http://reader:p@ss@proxy.example:3128"
                                                   << "reader:p@ss@proxy.example:3128"
                                                   << "";
    QTest::newRow("name without password") << "http://reader@proxy.example:3128"
                                           << "reader:@proxy.example:3128"
                                           << "";
    QTest::newRow("IPv6 address") << "http://[::1]:3128"
                                  << "::1:3128"
                                  << "";
    QTest::newRow("IPv6 address, no port") << "[fd00::2]"
                                           << "fd00::2:1080"
                                           << "";
    // An escape that is none, or bytes that are no UTF-8, would send other credentials than written.
    QTest::newRow("user name with %zz") << "http://%zz:p@proxy.example:3128"
                                        << ""
                                        << "the proxy's user name is not valid percent-encoded UTF-8";
    QTest::newRow("user name with a cut escape") << "http://ab%4@proxy.example:3128"
                                                 << ""
                                                 << "the proxy's user name is not valid";
    QTest::newRow("password with %zz") << "http://reader:s%zzcret@proxy.example:3128"
                                       << ""
                                       << "the proxy's password is not valid";
    QTest::newRow("password that is no UTF-8") << "http://reader:%FF%FE@proxy.example:3128"
                                               << ""
                                               << "the proxy's password is not valid";
    QTest::newRow("socks scheme") << "socks5://proxy.example:1080"
                                  << ""
                                  << "scheme \"socks5\" is not supported";
    QTest::newRow("https scheme") << "https://proxy.example:443"
                                  << ""
                                  << "scheme \"https\" is not supported";
    QTest::newRow("empty scheme") << "://proxy.example:3128"
                                  << ""
                                  << "scheme \"\" is not supported";
    QTest::newRow("no host") << "http://:3128"
                             << ""
                             << "names no host";
    QTest::newRow("only a name") << "http://reader:s3cret@"
                                 << ""
                                 << "names no host";
    QTest::newRow("blank in the host") << "http://proxy example:3128"
                                       << ""
                                       << "is no host name or address";
    QTest::newRow("control character in the host") << "http://proxy\x01:3128"
                                                   << ""
                                                   << "\"proxy?\" is no host name";
    QTest::newRow("port of letters") << "http://proxy.example:abc"
                                     << ""
                                     << "port \"abc\" is no number from 1 to 65535";
    QTest::newRow("port 0") << "http://proxy.example:0"
                            << ""
                            << "port \"0\"";
    QTest::newRow("port 65536") << "http://proxy.example:65536"
                                << ""
                                << "port \"65536\"";
    QTest::newRow("empty port") << "http://proxy.example:/"
                                << ""
                                << "port \"\"";
    QTest::newRow("signed port") << "http://proxy.example:+80"
                                 << ""
                                 << "port \"+80\"";
    QTest::newRow("unclosed IPv6 bracket") << "http://[::1:3128"
                                           << ""
                                           << "IPv6 address is malformed";
    QTest::newRow("no IPv6 address in brackets") << "http://[proxy]:3128"
                                                 << ""
                                                 << "IPv6 address is malformed";
    QTest::newRow("junk after the IPv6 bracket") << "http://[::1]x:3128"
                                                 << ""
                                                 << "IPv6 address is malformed";
}

void tst_EnvironmentProxy::parseProxyUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, proxy);
    QFETCH(QString, error);
    ProxySettings parsed;
    parsed.address = QStringLiteral("left over");
    const QString message = ParseProxyUrl(text, parsed);
    QCOMPARE(Shown(parsed), proxy);
    QCOMPARE(parsed.use, !proxy.isEmpty());
    if (proxy.isEmpty()) {
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY(!message.contains(QLatin1Char('\n')));
        // A refused URL leaves nothing of itself behind, its password least of all.
        QCOMPARE(parsed, ProxySettings());
    } else {
        QCOMPARE(message, QString());
    }
}

void tst_EnvironmentProxy::read_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("http");
    QTest::addColumn<QString>("https");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<QString>("error"); // its start; empty when the variables are usable

    QTest::newRow("nothing set") << QStringList{} << ""
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("http_proxy") << QStringList{"http_proxy=http://p:3128"} << "p:3128"
                                << ""
                                << ""
                                << "";
    // A CGI program finds a request's "Proxy:" header in HTTP_PROXY; it never names our proxy.
    QTest::newRow("HTTP_PROXY is not read") << QStringList{"HTTP_PROXY=http://p:3128"} << ""
                                            << ""
                                            << ""
                                            << "";
    QTest::newRow("https_proxy") << QStringList{"https_proxy=http://s:3128"} << ""
                                 << "s:3128"
                                 << ""
                                 << "";
    QTest::newRow("HTTPS_PROXY") << QStringList{"HTTPS_PROXY=s:8080"} << ""
                                 << "s:8080"
                                 << ""
                                 << "";
    QTest::newRow("https_proxy wins over HTTPS_PROXY")
        << QStringList{"HTTPS_PROXY=upper:1", "https_proxy=lower:2"} << ""
        << "lower:2"
        << ""
        << "";
    QTest::newRow("an empty https_proxy hides HTTPS_PROXY") << QStringList{"HTTPS_PROXY=upper:1", "https_proxy="} << ""
                                                            << ""
                                                            << ""
                                                            << "";
    QTest::newRow("both schemes, with authorisation")
        << QStringList{"http_proxy=http://a:b@p:3128", "https_proxy=http://c:d@s:3129"} << "a:b@p:3128"
        << "c:d@s:3129"
        << ""
        << "";
    QTest::newRow("no_proxy") << QStringList{"no_proxy=.example.com"} << ""
                              << ""
                              << ".example.com"
                              << "";
    QTest::newRow("NO_PROXY") << QStringList{"NO_PROXY=localhost"} << ""
                              << ""
                              << "localhost"
                              << "";
    QTest::newRow("no_proxy wins over NO_PROXY") << QStringList{"NO_PROXY=upper", "no_proxy=lower"} << ""
                                                 << ""
                                                 << "lower"
                                                 << "";
    QTest::newRow("malformed http_proxy") << QStringList{"http_proxy=http://p:x", "https_proxy=s:1"} << ""
                                          << ""
                                          << ""
                                          << "http_proxy: the proxy port";
    QTest::newRow("malformed https_proxy") << QStringList{"http_proxy=p:1", "https_proxy=socks5://s:1"} << ""
                                           << ""
                                           << ""
                                           << "https_proxy: the proxy scheme";
    QTest::newRow("invalid escape in http_proxy's user") << QStringList{"http_proxy=http://%zz@p:1"} << ""
                                                         << ""
                                                         << ""
                                                         << "http_proxy: the proxy's user name is not valid";
    QTest::newRow("malformed HTTPS_PROXY") << QStringList{"HTTPS_PROXY=http://:1"} << ""
                                           << ""
                                           << ""
                                           << "HTTPS_PROXY: the proxy URL names no host";
    QTest::newRow("a malformed HTTPS_PROXY hidden by https_proxy")
        << QStringList{"HTTPS_PROXY=http://:1", "https_proxy=s:1"} << ""
        << "s:1"
        << ""
        << "";
    QTest::newRow("a malformed HTTP_PROXY is not read") << QStringList{"HTTP_PROXY=::::"} << ""
                                                        << ""
                                                        << ""
                                                        << "";
}

void tst_EnvironmentProxy::read()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, http);
    QFETCH(QString, https);
    QFETCH(QString, noProxy);
    QFETCH(QString, error);
    Proxies proxies;
    const QString message = Read(EnvironmentOf(environment), proxies);
    QVERIFY2(error.isEmpty() ? message.isEmpty() : message.startsWith(error), qPrintable(message));
    QCOMPARE(Shown(proxies.http), http);
    QCOMPARE(Shown(proxies.https), https);
    QCOMPARE(proxies.noProxy, noProxy);
}

void tst_EnvironmentProxy::forUrl_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy"); // empty: direct

    const QStringList both{"http_proxy=http://a:b@p:3128", "https_proxy=s:3129"};
    QTest::newRow("http URL") << both << "http://files.example/d/0101.puz"
                              << "a:b@p:3128";
    QTest::newRow("https URL") << both << "https://files.example/d/0101.puz"
                               << "s:3129";
    QTest::newRow("HTTPS scheme in capitals") << both << "HTTPS://files.example/"
                                              << "s:3129";
    QTest::newRow("a URL without a scheme is http") << both << "files.example/d/0101.puz"
                                                    << "a:b@p:3128";
    QTest::newRow("http URL, only an https proxy") << QStringList{"https_proxy=s:3129"} << "http://files.example/"
                                                   << "";
    QTest::newRow("https URL, only an http proxy") << QStringList{"http_proxy=p:3128"} << "https://files.example/"
                                                   << "";
    QTest::newRow("host in no_proxy") << both + QStringList{"no_proxy=files.example"} << "https://files.example:8443/"
                                      << "";
    QTest::newRow("host below a no_proxy domain")
        << both + QStringList{"NO_PROXY=.example"} << "http://user:pw@files.example/"
        << "";
    QTest::newRow("host outside no_proxy") << both + QStringList{"no_proxy=other.example"} << "http://files.example/"
                                           << "a:b@p:3128";
    QTest::newRow("IPv6 host in a no_proxy range")
        << both + QStringList{"no_proxy=fd00::/8"} << "http://[fd00::5]:8080/x"
        << "";
    QTest::newRow("no_proxy *") << both + QStringList{"no_proxy=*"} << "https://files.example/"
                                << "";
}

void tst_EnvironmentProxy::forUrl()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    Proxies proxies;
    QCOMPARE(Read(EnvironmentOf(environment), proxies), QString());
    QCOMPARE(Shown(ForUrl(proxies, url)), proxy);
}

void tst_EnvironmentProxy::noProxyMatches_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("matches");

    QTest::newRow("empty list") << ""
                                << "example.com" << false;
    QTest::newRow("* alone") << "*"
                             << "example.com" << true;
    QTest::newRow("* alone, an address") << "*"
                                         << "10.1.2.3" << true;
    QTest::newRow("* with blanks") << " * "
                                   << "example.com" << true;
    // As in curl, "*" names every host only as the whole list.
    QTest::newRow("* among others") << "other.org,*"
                                    << "example.com" << false;
    QTest::newRow("exact name") << "example.com"
                                << "example.com" << true;
    QTest::newRow("letter case") << "Example.COM"
                                 << "example.com" << true;
    QTest::newRow("name below") << "example.com"
                                << "www.example.com" << true;
    QTest::newRow("name two below") << "example.com"
                                    << "a.b.example.com" << true;
    QTest::newRow("leading dot, the domain itself") << ".example.com"
                                                    << "example.com" << true;
    QTest::newRow("leading dot, a name below") << ".example.com"
                                               << "www.example.com" << true;
    QTest::newRow("a name merely ending alike") << "example.com"
                                                << "badexample.com" << false;
    QTest::newRow("a name above") << "www.example.com"
                                  << "example.com" << false;
    QTest::newRow("trailing dot of the host") << "example.com"
                                              << "www.example.com." << true;
    QTest::newRow("trailing dot of the entry") << "example.com."
                                               << "example.com" << true;
    QTest::newRow("second entry") << "localhost,example.com"
                                  << "example.com" << true;
    QTest::newRow("blanks and empty entries") << " localhost , ,, example.com "
                                              << "example.com" << true;
    QTest::newRow("blank-separated") << "localhost example.com"
                                     << "example.com" << true;
    QTest::newRow("entry with a port never matches") << "example.com:8080"
                                                     << "example.com" << false;
    QTest::newRow("a lone dot") << "."
                                << "example.com" << false;
    QTest::newRow("IPv4 exact") << "127.0.0.1"
                                << "127.0.0.1" << true;
    QTest::newRow("IPv4 other") << "127.0.0.1"
                                << "127.0.0.2" << false;
    QTest::newRow("IPv4 entry is no suffix") << "0.0.1"
                                             << "127.0.0.1" << false;
    QTest::newRow("IPv4 /8") << "10.0.0.0/8"
                             << "10.200.3.4" << true;
    QTest::newRow("IPv4 /8 outside") << "10.0.0.0/8"
                                     << "11.0.0.1" << false;
    QTest::newRow("IPv4 /12") << "172.16.0.0/12"
                              << "172.31.255.255" << true;
    QTest::newRow("IPv4 /12 outside") << "172.16.0.0/12"
                                      << "172.32.0.1" << false;
    QTest::newRow("IPv4 /32") << "192.168.1.5/32"
                              << "192.168.1.5" << true;
    QTest::newRow("IPv4 /0 holds every address") << "0.0.0.0/0"
                                                 << "8.8.8.8" << true;
    QTest::newRow("IPv4 /33") << "10.0.0.0/33"
                              << "10.0.0.0" << false;
    QTest::newRow("IPv4 prefix of letters") << "10.0.0.0/x"
                                            << "10.0.0.0" << false;
    QTest::newRow("IPv4 range, a name host") << "127.0.0.0/8"
                                             << "localhost" << false;
    QTest::newRow("a name entry, an address host") << "localhost"
                                                   << "127.0.0.1" << false;
    QTest::newRow("IPv4 entry, IPv6 host") << "127.0.0.1"
                                           << "::1" << false;
    QTest::newRow("IPv6 exact") << "::1"
                                << "::1" << true;
    QTest::newRow("IPv6 written otherwise") << "0:0:0:0:0:0:0:1"
                                            << "::1" << true;
    QTest::newRow("IPv6 in brackets") << "[::1]"
                                      << "::1" << true;
    QTest::newRow("IPv6 other") << "::1"
                                << "::2" << false;
    QTest::newRow("IPv6 /64") << "2001:db8:1:2::/64"
                              << "2001:db8:1:2:ffff::1" << true;
    QTest::newRow("IPv6 /64 outside") << "2001:db8:1:2::/64"
                                      << "2001:db8:1:3::1" << false;
    QTest::newRow("IPv6 /7") << "fc00::/7"
                             << "fdab::1" << true;
    QTest::newRow("IPv6 /7 outside") << "fc00::/7"
                                     << "fe80::1" << false;
    QTest::newRow("IPv6 /129") << "::/129"
                               << "::1" << false;
    QTest::newRow("IPv6 entry, IPv4 host") << "::ffff:127.0.0.1"
                                           << "127.0.0.1" << false;
    QTest::newRow("no host") << "*"
                             << "" << false;
}

void tst_EnvironmentProxy::noProxyMatches()
{
    QFETCH(QString, list);
    QFETCH(QString, host);
    QFETCH(bool, matches);
    QCOMPARE(NoProxyMatches(list, host), matches);
}

QTEST_GUILESS_MAIN(tst_EnvironmentProxy)
#include "tst_EnvironmentProxy.moc"
