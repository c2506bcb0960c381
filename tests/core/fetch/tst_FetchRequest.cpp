// The days a job asks for: a range, chosen days, and only the missing ones as the folder and the
// source's schedule leave them.
#include "core/fetch/FetchRequest.h"

#include <QTest>

using Span = MissingDays::Span;
// Registers the span list with Qt's meta-type system, so addColumn and QTEST can hold it.
Q_DECLARE_METATYPE(QList<Span>)

class tst_FetchRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plan_data();
    void plan();
};

void tst_FetchRequest::plan_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QList<QDate>>("chosen");
    QTest::addColumn<bool>("onlyMissing");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<Span>>("spans");
    QTest::addColumn<qint64>("count");

    // All days fall in March 2024, with d1 to d5 being the 1st to the 5th; March 3 2024 is a
    // Sunday, which the days=mon-sat row relies on.
    const QDate d1(2024, 3, 1), d2(2024, 3, 2), d3(2024, 3, 3), d4(2024, 3, 4), d5(2024, 3, 5);
    QTest::newRow("a range is one span") << "" << d1 << d5 << QList<QDate>{} << false << QStringList{}
                                         << QList<Span>{{d1, d5}} << qint64(5);
    // A reversed range is passed through as it stands and is counted as a single day.
    QTest::newRow("a first day after the last still asks for it")
        << "" << d3 << d1 << QList<QDate>{} << false << QStringList{} << QList<Span>{{d3, d1}} << qint64(1);
    QTest::newRow("a range ignores the files there")
        << "" << d1 << d3 << QList<QDate>{} << false << QStringList{"cs240302.puz"} << QList<Span>{{d1, d3}}
        << qint64(3);
    // File names follow the template cs<YY><MM><DD>.puz, so cs240302.puz is d2; the days already
    // present drop out, and the remaining days fall into single-day spans.
    QTest::newRow("only missing leaves out the files there, in spans")
        << "" << d1 << d5 << QList<QDate>{} << true << QStringList{"cs240302.puz", "cs240304.puz"}
        << QList<Span>{{d1, d1}, {d3, d3}, {d5, d5}} << qint64(3);
    // d3, the Sunday, falls outside the schedule and splits the range into two spans of two days
    // each.
    QTest::newRow("only missing leaves out the days the schedule has not")
        << "days=mon-sat" << d1 << d5 << QList<QDate>{} << true << QStringList{} << QList<Span>{{d1, d2}, {d4, d5}}
        << qint64(4);
    // Now is noon on March 6, so March 7 to 9 are not yet out; the span ends on the 6th and covers
    // three days.
    QTest::newRow("only missing leaves out days not yet out")
        << "" << d4 << QDate(2024, 3, 9) << QList<QDate>{} << true << QStringList{}
        << QList<Span>{{d4, QDate(2024, 3, 6)}} << qint64(3);
    QTest::newRow("nothing missing is no span")
        << "" << d1 << d2 << QList<QDate>{} << true << QStringList{"cs240301.puz", "cs240302.puz"} << QList<Span>{}
        << qint64(0);
    // Chosen days replace first and last: they are sorted, duplicates are dropped and neighbouring
    // days are joined, so 5, 1, 2, 5 gives the 1st to the 2nd plus the 5th, three days.
    QTest::newRow("chosen days, sorted and once each") << "" << d1 << d1 << QList<QDate>{d5, d1, d2, d5} << false
                                                       << QStringList{} << QList<Span>{{d1, d2}, {d5, d5}} << qint64(3);
    // Chosen days bypass the onlyMissing filter: d3 is asked for even though its file is present.
    QTest::newRow("chosen days are asked for even when there")
        << "" << d1 << d1 << QList<QDate>{d3} << true << QStringList{"cs240303.puz"} << QList<Span>{{d3, d3}}
        << qint64(1);
}

void tst_FetchRequest::plan()
{
    QFETCH(QString, options);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QList<QDate>, chosen);
    QFETCH(bool, onlyMissing);
    QFETCH(QStringList, files);
    Source source(QStringLiteral("Daily"), QStringLiteral("http://127.0.0.1/cs<YY><MM><DD>.puz"));
    source.SetOptionsField(options);
    // A failed parse stops the row here rather than letting it pass with a schedule other than the
    // one the row intends.
    QVERIFY(source.OptionsOk());
    FetchJob job{source, QStringLiteral("/tmp/x"), Date(first.year(), first.month(), first.day()),
                 Date(last.year(), last.month(), last.day()), chosen};
    const QDateTime now(QDate(2024, 3, 6), QTime(12, 0));
    // Plan receives the folder's file names as a set and the current time, so the test controls
    // both.
    const DayPlan plan = job.Plan(onlyMissing, QSet<QString>(files.cbegin(), files.cend()), now);
    QTEST(plan.spans, "spans");
    QTEST(plan.dayCount, "count");
}

QTEST_GUILESS_MAIN(tst_FetchRequest)
#include "tst_FetchRequest.moc"
