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
    QTest::newRow("none") << QByteArray("HTTP/1.0 200 OK\r\nA: 1") << qint64(-1);
    QTest::newRow("a number") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5") << qint64(5);
    QTest::newRow("any letter case, blanks around")
        << QByteArray("HTTP/1.0 200 OK\r\ncontent-LENGTH:  12 ") << qint64(12);
    QTest::newRow("zero") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0") << qint64(0);
    QTest::newRow("beyond 32 bits") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5000000000")
                                    << qint64(5000000000);
    QTest::newRow("beyond 64 bits") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999")
                                    << qint64(-1);
    QTest::newRow("no number") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 3x") << qint64(-1);
    QTest::newRow("negative") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: -3") << qint64(-1);
    QTest::newRow("empty") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length:") << qint64(-1);
    QTest::newRow("two fields: the first counts")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 9") << qint64(4);
}

void tst_HttpParsing::contentLength()
{
    QFETCH(QByteArray, headerBlock);
    QFETCH(qint64, length);
    InternetHeaders headers;
    headers.ParseHeaders(headerBlock);
    QCOMPARE(ContentLength(headers), length);
}

QTEST_GUILESS_MAIN(tst_HttpParsing)
#include "tst_HttpParsing.moc"
