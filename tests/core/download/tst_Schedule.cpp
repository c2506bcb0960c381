/*
 * Tests of the Schedule functions that decide whether a dated puzzle may be fetched yet.
 * SkipReason gives the reason a day is skipped, or an empty text when it may be fetched;
 * LatestReleasedDay gives the newest day whose release has passed. Both take SourceOptions parsed
 * from a field string and a UTC moment, and the weekday, date-range, time-zone and release-time
 * options decide the result. The last test drives the same functions through the Clock's test
 * override around daylight-saving changes.
 */
#include "core/base/Clock.h"
#include "core/download/Schedule.h"

#include <QTest>

class tst_Schedule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void skipReason_data();
    void skipReason();
    void latestReleasedDay_data();
    void latestReleasedDay();
    void releaseAroundClockChanges_data();
    void releaseAroundClockChanges();
};

namespace {

// Reads an ISO date-time without an offset and then marks it as UTC, keeping the wall time, so the
// table strings mean UTC whatever the computer's own zone is.
QDateTime Utc(const QString& text)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

// Parses a row's option field; an unreadable field aborts the whole run with the parser's error,
// since no row can be judged against options that did not parse.
SourceOptions Options(const QString& field)
{
    const SourceOptionsParse parse = ParseSourceOptions(field);
    if (!parse.Ok()) {
        qFatal("%s", qPrintable(parse.error));
    }
    return parse.options;
}

} // namespace

void tst_Schedule::skipReason_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("now"); // UTC
    QTest::addColumn<QString>("reason");

    // A moment after every row's day, so in these rows the release time never decides the outcome
    // and only the weekday and date rules remain.
    const QString farFuture = QStringLiteral("2030-01-01T00:00:00");
    // With no options, no release check applies at all: a day years after now still comes back
    // empty.
    QTest::newRow("no options, any day") << "" << QDate(2024, 1, 7) << "2000-01-01T00:00:00"
                                         << "";
    // days=mon-sat leaves out Sunday, and the reason names that weekday in the plural.
    QTest::newRow("Sunday of a Monday-to-Saturday source")
        << "days=mon-sat" << QDate(2024, 1, 7) << farFuture << "not published on Sundays";
    QTest::newRow("Saturday of it") << "days=mon-sat" << QDate(2024, 1, 6) << farFuture << "";
    QTest::newRow("Wednesday of a weekend source")
        << "days=sat,sun" << QDate(2024, 1, 3) << farFuture << "not published on Wednesdays";
    // from is inclusive: the day before it is outside, and the day itself passes.
    QTest::newRow("before the first day")
        << "from=2024-01-05" << QDate(2024, 1, 4) << farFuture << "outside the source's dates";
    QTest::newRow("the first day") << "from=2024-01-05" << QDate(2024, 1, 5) << farFuture << "";
    QTest::newRow("after the last day") << "until=2024-01-05" << QDate(2024, 1, 6) << farFuture
                                        << "outside the source's dates";
    // When several rules fail, the date range is reported before the weekday; the last row of the
    // table puts the weekday before "not yet".
    QTest::newRow("outside the dates wins over the weekday")
        << "days=mon; until=2024-01-01" << QDate(2024, 1, 7) << farFuture << "outside the source's dates";

    // New York, 06:00: 11:00 UTC in winter. On 10 March 2024 the clocks went forward at 02:00, so
    // 06:00 that day is 10:00 UTC.
    QTest::newRow("before the release") << "tz=America/New_York; at=06:00" << QDate(2024, 3, 9) << "2024-03-09T10:59:59"
                                        << "not yet published";
    // The release is inclusive: at exactly 11:00:00 UTC the day is out, and one second earlier it
    // is not.
    QTest::newRow("at the release") << "tz=America/New_York; at=06:00" << QDate(2024, 3, 9) << "2024-03-09T11:00:00"
                                    << "";
    // On the day the clocks go forward, the same 06:00 falls at 10:00 UTC, so the release uses
    // that day's offset rather than a fixed one.
    QTest::newRow("daylight-saving day, before")
        << "tz=America/New_York; at=06:00" << QDate(2024, 3, 10) << "2024-03-10T09:59:00"
        << "not yet published";
    QTest::newRow("daylight-saving day, after")
        << "tz=America/New_York; at=06:00" << QDate(2024, 3, 10) << "2024-03-10T10:00:00"
        << "";
    // By 3 November New York is back on standard time, so 10:59 UTC is 05:59 local, still before
    // the release.
    QTest::newRow("back to standard time")
        << "tz=America/New_York; at=06:00" << QDate(2024, 11, 3) << "2024-11-03T10:59:00"
        << "not yet published";
    // Auckland, the evening before: 22:00 on 14 June NZST (UTC+12) is 10:00 UTC.
    QTest::newRow("the evening before, not yet")
        << "tz=Pacific/Auckland; at=-02:00" << QDate(2024, 6, 15) << "2024-06-14T09:59:00"
        << "not yet published";
    // A negative at counts back from the start of the day: for 15 June, -02:00 is 22:00 on 14 June
    // in Auckland, which is 10:00 UTC.
    QTest::newRow("the evening before, out")
        << "tz=Pacific/Auckland; at=-02:00" << QDate(2024, 6, 15) << "2024-06-14T10:00:00"
        << "";
    // A time zone without at releases at midnight in that zone: 2 January in Tokyo (UTC+9) starts
    // at 15:00 UTC on 1 January.
    QTest::newRow("a time zone alone: midnight there") << "tz=Asia/Tokyo" << QDate(2024, 1, 2) << "2024-01-01T14:59:00"
                                                       << "not yet published";
    QTest::newRow("a time zone alone, after midnight there")
        << "tz=Asia/Tokyo" << QDate(2024, 1, 2) << "2024-01-01T15:00:00"
        << "";
    // A day the weekday rule excludes reports that rule, even though it is also not yet released.
    QTest::newRow("not published wins over not yet") << "tz=UTC; days=mon" << QDate(2024, 1, 7) << "2000-01-01T00:00:00"
                                                     << "not published on Sundays";
}

void tst_Schedule::skipReason()
{
    QFETCH(QString, options);
    QFETCH(QDate, day);
    QFETCH(QString, now);
    QTEST(Schedule::SkipReason(Options(options), day, Utc(now)), "reason");
}

void tst_Schedule::latestReleasedDay_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("now"); // UTC
    QTest::addColumn<QDate>("today");

    // On either side of the date line: at 10:00 UTC on 1 January it is already 2 January on
    // Kiritimati (UTC+14) and still 31 December in Pago Pago (UTC-11).
    QTest::newRow("east of the date line") << "tz=Pacific/Kiritimati"
                                           << "2024-01-01T10:00:00" << QDate(2024, 1, 2);
    // With only tz, the latest day is the local date in that zone, which can be a day ahead of or
    // behind the UTC date.
    QTest::newRow("west of the date line") << "tz=Pacific/Pago_Pago"
                                           << "2024-01-01T10:00:00" << QDate(2023, 12, 31);
    // Before the day's release, the latest day is the day before the local date.
    QTest::newRow("release in the morning, before it") << "tz=America/New_York; at=06:00"
                                                       << "2024-03-09T10:00:00" << QDate(2024, 3, 8);
    QTest::newRow("release in the morning, after it") << "tz=America/New_York; at=06:00"
                                                      << "2024-03-09T11:00:00" << QDate(2024, 3, 9);
    // With an evening-before release the latest day can run ahead of the local date: at 22:30 on
    // 14 June in Auckland, 15 June is already out.
    QTest::newRow("the evening before") << "tz=Pacific/Auckland; at=-02:00"
                                        << "2024-06-14T10:30:00" << QDate(2024, 6, 15);
    // at=48:00 releases a day two days after it starts, so at 10:30 UTC on 14 June the newest day
    // out is 12 June; the 13th waits until the 15th.
    QTest::newRow("two days late") << "tz=UTC; at=48:00"
                                   << "2024-06-14T10:30:00" << QDate(2024, 6, 12);
    // LatestReleasedDay ignores the weekday filter: a Sunday is returned even for a Monday-only
    // source.
    QTest::newRow("weekdays do not move today") << "tz=UTC; days=mon"
                                                << "2024-01-07T12:00:00" << QDate(2024, 1, 7);
}

void tst_Schedule::latestReleasedDay()
{
    QFETCH(QString, options);
    QFETCH(QString, now);
    QTEST(Schedule::LatestReleasedDay(Options(options), Utc(now)), "today");
}

void tst_Schedule::releaseAroundClockChanges_data()
{
    // A release time the clock skips comes out at the change; one it shows twice, at the first of
    // the two. "Today" follows the same moments: it never runs ahead of the release.
    QTest::addColumn<QString>("options");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("now"); // UTC, on the fixed clock
    // released is true when SkipReason gives no reason, and today is what LatestReleasedDay must
    // return at that same moment.
    QTest::addColumn<bool>("released");
    QTest::addColumn<QDate>("today");

    // Adds two rows per case. One is a second before the expected release, when the day is
    // unreleased and the latest day is the one before. The other is at the release itself, when
    // the day is both released and latest.
    const auto around = [](const char* name, const QString& options, const QDate& day, const QString& moment,
                           const QString& justBefore) {
        const QDate dayBefore = day.addDays(-1);
        QTest::newRow(qPrintable(QStringLiteral("%1, just before").arg(QLatin1String(name))))
            << options << day << justBefore << false << dayBefore;
        QTest::newRow(qPrintable(QStringLiteral("%1, at the release").arg(QLatin1String(name))))
            << options << day << moment << true << day;
    };
    // New York: 02:00 EST became 03:00 EDT on 10 March 2024 (07:00 UTC); 02:00 EDT became 01:00 EST
    // on 3 November 2024 (06:00 UTC), so 01:30 came at 05:30 and again at 06:30 UTC.
    const QString ny = QStringLiteral("tz=America/New_York; at=");
    // 02:30 does not exist in New York on 10 March; like 02:00 and 03:00, it releases at 07:00
    // UTC, the instant the clocks jump.
    around("New York, March, in the gap", ny + "02:30", QDate(2024, 3, 10), "2024-03-10T07:00:00",
           "2024-03-10T06:59:59");
    around("New York, March, at the gap's start", ny + "02:00", QDate(2024, 3, 10), "2024-03-10T07:00:00",
           "2024-03-10T06:59:59");
    around("New York, March, after the gap", ny + "03:00", QDate(2024, 3, 10), "2024-03-10T07:00:00",
           "2024-03-10T06:59:59");
    // On the day after, 02:30 exists and is EDT, so it falls at 06:30 UTC.
    around("New York, March, the day after", ny + "02:30", QDate(2024, 3, 11), "2024-03-11T06:30:00",
           "2024-03-11T06:29:59");
    // 01:30 on 3 November happens twice, and the earlier one, 05:30 UTC in EDT, is the one used.
    around("New York, November, twice", ny + "01:30", QDate(2024, 11, 3), "2024-11-03T05:30:00", "2024-11-03T05:29:59");
    // 02:30 that day happens only once, in EST, at 07:30 UTC.
    around("New York, November, after the fold", ny + "02:30", QDate(2024, 11, 3), "2024-11-03T07:30:00",
           "2024-11-03T07:29:59");
    // Los Angeles, named by a link: the same changes three hours later.
    const QString la = QStringLiteral("tz=US/Pacific; at=");
    // US/Pacific is a link name and is accepted like a canonical zone; its release in the gap
    // lands at 10:00 UTC.
    around("US/Pacific, March, in the gap", la + "02:30", QDate(2024, 3, 10), "2024-03-10T10:00:00",
           "2024-03-10T09:59:59");
    around("US/Pacific, November, twice", la + "01:30", QDate(2024, 11, 3), "2024-11-03T08:30:00",
           "2024-11-03T08:29:59");
    // Berlin: 02:00 CET became 03:00 CEST on 31 March 2024 (01:00 UTC); 03:00 CEST became 02:00 CET
    // on 27 October 2024 (01:00 UTC), so 02:30 came at 00:30 and again at 01:30 UTC.
    const QString berlin = QStringLiteral("tz=Europe/Berlin; at=");
    around("Berlin, March, in the gap", berlin + "02:30", QDate(2024, 3, 31), "2024-03-31T01:00:00",
           "2024-03-31T00:59:59");
    // Berlin's 02:30 on 27 October comes first in CEST, at 00:30 UTC, and that first one is used.
    around("Berlin, autumn, twice", berlin + "02:30", QDate(2024, 10, 27), "2024-10-27T00:30:00",
           "2024-10-27T00:29:59");
    // A week later Berlin is plainly on CET, so 02:30 is 01:30 UTC.
    around("Berlin, November, an ordinary day", berlin + "02:30", QDate(2024, 11, 3), "2024-11-03T01:30:00",
           "2024-11-03T01:29:59");
    // The evening before the gap (23:00 EST on 9 March): the day of the gap is days away, not today.
    QTest::newRow("New York, the evening before the gap")
        << ny + "02:30" << QDate(2024, 3, 10) << "2024-03-10T04:00:00" << false << QDate(2024, 3, 9);
    // Nine days early, the latest day is simply the local date, 1 March, and the day is not yet
    // released.
    QTest::newRow("New York, nine days before the gap")
        << ny + "02:30" << QDate(2024, 3, 10) << "2024-03-01T12:00:00" << false << QDate(2024, 3, 1);
}

void tst_Schedule::releaseAroundClockChanges()
{
    QFETCH(QString, options);
    QFETCH(QDate, day);
    QFETCH(QString, now);
    QFETCH(bool, released);
    QFETCH(QDate, today);
    // SetNowForTesting makes Clock::CurrentDateTime return the row's moment, so both calls see the
    // same instant.
    Clock::SetNowForTesting(Utc(now));
    const SourceOptions source = Options(options);
    const QString reason = Schedule::SkipReason(source, day, Clock::CurrentDateTime());
    const QDate latest = Schedule::LatestReleasedDay(source, Clock::CurrentDateTime());
    // The reset comes before the comparisons because a failing QCOMPARE returns at once and would
    // otherwise leave the fixed clock set for later rows.
    Clock::ResetForTesting();
    QCOMPARE(reason, released ? QString() : QStringLiteral("not yet published"));
    QCOMPARE(latest, today);
    // ReleaseOf must give a valid moment for every row's day, including release times that fall in
    // a gap or a fold.
    QVERIFY(Schedule::ReleaseOf(source, day).isValid());
}

QTEST_GUILESS_MAIN(tst_Schedule)
#include "tst_Schedule.moc"
