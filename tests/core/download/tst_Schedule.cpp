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
};

namespace {

QDateTime Utc(const QString& text)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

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

    const QString farFuture = QStringLiteral("2030-01-01T00:00:00");
    QTest::newRow("no options, any day") << "" << QDate(2024, 1, 7) << "2000-01-01T00:00:00"
                                         << "";
    QTest::newRow("Sunday of a Monday-to-Saturday source")
        << "days=mon-sat" << QDate(2024, 1, 7) << farFuture << "not published on Sundays";
    QTest::newRow("Saturday of it") << "days=mon-sat" << QDate(2024, 1, 6) << farFuture << "";
    QTest::newRow("Wednesday of a weekend source")
        << "days=sat,sun" << QDate(2024, 1, 3) << farFuture << "not published on Wednesdays";
    QTest::newRow("before the first day")
        << "from=2024-01-05" << QDate(2024, 1, 4) << farFuture << "outside the source's dates";
    QTest::newRow("the first day") << "from=2024-01-05" << QDate(2024, 1, 5) << farFuture << "";
    QTest::newRow("after the last day") << "until=2024-01-05" << QDate(2024, 1, 6) << farFuture
                                        << "outside the source's dates";
    QTest::newRow("outside the dates wins over the weekday")
        << "days=mon; until=2024-01-01" << QDate(2024, 1, 7) << farFuture << "outside the source's dates";

    // New York, 06:00: 11:00 UTC in winter. On 10 March 2024 the clocks went forward at 02:00, so
    // 06:00 that day is 10:00 UTC.
    QTest::newRow("before the release") << "tz=America/New_York; at=06:00" << QDate(2024, 3, 9) << "2024-03-09T10:59:59"
                                        << "not yet published";
    QTest::newRow("at the release") << "tz=America/New_York; at=06:00" << QDate(2024, 3, 9) << "2024-03-09T11:00:00"
                                    << "";
    QTest::newRow("daylight-saving day, before")
        << "tz=America/New_York; at=06:00" << QDate(2024, 3, 10) << "2024-03-10T09:59:00"
        << "not yet published";
    QTest::newRow("daylight-saving day, after")
        << "tz=America/New_York; at=06:00" << QDate(2024, 3, 10) << "2024-03-10T10:00:00"
        << "";
    QTest::newRow("back to standard time")
        << "tz=America/New_York; at=06:00" << QDate(2024, 11, 3) << "2024-11-03T10:59:00"
        << "not yet published";
    // Auckland, the evening before: 22:00 on 14 June NZST (UTC+12) is 10:00 UTC.
    QTest::newRow("the evening before, not yet")
        << "tz=Pacific/Auckland; at=-02:00" << QDate(2024, 6, 15) << "2024-06-14T09:59:00"
        << "not yet published";
    QTest::newRow("the evening before, out")
        << "tz=Pacific/Auckland; at=-02:00" << QDate(2024, 6, 15) << "2024-06-14T10:00:00"
        << "";
    QTest::newRow("a time zone alone: midnight there") << "tz=Asia/Tokyo" << QDate(2024, 1, 2) << "2024-01-01T14:59:00"
                                                       << "not yet published";
    QTest::newRow("a time zone alone, after midnight there")
        << "tz=Asia/Tokyo" << QDate(2024, 1, 2) << "2024-01-01T15:00:00"
        << "";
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
    QTest::newRow("west of the date line") << "tz=Pacific/Pago_Pago"
                                           << "2024-01-01T10:00:00" << QDate(2023, 12, 31);
    QTest::newRow("release in the morning, before it") << "tz=America/New_York; at=06:00"
                                                       << "2024-03-09T10:00:00" << QDate(2024, 3, 8);
    QTest::newRow("release in the morning, after it") << "tz=America/New_York; at=06:00"
                                                      << "2024-03-09T11:00:00" << QDate(2024, 3, 9);
    QTest::newRow("the evening before") << "tz=Pacific/Auckland; at=-02:00"
                                        << "2024-06-14T10:30:00" << QDate(2024, 6, 15);
    QTest::newRow("two days late") << "tz=UTC; at=48:00"
                                   << "2024-06-14T10:30:00" << QDate(2024, 6, 12);
    QTest::newRow("weekdays do not move today") << "tz=UTC; days=mon"
                                                << "2024-01-07T12:00:00" << QDate(2024, 1, 7);
}

void tst_Schedule::latestReleasedDay()
{
    QFETCH(QString, options);
    QFETCH(QString, now);
    QTEST(Schedule::LatestReleasedDay(Options(options), Utc(now)), "today");
}

QTEST_GUILESS_MAIN(tst_Schedule)
#include "tst_Schedule.moc"
