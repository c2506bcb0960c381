/*
 * Checks date handling: parsing month/day/year text, carrying an out-of-range day into later or
 * earlier months with SetDay, ordering and day differences between dates, and pinning Clock to a
 * fixed moment. Each _data function fills a QTest table, and QTest runs the slot of the same name
 * once per row. parse depends on a failed ParseDate leaving its output untouched. clockCanBeFixed
 * has to call ResetForTesting after SetNowForTesting so that later calls read real time again.
 */
#include "core/base/Clock.h"
#include "core/base/Date.h"

#include <QTest>

class tst_Date : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void rollOver_data();
    void rollOver();
    void compare();
    void clockCanBeFixed();
};

void tst_Date::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");

    // Fields are month/day/year, so "4/9/2007" is April 9, giving year 2007, month 4, day 9.
    QTest::newRow("plain") << "4/9/2007" << true << 2007 << 4 << 9;
    QTest::newRow("leading zeros") << "04/09/2007" << true << 2007 << 4 << 9;
    QTest::newRow("blanks around numbers") << " 4 / 9 / 2007 " << true << 2007 << 4 << 9;
    QTest::newRow("leap day") << "2/29/2008" << true << 2008 << 2 << 29;
    QTest::newRow("leap day 2000") << "2/29/2000" << true << 2000 << 2 << 29;
    QTest::newRow("year end") << "12/31/1999" << true << 1999 << 12 << 31;
    // A century year is a leap year only when it divides by 400, so 2000 and 2008 accept February
    // 29 while 2007 and 1900 reject it.
    QTest::newRow("leap day common year") << "2/29/2007" << false << 0 << 0 << 0;
    QTest::newRow("leap day 1900") << "2/29/1900" << false << 0 << 0 << 0;
    QTest::newRow("february 30") << "2/30/2007" << false << 0 << 0 << 0;
    QTest::newRow("april 31") << "4/31/2007" << false << 0 << 0 << 0;
    QTest::newRow("month 13") << "13/1/2007" << false << 0 << 0 << 0;
    QTest::newRow("month 0") << "0/1/2007" << false << 0 << 0 << 0;
    QTest::newRow("day 0") << "1/0/2007" << false << 0 << 0 << 0;
    QTest::newRow("letters") << "a/9/2007" << false << 0 << 0 << 0;
    QTest::newRow("letters after digits") << "4/9x/2007" << false << 0 << 0 << 0;
    QTest::newRow("empty fields") << "//" << false << 0 << 0 << 0;
    QTest::newRow("empty day") << "4//2007" << false << 0 << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0 << 0;
    QTest::newRow("huge numbers") << "99999999999/99999999999/99999999999" << false << 0 << 0 << 0;
    // 4294967303 is 2^32 + 7, so a parser whose year wrapped at 32 bits would read year 7; the row
    // expects a rejection instead.
    QTest::newRow("int overflow") << "4/9/4294967303" << false << 0 << 0 << 0;
    // These three rows expect the year to be accepted only with exactly four digits.
    QTest::newRow("one-digit year") << "4/9/7" << false << 0 << 0 << 0;
    QTest::newRow("two-digit year") << "4/9/07" << false << 0 << 0 << 0;
    QTest::newRow("five-digit year") << "4/9/20070" << false << 0 << 0 << 0;
    QTest::newRow("negative") << "-4/9/2007" << false << 0 << 0 << 0;
    QTest::newRow("plus sign") << "+4/9/2007" << false << 0 << 0 << 0;
    QTest::newRow("four fields") << "4/9/2007/1" << false << 0 << 0 << 0;
    QTest::newRow("dashes") << "4-9-2007" << false << 0 << 0 << 0;
    // The first field is a non-ASCII digit, and the row expects only ASCII digits to count.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0664/9/2007") << false << 0 << 0 << 0;
}

void tst_Date::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    // before has the time 05:06:07, so a failed parse that changed any field, the time included,
    // would fail the comparison; on success the whole value must equal Date(year, month, day).
    const Date before(1970, 1, 1, 5, 6, 7);
    Date date = before;
    QCOMPARE(ParseDate(text, date), ok);
    if (ok) {
        QCOMPARE(date, Date(year, month, day));
    } else {
        QCOMPARE(date, before);
    }
}

void tst_Date::rollOver_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("newDay");
    QTest::addColumn<int>("wantYear");
    QTest::addColumn<int>("wantMonth");
    QTest::addColumn<int>("wantDay");

    // newDay is the raw day given to SetDay, and the excess carries forward: December 2007 has 31
    // days, so day 62 is day 31 of the next month, January 31, 2008.
    QTest::newRow("within month") << 2007 << 4 << 9 << 10 << 2007 << 4 << 10;
    QTest::newRow("january end") << 2007 << 1 << 31 << 32 << 2007 << 2 << 1;
    QTest::newRow("april end") << 2007 << 4 << 30 << 31 << 2007 << 5 << 1;
    QTest::newRow("february common") << 2007 << 2 << 28 << 29 << 2007 << 3 << 1;
    QTest::newRow("february leap") << 2008 << 2 << 28 << 29 << 2008 << 2 << 29;
    QTest::newRow("after leap day") << 2008 << 2 << 29 << 30 << 2008 << 3 << 1;
    QTest::newRow("1900 is common") << 1900 << 2 << 28 << 29 << 1900 << 3 << 1;
    QTest::newRow("year end") << 2007 << 12 << 31 << 32 << 2008 << 1 << 1;
    QTest::newRow("far past the end") << 2007 << 12 << 1 << 62 << 2008 << 1 << 31;
    // 2007 has 365 days, so January day 366 lands on January 1, 2008.
    QTest::newRow("a whole year on") << 2007 << 1 << 1 << 366 << 2008 << 1 << 1;
    // Day 0 means the day before the first, so it carries back across the year boundary.
    QTest::newRow("day zero rolls back") << 2007 << 1 << 1 << 0 << 2006 << 12 << 31;
}

void tst_Date::rollOver()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, newDay);
    QFETCH(int, wantYear);
    QFETCH(int, wantMonth);
    QFETCH(int, wantDay);
    // The fixed time 13:14:15 checks that SetDay keeps the time of day.
    Date date(year, month, day, 13, 14, 15);
    date.SetDay(newDay);
    QCOMPARE(date, Date(wantYear, wantMonth, wantDay, 13, 14, 15));
}

void tst_Date::compare()
{
    QVERIFY(Date(2007, 4, 9) < Date(2007, 4, 10));
    QVERIFY(Date(2007, 12, 31) < Date(2008, 1, 1));
    QVERIFY(Date(2007, 4, 9, 0, 0, 0) < Date(2007, 4, 9, 0, 0, 1));
    QVERIFY(!(Date(2007, 4, 9) < Date(2007, 4, 9)));
    QVERIFY(Date(2008, 1, 1) > Date(2007, 12, 31));
    // The leap day makes the gap two days in 2008 but only one in 2007.
    QCOMPARE(Date(2008, 2, 28).DaysTo(Date(2008, 3, 1)), 2);
    QCOMPARE(Date(2007, 2, 28).DaysTo(Date(2007, 3, 1)), 1);
    // The result is negative when the argument is earlier, and the 23 hours past midnight do not
    // add a day to the 365.
    QCOMPARE(Date(2008, 1, 1, 23).DaysTo(Date(2007, 1, 1)), -365);
}

void tst_Date::clockCanBeFixed()
{
    Clock::SetNowForTesting(QDateTime(QDate(2007, 4, 9), QTime(8, 30, 5)));
    QCOMPARE(Clock::Now(), Date(2007, 4, 9, 8, 30, 5));
    Clock::ResetForTesting();
    // today is read before Now, so Now's year can only match or exceed it, even if a new year
    // begins between the two calls.
    const QDate today = QDate::currentDate();
    const Date now = Clock::Now();
    QVERIFY(now.Year() >= today.year());
}

QTEST_GUILESS_MAIN(tst_Date)
#include "tst_Date.moc"
