/*
 * Checks how CookieFile reads a tab-separated cookies file and builds a Cookie header from it.
 * Parse turns text into Cookie records and drops lines it cannot read; through an optional counter
 * it also reports lines refused for control bytes. HeaderFor then filters those records by host,
 * path, secure flag and a current time, and joins the name=value pairs. Every case parses kFile or
 * a single line first, so Parse always runs before HeaderFor.
 */
#include "core/http/CookieFile.h"

#include <QTest>

class tst_CookieFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse();
    void header_data();
    void header();
    void cookiesThatMustNotGo_data();
    void cookiesThatMustNotGo();
};

namespace {

// now = 1,700,000,000 (November 2023).
constexpr qint64 kNow = 1700000000;

// Fields are domain, include-subdomains flag, path, secure flag, expiry, name and value. An expiry
// of 0 is sent whatever kNow is, 1600000000 lies before kNow and 2000000000 after it. The
// #HttpOnly_ line is read as a cookie, not a comment. The last three lines are malformed: spaces
// instead of tabs, a flag other than TRUE or FALSE, and an expiry that is not a number.
const QByteArray kFile = "# Netscape HTTP Cookie File\n"
                         "# comment\n"
                         "\n"
                         ".example.com\tTRUE\t/\tFALSE\t0\tsession\ts1\n"
                         "example.com\tFALSE\t/puzzles\tFALSE\t2000000000\tfolder\tf1\r\n"
                         "www.example.com\tFALSE\t/\tTRUE\t2000000000\tsecure\tx1\n"
                         "#HttpOnly_.example.com\tTRUE\t/\tFALSE\t2000000000\thttponly\th1\n"
                         ".example.com\tTRUE\t/\tFALSE\t1600000000\texpired\te1\n"
                         "other.org\tFALSE\t/\tFALSE\t0\tother\to1\n"
                         "broken line with spaces\n"
                         "a.com\tMAYBE\t/\tFALSE\t0\tn\tv\n"
                         "a.com\tTRUE\t/\tFALSE\tsoon\tn\tv\n";

} // namespace

void tst_CookieFile::parse()
{
    const QList<CookieFile::Cookie> cookies = CookieFile::Parse(kFile);
    QStringList names;
    for (const auto& cookie : cookies) {
        names << QString::fromLatin1(cookie.name);
    }
    // Six of the nine data lines survive, in file order. The three malformed lines are dropped,
    // the CR LF line still yields folder, and the expired cookie is kept here because only
    // HeaderFor leaves it out.
    QCOMPARE(names, (QStringList{"session", "folder", "secure", "httponly", "expired", "other"}));
    // The leading dot of .example.com is stripped and turned into includeSubdomains.
    QCOMPARE(cookies.first().domain, QStringLiteral("example.com"));
    QVERIFY(cookies.first().includeSubdomains);
    QCOMPARE(cookies.at(1).expires, qint64(2000000000));
}

void tst_CookieFile::header_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("header");
    // Matching cookies come longest path first, then in file order. expired=e1 never appears
    // because 1600000000 is below kNow, and secure=x1 needs both the www host and secure set.
    QTest::newRow("domain itself, plain") << "example.com"
                                          << "/index.html" << false << QByteArray("session=s1; httponly=h1");
    QTest::newRow("longer path first") << "example.com"
                                       << "/puzzles/cs240101.puz" << false
                                       << QByteArray("folder=f1; session=s1; httponly=h1");
    // /puzzles matches only at a segment boundary, so /puzzlesX/a gets just the cookies for /.
    QTest::newRow("path is not a prefix of a longer segment")
        << "example.com"
        << "/puzzlesX/a" << false << QByteArray("session=s1; httponly=h1");
    QTest::newRow("query not part of the path")
        << "example.com"
        << "/puzzles?x=/" << false << QByteArray("folder=f1; session=s1; httponly=h1");
    // folder=f1 is for example.com with includeSubdomains FALSE, so a subdomain request gets only
    // the two TRUE cookies.
    QTest::newRow("subdomain: only cookies for subdomains")
        << "www.example.com"
        << "/puzzles/a" << false << QByteArray("session=s1; httponly=h1");
    QTest::newRow("secure cookie over https") << "www.example.com"
                                              << "/" << true << QByteArray("session=s1; secure=x1; httponly=h1");
    QTest::newRow("host in capitals") << "WWW.Example.COM"
                                      << "/" << true << QByteArray("session=s1; secure=x1; httponly=h1");
    QTest::newRow("look-alike domain") << "badexample.com"
                                       << "/" << false << QByteArray();
    QTest::newRow("other host") << "other.org"
                                << "/" << false << QByteArray("other=o1");
    QTest::newRow("no cookie") << "nothing.net"
                               << "/" << true << QByteArray();
}

void tst_CookieFile::header()
{
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(bool, secure);
    QTEST(CookieFile::HeaderFor(CookieFile::Parse(kFile), host, path, secure, kNow), "header");
}

QTEST_GUILESS_MAIN(tst_CookieFile)
#include "tst_CookieFile.moc"

void tst_CookieFile::cookiesThatMustNotGo_data()
{
    // One line of a cookies file, a request to `host`: the Cookie value sent, and how many cookies
    // were refused for what they hold.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("refused");

    QTest::newRow("IP address: a domain ending like it does not match")
        << QByteArray(".0.0.1\tTRUE\t/\tFALSE\t0\tip\ti1") << "127.0.0.1" << QByteArray() << 0;
    QTest::newRow("IP address: a shorter address does not match")
        << QByteArray("0.1\tTRUE\t/\tFALSE\t0\tip\ti1") << "127.0.0.1" << QByteArray() << 0;
    QTest::newRow("IP address: the address itself matches")
        << QByteArray("127.0.0.1\tTRUE\t/\tFALSE\t0\tip\ti1") << "127.0.0.1" << QByteArray("ip=i1") << 0;
    QTest::newRow("IPv6 address matches only itself")
        << QByteArray("1\tTRUE\t/\tFALSE\t0\tip\ti1") << "[::1]" << QByteArray() << 0;
    QTest::newRow("host name: subdomains still match")
        << QByteArray(".0.0.1\tTRUE\t/\tFALSE\t0\tn\tv") << "a.0.0.1.example" << QByteArray() << 0;
    QTest::newRow("CR in the value") << QByteArray("h.example\tFALSE\t/\tFALSE\t0\tcr\ta\rX-Injected: yes")
                                     << "h.example" << QByteArray() << 1;
    // The explicit length 31 keeps the embedded NUL and the b after it; without it the literal
    // would stop at the NUL.
    QTest::newRow("NUL in the value") << QByteArray("h.example\tFALSE\t/\tFALSE\t0\tn\ta\0b", 31) << "h.example"
                                      << QByteArray() << 1;
    QTest::newRow("control in the name") << QByteArray("h.example\tFALSE\t/\tFALSE\t0\tn\x01\tv") << "h.example"
                                         << QByteArray() << 1;
    QTest::newRow("DEL in the value") << QByteArray("h.example\tFALSE\t/\tFALSE\t0\tn\tv\x7f") << "h.example"
                                      << QByteArray() << 1;
    QTest::newRow("blanks and punctuation are sent")
        << QByteArray("h.example\tFALSE\t/\tFALSE\t0\tn\ta b,c") << "h.example" << QByteArray("n=a b,c") << 0;
}

void tst_CookieFile::cookiesThatMustNotGo()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, host);
    QFETCH(QByteArray, header);
    QFETCH(int, refused);
    // Starts at -1 so the comparison also proves that Parse writes the count.
    int count = -1;
    const QList<CookieFile::Cookie> cookies = CookieFile::Parse(line + "\n", &count);
    QCOMPARE(count, refused);
    QCOMPARE(CookieFile::HeaderFor(cookies, host, QStringLiteral("/"), false, kNow), header);
}
