#include "core/http/HttpRequest.h"

#include <QTest>

using namespace HttpRequest;

class tst_HttpRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseURL_data();
    void parseURL();
    void formatRequest_data();
    void formatRequest();
    void formatConnect_data();
    void formatConnect();
};

void tst_HttpRequest::parseURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("defaultPort");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("authority");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("absolute"); // empty: the URL as given

    const auto row = [](const char* name, const char* url, int defaultPort, bool secure, const char* server,
                        const char* host, int port, const char* authority, const char* path,
                        const char* absolute = "") {
        QTest::newRow(name) << QString::fromUtf8(url) << defaultPort << secure << QByteArray(server)
                            << QString::fromUtf8(host) << port << QByteArray(authority) << QByteArray(path)
                            << QByteArray(absolute);
    };
    row("http", "http://h.example/d/f.puz?x=1", 80, false, "h.example", "h.example", 80, "h.example:80",
        "/d/f.puz?x=1");
    row("https", "https://h.example/d/f.puz", 80, true, "h.example", "h.example", 443, "h.example:443", "/d/f.puz");
    row("https in capitals", "HTTPS://h.example/f", 80, true, "h.example", "h.example", 443, "h.example:443", "/f");
    row("https in mixed case, with a port", "hTtPs://h.example:8443/f", 80, true, "h.example:8443", "h.example", 8443,
        "h.example:8443", "/f");
    row("http in mixed case", "HtTp://h.example/f", 80, false, "h.example", "h.example", 80, "h.example:80", "/f");
    row("DefaultPort serves http", "http://h.example/f", 8000, false, "h.example", "h.example", 8000, "h.example:8000",
        "/f");
    row("DefaultPort does not serve https", "https://h.example/f", 8000, true, "h.example", "h.example", 443,
        "h.example:443", "/f");
    row("other schemes are plain HTTP", "ftp://h.example/f", 80, false, "h.example", "h.example", 80, "h.example:80",
        "/f");
    row("port in the URL", "http://h.example:8080/f", 80, false, "h.example:8080", "h.example", 8080, "h.example:8080",
        "/f");
    row("port 0 means the default", "http://h.example:0/f", 80, false, "h.example:0", "h.example", 80, "h.example:80",
        "/f");
    row("port that is no number", "http://h.example:x8/f", 80, false, "h.example:x8", "h.example", 80, "h.example:80",
        "/f");
    row("port too large for a number", "https://h.example:99999999999/f", 80, true, "h.example:99999999999",
        "h.example", 443, "h.example:443", "/f");
    row("no path", "https://h.example", 80, true, "h.example", "h.example", 443, "h.example:443", "/");
    row("no path, a port", "http://h.example:8080", 80, false, "h.example:8080", "h.example", 8080, "h.example:8080",
        "/");
    row("query without a path", "http://h.example?q=1", 80, false, "h.example", "h.example", 80, "h.example:80",
        "/?q=1");
    row("fragment without a path", "http://h.example:81#top", 80, false, "h.example:81", "h.example", 81,
        "h.example:81", "/#top");
    row("path, query and fragment as they stand", "https://h.example/a/%41?q=1&r=/x;y=$,!*'()+@:#f", 80, true,
        "h.example", "h.example", 443, "h.example:443", "/a/%41?q=1&r=/x;y=$,!*'()+@:#f");
    // Bytes a URL may not hold as they stand are escaped, so none can end or split a request line.
    row("space", "http://h.example/d/sp ace01.puz", 80, false, "h.example", "h.example", 80, "h.example:80",
        "/d/sp%20ace01.puz", "http://h.example/d/sp%20ace01.puz");
    row("CR LF in the path", "http://h.example/a\r\nX-Injected: yes", 80, false, "h.example", "h.example", 80,
        "h.example:80", "/a%0D%0AX-Injected:%20yes", "http://h.example/a%0D%0AX-Injected:%20yes");
    row("NUL, TAB and DEL", "http://h.example/a\tb\x7f", 80, false, "h.example", "h.example", 80, "h.example:80",
        "/a%09b%7F", "http://h.example/a%09b%7F");
    row("non-ASCII bytes", "http://h.example/caf\u00e9?q=\u00fc", 80, false, "h.example", "h.example", 80,
        "h.example:80", "/caf%C3%A9?q=%C3%BC", "http://h.example/caf%C3%A9?q=%C3%BC");
    row("a % that starts no escape", "http://h.example/100%/%zz/%4", 80, false, "h.example", "h.example", 80,
        "h.example:80", "/100%25/%25zz/%254", "http://h.example/100%25/%25zz/%254");
    row("characters no URL holds", "http://h.example/a\"<>\\^`{|}", 80, false, "h.example", "h.example", 80,
        "h.example:80", "/a%22%3C%3E%5C%5E%60%7B%7C%7D", "http://h.example/a%22%3C%3E%5C%5E%60%7B%7C%7D");
    row("CR LF and space in the host", "http://h.example\r\nX: y/f", 80, false, "h.example%0D%0AX:%20y",
        "h.example\r\nX", 80, "h.example\r\nX:80", "/f", "http://h.example%0D%0AX:%20y/f");
    row("user and password", "https://reader:s3cret@h.example:8443/f", 80, true, "h.example:8443", "h.example", 8443,
        "h.example:8443", "/f", "https://h.example:8443/f");
    row("user alone", "http://reader@h.example/f", 80, false, "h.example", "h.example", 80, "h.example:80", "/f",
        "http://h.example/f");
    row("@ in the password", "http://reader:a@b@h.example/f", 80, false, "h.example", "h.example", 80, "h.example:80",
        "/f", "http://h.example/f");
    row("@ in the path is no user", "http://h.example/f@x", 80, false, "h.example", "h.example", 80, "h.example:80",
        "/f@x");
    row("IPv6 literal", "http://[::1]:8080/f", 80, false, "[::1]:8080", "::1", 8080, "[::1]:8080", "/f");
    row("IPv6 literal, no port", "https://[2001:db8::7]/f", 80, true, "[2001:db8::7]", "2001:db8::7", 443,
        "[2001:db8::7]:443", "/f");
    row("IPv6 literal, user, no path", "https://u:p@[::1]:9", 80, true, "[::1]:9", "::1", 9, "[::1]:9", "/",
        "https://[::1]:9");
    row("no ://", "h.example/d/f.puz", 80, false, "h.example", "h.example", 80, "h.example:80", "/d/f.puz");
    row("no ://, a port, no path", "h.example:8080", 80, false, "h.example:8080", "h.example", 8080, "h.example:8080",
        "/");
    row("no ://, though it starts like https", "https.example/f", 80, false, "https.example", "https.example", 80,
        "https.example:80", "/f");
    row("no host", "http:///f", 80, false, "", "", 80, ":80", "/f");
}

void tst_HttpRequest::parseURL()
{
    QFETCH(QString, url);
    QFETCH(int, defaultPort);
    QFETCH(bool, secure);
    QFETCH(QByteArray, server);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, authority);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, absolute);

    const URL parsed = ParseURL(url, defaultPort);
    QCOMPARE(parsed.secure, secure);
    QCOMPARE(parsed.server, server);
    QCOMPARE(parsed.host, host);
    QCOMPARE(parsed.port, port);
    QCOMPARE(parsed.authority, authority);
    QCOMPARE(parsed.path, path);
    QCOMPARE(parsed.absolute, absolute.isEmpty() ? url.toUtf8() : absolute);
}

void tst_HttpRequest::formatRequest_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QList<QByteArray>>("headers"); // name, value, name, value ...
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("GET") << QByteArray("GET") << QByteArray("/d/f.puz?x=1")
                         << QList<QByteArray>{"Accept", "*/*", "Accept-Language", "en", "Host", "h:8080"}
                         << QByteArray()
                         << QByteArray("GET /d/f.puz?x=1 HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\n"
                                       "Host: h:8080\r\n\r\n");
    QTest::newRow("through a proxy") << QByteArray("GET") << QByteArray("http://h/f")
                                     << QList<QByteArray>{"Proxy-Authorization", "Basic dTpw", "Host", "h"}
                                     << QByteArray()
                                     << QByteArray("GET http://h/f HTTP/1.0\r\nProxy-Authorization: Basic dTpw\r\n"
                                                   "Host: h\r\n\r\n");
    // No field may end its line early or start another; the request line's target is escaped.
    QTest::newRow("fields holding CR, LF or NUL are left out")
        << QByteArray("GET") << QByteArray("/a b") << QList<QByteArray>{"Cookie",     "cr=a\rX-Injected: yes",
                                                                        "User-Agent", "a\nb",
                                                                        "Referer",    QByteArray("r\0x", 3),
                                                                        "X-Tab",      "a\tb",
                                                                        "Host",       "h"}
        << QByteArray() << QByteArray("GET /a%20b HTTP/1.0\r\nX-Tab: a\tb\r\nHost: h\r\n\r\n");
    QTest::newRow("names holding blanks or controls are left out")
        << QByteArray("GET") << QByteArray("/") << QList<QByteArray>{"X Y", "1", "X\x01", "2", "Host", "h"}
        << QByteArray() << QByteArray("GET / HTTP/1.0\r\nHost: h\r\n\r\n");
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("/p")
                          << QList<QByteArray>{"Host", "h", "Content-type", "text/plain", "Content-length", "3"}
                          << QByteArray("a\r\n")
                          << QByteArray("POST /p HTTP/1.0\r\nHost: h\r\nContent-type: text/plain\r\n"
                                        "Content-length: 3\r\n\r\na\r\n");
}

void tst_HttpRequest::formatRequest()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    InternetHeaders collection;
    for (int i = 0; i + 1 < headers.size(); i += 2) {
        collection.SetHeader(headers.at(i), headers.at(i + 1));
    }
    QCOMPARE(FormatRequest(method, target, collection, body), expected);
}

void tst_HttpRequest::formatConnect_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("proxyAuthorization");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("default port, credentials")
        << "https://reader:pw@h.example/f" << QByteArray("Basic cmVhZGVyOnMzY3JldA==")
        << QByteArray("CONNECT h.example:443 HTTP/1.0\r\nHost: h.example:443\r\n"
                      "Proxy-Authorization: Basic cmVhZGVyOnMzY3JldA==\r\n\r\n");
    QTest::newRow("port in the URL, no credentials")
        << "HTTPS://h.example:8443/f" << QByteArray()
        << QByteArray("CONNECT h.example:8443 HTTP/1.0\r\nHost: h.example:8443\r\n\r\n");
    QTest::newRow("IPv6 literal") << "https://[::1]/f" << QByteArray()
                                  << QByteArray("CONNECT [::1]:443 HTTP/1.0\r\nHost: [::1]:443\r\n\r\n");
}

void tst_HttpRequest::formatConnect()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, proxyAuthorization);
    QFETCH(QByteArray, expected);
    QCOMPARE(FormatConnect(ParseURL(url, 80).authority, proxyAuthorization), expected);
}

QTEST_GUILESS_MAIN(tst_HttpRequest)
#include "tst_HttpRequest.moc"
