/*
 * Drives ParseDecimal with rows of text and an upper limit. The test compares value_or(-1), so an
 * expected -1 means parsing must fail. The rows show that blanks around the digits are skipped and
 * that signs, inner blanks and letters are refused. They also show that the limit is inclusive and
 * that numbers past 64 bits fail rather than wrap.
 */
#include "core/base/TextUtils.h"

#include <QTest>

#include <limits>

class tst_TextUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseDecimal_data();
    void parseDecimal();
};

void tst_TextUtils::parseDecimal_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("value");
    // -1 can never be a parsed value because a minus sign is refused, so it marks an empty
    // optional without ambiguity.
    const qint64 none = -1;
    const qint64 big = std::numeric_limits<qint64>::max();
    QTest::newRow("plain") << QByteArray("1234") << big << qint64(1234);
    QTest::newRow("blanks around") << QByteArray(" \t12  ") << big << qint64(12);
    QTest::newRow("empty") << QByteArray() << big << none;
    QTest::newRow("blanks only") << QByteArray("  ") << big << none;
    QTest::newRow("trailing letter") << QByteArray("12a") << big << none;
    QTest::newRow("sign") << QByteArray("+12") << big << none;
    // The limit is inclusive: 65535 passes with limit 65535, while 65536 in the later row fails.
    QTest::newRow("at the limit") << QByteArray("65535") << qint64(65535) << qint64(65535);
    QTest::newRow("one digit over a small limit") << QByteArray("7") << qint64(5) << none;
    QTest::newRow("at a small limit") << QByteArray("5") << qint64(5) << qint64(5);
    QTest::newRow("over the limit") << QByteArray("65536") << qint64(65535) << none;
    // Twenty digits exceed the largest qint64, which has nineteen, so overflow must be detected
    // rather than wrapped.
    QTest::newRow("above 64 bits") << QByteArray("99999999999999999999") << big << none;
    QTest::newRow("zero") << QByteArray("0") << big << qint64(0);
    QTest::newRow("minus sign") << QByteArray("-5") << big << none;
    QTest::newRow("blank inside") << QByteArray("1 2") << big << none;
    // 5368709120 lies above 32 bits, so the parse must not pass through an int-sized value.
    QTest::newRow("five GiB") << QByteArray("5368709120") << big << qint64(5368709120);
}

void tst_TextUtils::parseDecimal()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, limit);
    QFETCH(qint64, value);
    QCOMPARE(ParseDecimal(text, limit).value_or(-1), value);
}

QTEST_GUILESS_MAIN(tst_TextUtils)
#include "tst_TextUtils.moc"
