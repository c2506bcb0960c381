// A day's request as the value the engine takes: proxy, form and every header line the run may
// send, set or removed each time so that nothing of one day lingers into the next.
#include "core/download/DayRequest.h"

#include <QTest>

// Lets ProxySettings serve as a QTest data column type.
Q_DECLARE_METATYPE(ProxySettings)

class tst_DayRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settings_data();
    void settings();
};

namespace {

// Builds a cookie entry with expiry 0 from plain C strings, filling only the fields these rows
// need.
CookieFile::Cookie MakeCookie(const char* domain, bool subdomains, const char* path, bool secure, const char* name,
                              const char* value)
{
    CookieFile::Cookie c;
    c.domain = QString::fromLatin1(domain);
    c.includeSubdomains = subdomains;
    c.path = QString::fromLatin1(path);
    c.secure = secure;
    c.expires = 0;
    c.name = QByteArray(name);
    c.value = QByteArray(value);
    return c;
}

} // namespace

void tst_DayRequest::settings_data()
{
    QTest::addColumn<ProxySettings>("proxy");
    QTest::addColumn<QString>("referer");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<bool>("withCookie");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxyAddress");
    QTest::addColumn<int>("proxyPort");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("cookie");

    // none is default-constructed, so use stays off and the request goes direct, with an empty
    // proxy address and port 0.
    ProxySettings none;
    ProxySettings plain;
    plain.use = true;
    plain.address = QStringLiteral("127.0.0.1");
    plain.port = 3128;
    ProxySettings authorised = plain;
    authorised.auth = true;
    authorised.username = QStringLiteral("jo");
    // A user name with an empty password still produces a Basic proxy-authorization value, as the
    // row expects.
    authorised.password = QString();
    // authOff keeps the credentials but turns use off, and then neither a proxy address nor an
    // authorization value is sent.
    ProxySettings authOff = authorised;
    authOff.use = false;

    const QString url = QStringLiteral("http://127.0.0.1/puz/a.puz");
    QTest::newRow("direct, nothing set") << none << ""
                                         << "" << false << url << "" << 0 << QByteArray() << QByteArray();
    QTest::newRow("proxy without authorisation")
        << plain << ""
        << "" << false << url << "127.0.0.1" << 3128 << QByteArray() << QByteArray();
    QTest::newRow("proxy with a name and no password")
        << authorised << ""
        << "" << false << url << "127.0.0.1" << 3128 << QByteArray("Basic am86") << QByteArray();
    QTest::newRow("authorisation of a proxy switched off is not sent")
        << authOff << ""
        << "" << false << url << "" << 0 << QByteArray() << QByteArray();
    QTest::newRow("referer and agent") << none << "http://127.0.0.1/"
                                       << "Fetcher/2" << false << url << "" << 0 << QByteArray() << QByteArray();
    QTest::newRow("cookie of the path") << none << ""
                                        << "" << true << url << "" << 0 << QByteArray() << QByteArray("k=v");
    // The cookie is stored for path /puz, so it is sent for /puz/a.puz but not for /other/a.puz.
    QTest::newRow("cookie of another path is not sent")
        << none << ""
        << "" << true << QStringLiteral("http://127.0.0.1/other/a.puz") << "" << 0 << QByteArray() << QByteArray();
}

void tst_DayRequest::settings()
{
    QFETCH(ProxySettings, proxy);
    QFETCH(QString, referer);
    QFETCH(QString, agent);
    QFETCH(bool, withCookie);
    QFETCH(QString, url);
    DayRequest request;
    request.proxy = proxy;
    request.referer = referer;
    request.agent = agent;
    if (withCookie) {
        // The cookie's domain is the URL's host, with subdomains off and secure off, so these rows
        // differ only in path.
        request.cookies = {MakeCookie("127.0.0.1", false, "/puz", false, "k", "v")};
    }
    request.keepAlive = false;
    request.inactivityTimeoutMs = 1234;
    // A fixed date and time keep the result the same on every run.
    const RequestSettings settings = request.Settings(url, QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    QTEST(settings.proxyAddress, "proxyAddress");
    QTEST(settings.proxyPort, "proxyPort");
    // The header is looked up in lowercase here while the listed name is capitalised, so Header
    // matches names regardless of case.
    QTEST(settings.Header("proxy-authorization"), "authorization");
    QTEST(settings.Header("Cookie"), "cookie");
    // Referer and User-Agent are sent as the UTF-8 of the given text, and are empty when nothing
    // was set.
    QCOMPARE(settings.Header("Referer"), referer.toUtf8());
    QCOMPARE(settings.Header("User-Agent"), agent.toUtf8());
    QCOMPARE(settings.keepAlive, false);
    QCOMPARE(settings.inactivityTimeoutMs, 1234);
    // Every line the run may send is named, set or not, so that none of an earlier day stays.
    QStringList names;
    for (const auto& header : settings.headers) {
        names.append(QString::fromLatin1(header.first));
    }
    // The order is fixed: Proxy-Authorization, Referer, User-Agent, Cookie, whichever of them
    // carry a value.
    QCOMPARE(names, QStringList({"Proxy-Authorization", "Referer", "User-Agent", "Cookie"}));
}

QTEST_GUILESS_MAIN(tst_DayRequest)
#include "tst_DayRequest.moc"
