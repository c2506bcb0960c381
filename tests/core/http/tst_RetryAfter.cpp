/*
 * Checks RetryAfter::DelayMilliseconds, which turns a Retry-After value into a wait in
 * milliseconds counted from a given moment. Each data row pairs a value with its expected delay,
 * and delay() compares the result, or -1 when no value comes back.
 */
#include "core/http/RetryAfter.h"

#include <QTest>
#include <QTimeZone>

class tst_RetryAfter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void delay_data();
    void delay();
};

void tst_RetryAfter::delay_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("milliseconds"); // -1: not readable
    QTest::newRow("seconds") << QByteArray("120") << qint64(120000);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("blanks around") << QByteArray("  7 ") << qint64(7000);
    // Against the fixed now of 08:49:37, 08:51:37 GMT is two minutes ahead, 120000 ms; the two
    // rows below land one minute and ten seconds ahead.
    QTest::newRow("IMF date") << QByteArray("Sun, 06 Nov 1994 08:51:37 GMT") << qint64(120000);
    QTest::newRow("RFC 850 date") << QByteArray("Sunday, 06-Nov-94 08:50:37 GMT") << qint64(60000);
    QTest::newRow("asctime date") << QByteArray("Sun Nov  6 08:49:47 1994") << qint64(10000);
    // A date already past gives zero, not a negative delay.
    QTest::newRow("date in the past") << QByteArray("Sun, 06 Nov 1994 08:00:00 GMT") << qint64(0);
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("words") << QByteArray("later") << qint64(-1);
    QTest::newRow("empty") << QByteArray("") << qint64(-1);
    QTest::newRow("date without zone") << QByteArray("Sun, 06 Nov 1994 08:51:37") << qint64(-1);
    QTest::newRow("impossible date") << QByteArray("Sun, 31 Feb 1994 08:51:37 GMT") << qint64(-1);
    QTest::newRow("bad month") << QByteArray("Sun, 06 Foo 1994 08:51:37 GMT") << qint64(-1);
    QTest::newRow("bad time") << QByteArray("Sun, 06 Nov 1994 8:51:37 GMT") << qint64(-1);
}

void tst_RetryAfter::delay()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, milliseconds);
    // A fixed UTC clock makes each date row give the same delay on any machine.
    const QDateTime now(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
    const std::optional<qint64> delay = RetryAfter::DelayMilliseconds(value, now);
    QCOMPARE(delay.value_or(-1), milliseconds);
}

QTEST_GUILESS_MAIN(tst_RetryAfter)
#include "tst_RetryAfter.moc"
