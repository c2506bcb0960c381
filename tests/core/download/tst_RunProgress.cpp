/*
 * Table-driven test of RunProgressText, the one-line status of a download in a run, for day 3 of
 * 31 of a file a.puz at several received and announced byte counts.
 */
#include "core/download/RunProgress.h"

#include <QTest>

class tst_RunProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
};

void tst_RunProgress::text_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<QString>("expected");
    // An announced length of 0 means the length is unknown, so only the bytes received are shown;
    // 70000 bytes is 68.4 KiB.
    QTest::newRow("nothing yet, no length") << qint64(0) << qint64(0) << "Day 3 of 31: a.puz, 0 bytes";
    QTest::newRow("no length announced") << qint64(70000) << qint64(0) << "Day 3 of 31: a.puz, 68.4 KiB";
    QTest::newRow("half") << qint64(1024) << qint64(2048) << "Day 3 of 31: a.puz, 1.0 KiB of 2.0 KiB (50%)";
    // The percentage is rounded down, so 2047 of 2048 shows 99% even though both sizes print as
    // 2.0 KiB; receiving more than announced shows 100%.
    QTest::newRow("rounded down, never 100% early")
        << qint64(2047) << qint64(2048) << "Day 3 of 31: a.puz, 2.0 KiB of 2.0 KiB (99%)";
    QTest::newRow("more than announced") << qint64(4096) << qint64(2048)
                                         << "Day 3 of 31: a.puz, 4.0 KiB of 2.0 KiB (100%)";
    QTest::newRow("a large file") << qint64(805306368) << qint64(1073741824)
                                  << "Day 3 of 31: a.puz, 768.0 MiB of 1.0 GiB (75%)";
    // The largest qint64 prints as 8.0 EiB, and 1 byte of it must come out as 0%.
    QTest::newRow("lengths past any 32-bit count")
        << qint64(1) << std::numeric_limits<qint64>::max() << "Day 3 of 31: a.puz, 1 bytes of 8.0 EiB (0%)";
}

void tst_RunProgress::text()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, announced);
    QFETCH(QString, expected);
    QCOMPARE(RunProgressText(3, 31, QStringLiteral("a.puz"), bytes, announced), expected);
}

QTEST_GUILESS_MAIN(tst_RunProgress)
#include "tst_RunProgress.moc"
