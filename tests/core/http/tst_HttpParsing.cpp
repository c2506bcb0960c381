#include "core/http/HttpParsing.h"
#include "core/http/InternetHeaders.h"

#include <QTest>

#include <limits>

using namespace HttpParsing;

class tst_HttpParsing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findHeaderBlockEnd_data();
    void findHeaderBlockEnd();
    void parseStatusCode_data();
    void parseStatusCode();
    void contentLength_data();
    void contentLength();
    void isHttp11OrLater_data();
    void isHttp11OrLater();
};

void tst_HttpParsing::findHeaderBlockEnd_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<qsizetype>("headerLength");
    QTest::addColumn<int>("blankLineLength");
    QTest::newRow("CR LF") << QByteArray("HTTP/1.0 200 OK\r\nA: 1\r\n\r\nbody") << qsizetype(21) << 4;
    QTest::newRow("LF alone") << QByteArray("HTTP/1.0 200 OK\nA: 1\n\nbody") << qsizetype(20) << 2;
    QTest::newRow("CR alone") << QByteArray("H\rA: 1\r\rbody") << qsizetype(6) << 2;
    QTest::newRow("LF LF block, CR LF CR LF in the body cuts there")
        << QByteArray("H\nA: 1\n\nx\r\n\r\ny") << qsizetype(9) << 4;
    QTest::newRow("CR LF lines ending in LF LF") << QByteArray("H\r\nA: 1\n\nbody") << qsizetype(7) << 2;
    QTest::newRow("CR CR after CR LF lines") << QByteArray("H\r\nA\r\rb") << qsizetype(4) << 2;
    QTest::newRow("blank line first") << QByteArray("\r\n\r\nbody") << qsizetype(0) << 4;
    QTest::newRow("LF CR LF is no blank line") << QByteArray("H\n\r\nB") << qsizetype(-1) << 0;
    QTest::newRow("not yet ended") << QByteArray("HTTP/1.0 200 OK\r\nA: 1\r\n") << qsizetype(-1) << 0;
    QTest::newRow("half a blank line") << QByteArray("HTTP/1.0 200 OK\r\n\r") << qsizetype(-1) << 0;
    QTest::newRow("nothing") << QByteArray() << qsizetype(-1) << 0;
    QTest::newRow("NUL bytes around") << QByteArray("H\0\n\n\0", 5) << qsizetype(2) << 2;
}

void tst_HttpParsing::findHeaderBlockEnd()
{
    QFETCH(QByteArray, received);
    QFETCH(qsizetype, headerLength);
    QFETCH(int, blankLineLength);
    const HeaderBlockEnd end = FindHeaderBlockEnd(received);
    QCOMPARE(end.headerLength, headerLength);
    QCOMPARE(end.blankLineLength, blankLineLength);

    // Growing the buffer in any two pieces, or one byte at a time, ends up at the same place as
    // the search over the whole.
    for (qsizetype split = 0; split <= received.size(); ++split) {
        HeaderBlockScanner scanner;
        HeaderBlockEnd seen = scanner.Scan(received.left(split));
        if (!seen.Found()) {
            seen = scanner.Scan(received);
        }
        QVERIFY2(seen == FindHeaderBlockEnd(received.left(seen.Found() ? split : received.size())) || seen == end,
                 qPrintable(QStringLiteral("split at %1").arg(split)));
    }
    HeaderBlockScanner scanner;
    HeaderBlockEnd seen;
    qsizetype taken = 0;
    while (!seen.Found() && taken < received.size()) {
        ++taken;
        seen = scanner.Scan(received.left(taken));
        QCOMPARE(seen, FindHeaderBlockEnd(received.left(taken)));
    }
    QCOMPARE(seen.Found(), end.Found());
}

void tst_HttpParsing::parseStatusCode_data()
{
    QTest::addColumn<QByteArray>("headerText");
    QTest::addColumn<int>("status");
    QTest::newRow("HTTP/1.1 404") << QByteArray("HTTP/1.1 404 Not Found") << 404;
    QTest::newRow("with fields") << QByteArray("HTTP/1.0 200 OK\r\nX: 1 2") << 200;
    QTest::newRow("LF lines") << QByteArray("HTTP/1.0 301 Moved\nLocation: x") << 301;
    QTest::newRow("no reason") << QByteArray("HTTP/1.0 200") << 200;
    QTest::newRow("two spaces") << QByteArray("HTTP/1.0  200 OK") << 0;
    QTest::newRow("letters") << QByteArray("HTTP/1.0 abc") << 0;
    QTest::newRow("letters inside") << QByteArray("HTTP/1.0 2OO OK") << 0;
    QTest::newRow("TAB separated") << QByteArray("HTTP/1.0 200\tOK") << 0;
    QTest::newRow("negative") << QByteArray("HTTP/1.0 -5 x") << 0;
    QTest::newRow("too large for 32 bits") << QByteArray("HTTP/1.0 99999999999 x") << 0;
    QTest::newRow("largest") << QByteArray("HTTP/1.0 2147483647 x") << std::numeric_limits<int>::max();
    QTest::newRow("one word") << QByteArray("garbage") << 0;
    QTest::newRow("nothing") << QByteArray() << 0;
    QTest::newRow("status on the second line") << QByteArray("\r\nHTTP/1.0 200 OK") << 0;
}

void tst_HttpParsing::parseStatusCode()
{
    QFETCH(QByteArray, headerText);
    QFETCH(int, status);
    QCOMPARE(ParseStatusCode(headerText), status);
}

void tst_HttpParsing::contentLength_data()
{
    QTest::addColumn<QByteArray>("headerBlock");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("strict"); // when the connection carries further responses
    const auto add = [](const char* name, const QByteArray& fields, qint64 length, qint64 strict) {
        QTest::newRow(name) << "HTTP/1.0 200 OK\r\n" + fields << length << strict;
    };
    add("none", "A: 1", -1, -1);
    add("a number", "Content-Length: 5", 5, 5);
    add("any letter case, blanks around", "content-LENGTH:  12 ", 12, 12);
    add("zero", "Content-Length: 0", 0, 0);
    add("beyond 32 bits", "Content-Length: 5000000000", 5000000000, 5000000000);
    add("beyond 64 bits", "Content-Length: 99999999999999999999", -1, -1);
    add("no number", "Content-Length: 3x", -1, -1);
    add("negative", "Content-Length: -3", -1, -1);
    add("empty", "Content-Length:", -1, -1);
    add("two fields that disagree", "Content-Length: 4\r\nContent-Length: 9", 4, -1);
    add("two fields that agree", "Content-Length: 4\r\nContent-Length: 4", 4, 4);
    add("a list of one value", "Content-Length: 4, 4,4", -1, 4);
    add("a list that disagrees", "Content-Length: 4, 5", -1, -1);
    add("an empty list item", "Content-Length: 4,", -1, -1);
    add("a good field and a bad one", "Content-Length: 4\r\nContent-Length: x", 4, -1);
}

void tst_HttpParsing::contentLength()
{
    QFETCH(QByteArray, headerBlock);
    QFETCH(qint64, length);
    QFETCH(qint64, strict);
    InternetHeaders headers;
    headers.ParseHeaders(headerBlock);
    QCOMPARE(ContentLength(headers), length);
    QCOMPARE(StrictContentLength(headers), strict);
}

void tst_HttpParsing::isHttp11OrLater_data()
{
    QTest::addColumn<QByteArray>("headerText");
    QTest::addColumn<bool>("http11");
    QTest::newRow("1.1") << QByteArray("HTTP/1.1 200 OK\r\nA: 1") << true;
    QTest::newRow("1.1 without a reason") << QByteArray("HTTP/1.1 200") << true;
    QTest::newRow("1.1 alone") << QByteArray("HTTP/1.1") << true;
    QTest::newRow("1.0") << QByteArray("HTTP/1.0 200 OK") << false;
    QTest::newRow("0.9") << QByteArray("HTTP/0.9 200 OK") << false;
    QTest::newRow("1.12") << QByteArray("HTTP/1.12 200 OK") << true;
    QTest::newRow("2.0") << QByteArray("HTTP/2.0 200 OK") << true;
    QTest::newRow("major alone") << QByteArray("HTTP/2 200 OK") << false;
    QTest::newRow("lower case") << QByteArray("http/1.1 200 OK") << false;
    QTest::newRow("blank inside") << QByteArray("HTTP/ 1.1 200 OK") << false;
    QTest::newRow("letters after") << QByteArray("HTTP/1.1x 200 OK") << false;
    QTest::newRow("sign") << QByteArray("HTTP/+1.1 200 OK") << false;
    QTest::newRow("LF lines") << QByteArray("HTTP/1.1 200 OK\nA: 1") << true;
    QTest::newRow("on the second line") << QByteArray("X\r\nHTTP/1.1 200 OK") << false;
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("huge numbers") << QByteArray("HTTP/99999999999999999999.1 200 OK") << false;
}

void tst_HttpParsing::isHttp11OrLater()
{
    QFETCH(QByteArray, headerText);
    QFETCH(bool, http11);
    QCOMPARE(IsHttp11OrLater(headerText), http11);
}

QTEST_GUILESS_MAIN(tst_HttpParsing)
#include "tst_HttpParsing.moc"
