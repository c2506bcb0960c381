/*
 * Table-driven checks of DayStates::Of, which classifies one day of a source at a fixed moment. It
 * works from whether the day's file is in the folder, the day's fetch history and the source's
 * schedule options. Each row gives the options, the day, whether the file is present, the last
 * history kind, whether any try ever succeeded, and the expected state and reason. The test also
 * checks that WantsFetch is true for exactly Failed, Removed and NeverTried.
 */
#include "core/history/DayStates.h"

#include <QTest>

using DayStates::State;

Q_DECLARE_METATYPE(DayStates::State)

class tst_DayStates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void of_data();
    void of();
};

void tst_DayStates::of_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("lastKind"); // empty: nothing in the history
    QTest::addColumn<bool>("everOk");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("reason");

    // Now is noon UTC on 2008-03-04, the day named today; 2008-02-26 is a Tuesday and 2008-03-02
    // is a Sunday.
    const QDate tue(2008, 2, 26), sun(2008, 3, 2), today(2008, 3, 4), tomorrow(2008, 3, 5);
    QTest::newRow("fetched") << "" << tue << true << "ok" << true << State::Fetched << "";
    // A present file after a good fetch stays Fetched even when the last try failed, and that
    // failure is still given as the reason.
    QTest::newRow("fetched, a later try failed")
        << "" << tue << true << "http-status" << true << State::Fetched << "404:Not Found";
    QTest::newRow("in the folder, never fetched") << "" << tue << true << "" << false << State::InFolder << "";
    QTest::newRow("in the folder, Tessaly only failed")
        << "" << tue << true << "http-status" << false << State::InFolder << "404:Not Found";
    QTest::newRow("failed") << "" << tue << false << "http-status" << false << State::Failed << "404:Not Found";
    QTest::newRow("failed after a good file went")
        << "" << tue << false << "http-status" << true << State::Failed << "404:Not Found";
    // A good fetch in the history with no file there now reads as Removed.
    QTest::newRow("removed since") << "" << tue << false << "ok" << true << State::Removed << "";
    QTest::newRow("never tried") << "" << tue << false << "" << false << State::NeverTried << "";
    // Today with no release time is already due, so it counts as NeverTried and not NotPublished.
    QTest::newRow("today, never tried") << "" << today << false << "" << false << State::NeverTried << "";
    QTest::newRow("tomorrow") << "" << tomorrow << false << "" << false << State::NotPublished << "not yet published";
    QTest::newRow("not on Sundays") << "days=mon-sat" << sun << false << "" << false << State::NotPublished
                                    << "not published on Sundays";
    // The schedule outranks the history: a failure on an unpublished day is still NotPublished.
    QTest::newRow("a Sunday's failure under a Monday-to-Saturday schedule")
        << "days=mon-sat" << sun << false << "http-status" << false << State::NotPublished
        << "not published on Sundays";
    // A file in the folder outranks the schedule.
    QTest::newRow("a file there on an unpublished day")
        << "days=mon-sat" << sun << true << "" << false << State::InFolder << "";
    QTest::newRow("before the source's first day")
        << "from=2008-03-01" << tue << false << "" << false << State::NotPublished << "outside the source's dates";
    // With a release at 23:00 UTC, noon on the same day is too early.
    QTest::newRow("today before its release time")
        << "tz=UTC; at=23:00" << today << false << "" << false << State::NotPublished << "not yet published";
}

void tst_DayStates::of()
{
    QFETCH(QString, options);
    QFETCH(QDate, day);
    QFETCH(bool, present);
    QFETCH(QString, lastKind);
    QFETCH(bool, everOk);
    QFETCH(State, state);
    QFETCH(QString, reason);

    const SourceOptionsParse parsed = ParseSourceOptions(options);
    QVERIFY2(parsed.Ok(), qPrintable(parsed.error));
    DayHistory history;
    history.last.kind = lastKind;
    // The result text follows the kind, OK for ok and the 404 text otherwise, which is what the
    // reason column expects.
    history.last.result = lastKind == QLatin1String("ok") ? QStringLiteral("OK") : QStringLiteral("404:Not Found");
    history.everOk = everOk;
    const QDateTime now(QDate(2008, 3, 4), QTime(12, 0), Qt::UTC);
    const DayStates::DayState got =
        DayStates::Of(day, present, lastKind.isEmpty() && !everOk ? nullptr : &history, parsed.options, now);
    QCOMPARE(got.state, state);
    QCOMPARE(got.reason, reason);
    QCOMPARE(DayStates::WantsFetch(got.state),
             state == State::Failed || state == State::Removed || state == State::NeverTried);
}

QTEST_GUILESS_MAIN(tst_DayStates)
#include "tst_DayStates.moc"
