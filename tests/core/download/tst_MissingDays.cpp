/*
 * Checks which days of a range have no file in a folder, how a list of days folds into runs of
 * consecutive days, and which names a folder listing yields. The URL template's date fields name
 * each day's file, and Missing compares those names with a set of names present. Each table row
 * gives the template, the range, the names present and the expected days in ascending order, so
 * the order of the result is checked too.
 */
#include "core/download/MissingDays.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using MissingDays::Span;

namespace {
// A day's file name is the last path part with <YY><MM><DD> filled in: 2008-02-28 gives
// cs080228.puz, as the rows below expect.
const QString kTemplate = QStringLiteral("http://127.0.0.1:9/puz/cs<YY><MM><DD>.puz");
}

class tst_MissingDays : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missing_data();
    void missing();
    void spans_data();
    void spans();
    void filesInListsFilesOnly();
};

void tst_MissingDays::missing_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<QDate>>("expected");

    // 2008 is a leap year, so these four dates are consecutive days and feb29 is a real date.
    const QDate feb27(2008, 2, 27), feb28(2008, 2, 28), feb29(2008, 2, 29), mar1(2008, 3, 1);
    QTest::newRow("empty folder: every day")
        << kTemplate << feb27 << mar1 << QStringList() << QList<QDate>{feb27, feb28, feb29, mar1};
    QTest::newRow("gaps across a leap day and a month end")
        << kTemplate << feb27 << mar1 << QStringList{"cs080227.puz", "cs080301.puz"} << QList<QDate>{feb28, feb29};
    // A name that fits no day, such as x, is ignored rather than counted.
    QTest::newRow("all there") << kTemplate << feb28 << feb29 << QStringList{"cs080228.puz", "cs080229.puz", "x"}
                               << QList<QDate>();
    QTest::newRow("one day") << kTemplate << feb29 << feb29 << QStringList{"cs080228.puz"} << QList<QDate>{feb29};
    // A reversed range gives no days, not an error.
    QTest::newRow("first after last: nothing") << kTemplate << mar1 << feb27 << QStringList() << QList<QDate>();
    // Matching is case-sensitive: CS080228.PUZ is not cs080228.puz, so feb28 is still missing.
    QTest::newRow("names differ only in case")
        << kTemplate << feb28 << feb28 << QStringList{"CS080228.PUZ"} << QList<QDate>{feb28};
    // A template without a date names one file for every day.
    QTest::newRow("no placeholder") << QStringLiteral("http://h/latest.puz") << feb27 << feb29
                                    << QStringList{"latest.puz"} << QList<QDate>();
    // The two-digit year goes from 07 to 08, and cs071231.puz covers only 2007-12-31, so the other
    // three days are missing.
    QTest::newRow("across a year end") << kTemplate << QDate(2007, 12, 30) << QDate(2008, 1, 2)
                                       << QStringList{"cs071231.puz"}
                                       << QList<QDate>{QDate(2007, 12, 30), QDate(2008, 1, 1), QDate(2008, 1, 2)};
}

void tst_MissingDays::missing()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, files);
    QFETCH(QList<QDate>, expected);
    // The row's names become a set, so their order and any repeats make no difference.
    QCOMPARE(MissingDays::Missing(urlTemplate, first, last, QSet<QString>(files.cbegin(), files.cend())), expected);
}

void tst_MissingDays::spans_data()
{
    QTest::addColumn<QList<QDate>>("days");
    QTest::addColumn<QList<Span>>("expected");
    // Span ends are inclusive: a single day is the span {d, d}.
    const QDate d(2008, 2, 26);
    QTest::newRow("none") << QList<QDate>() << QList<Span>();
    QTest::newRow("one") << QList<QDate>{d} << QList<Span>{{d, d}};
    QTest::newRow("a run and a lone day") << QList<QDate>{d, d.addDays(1), d.addDays(2), d.addDays(5)}
                                          << QList<Span>{{d, d.addDays(2)}, {d.addDays(5), d.addDays(5)}};
    // Input order and repeats do not matter: the spans come out in date order, and d+3 with the
    // twice listed d+4 forms one span.
    QTest::newRow("unordered with a repeat") << QList<QDate>{d.addDays(4), d, d.addDays(3), d.addDays(4)}
                                             << QList<Span>{{d, d}, {d.addDays(3), d.addDays(4)}};
}

void tst_MissingDays::spans()
{
    QFETCH(QList<QDate>, days);
    QFETCH(QList<Span>, expected);
    // Each span is checked by its first and last fields, one by one.
    const QList<Span> spans = MissingDays::Spans(days);
    QCOMPARE(spans.size(), expected.size());
    for (int i = 0; i < spans.size(); ++i) {
        QCOMPARE(spans[i].first, expected[i].first);
        QCOMPARE(spans[i].last, expected[i].last);
    }
}

void tst_MissingDays::filesInListsFilesOnly()
{
    QTemporaryDir dir;
    QFile(dir.filePath("cs080228.puz")).open(QIODevice::WriteOnly);
    QFile(dir.filePath(".hidden")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("cs080229.puz"); // a folder of that name is no file
    // Hidden files count, but the folder named like a puzzle does not.
    QCOMPARE(MissingDays::FilesIn(dir.path()), (QSet<QString>{"cs080228.puz", ".hidden"}));
    // A folder that does not exist gives an empty set, not a failure.
    QCOMPARE(MissingDays::FilesIn(dir.filePath("nowhere")), QSet<QString>());
}

QTEST_GUILESS_MAIN(tst_MissingDays)
#include "tst_MissingDays.moc"
