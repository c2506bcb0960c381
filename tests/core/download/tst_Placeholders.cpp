/*
 * Table-driven tests for three free functions: GetMStr turns a month number into a three-letter
 * upper-case name, ExpandPlaceholders replaces date tokens in a URL template, and FileNameFromURL
 * takes the last path piece of a URL. Each *_data slot fills named rows. Its partner slot fetches
 * one row at a time and compares the function's result with the expected column.
 */
#include "core/download/Placeholders.h"

#include <QTest>

// Registers Date with Qt's meta-type system so it can be a QTest column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Date)

class tst_Placeholders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void monthNames_data();
    void monthNames();
    void expand_data();
    void expand();
    void fileName_data();
    void fileName();
};

void tst_Placeholders::monthNames_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("name");
    const char* const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 1; m <= 12; ++m) {
        // Rows are named 1 to 12, and names[m - 1] maps the one-based month onto the zero-based
        // table.
        QTest::addRow("%d", m) << m << QString::fromLatin1(names[m - 1]);
    }
    // A month below 1 or above 12 must give an empty string rather than a name.
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("thirteen") << 13 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void tst_Placeholders::monthNames()
{
    QFETCH(int, month);
    QFETCH(QString, name);
    QCOMPARE(GetMStr(month), name);
}

void tst_Placeholders::expand_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<Date>("date");
    QTest::addColumn<QString>("expected");

    const Date apr2007(2007, 4, 9);
    const Date dec1999(1999, 12, 25);
    // One template holds every token, separated by bars, so each row checks all eight forms at
    // once.
    const QString all = QStringLiteral("<YYYY>|<YY>|<Y>|<MMM>|<MM>|<M>|<DD>|<D>");
    QTest::newRow("all, 9 April 2007") << all << apr2007 << "2007|07|7|APR|04|4|09|9";
    QTest::newRow("all, 25 December 1999") << all << dec1999 << "1999|99|99|DEC|12|12|25|25";
    QTest::newRow("all, 1 January 2000") << all << Date(2000, 1, 1) << "2000|00|0|JAN|01|1|01|1";
    QTest::newRow("all, 31 December 1999") << all << Date(1999, 12, 31) << "1999|99|99|DEC|12|12|31|31";
    // The short year forms are not a plain year modulo 100: 1999 gives 99, 2000 gives 00 and 0,
    // and 2100 gives 100 for both <YY> and <Y>.
    QTest::newRow("all, 2100") << all << Date(2100, 10, 10) << "2100|100|100|OCT|10|10|10|10";

    QTest::newRow("two-digit date") << "http://h/puzzles/cs<YY><MM><DD>.puz" << apr2007
                                    << "http://h/puzzles/cs070409.puz";
    QTest::newRow("repeated placeholders") << "http://h/daily/<YYYY>-<MM>/puzzle-<YYYY>-<MM>-<DD>.puz" << apr2007
                                           << "http://h/daily/2007-04/puzzle-2007-04-09.puz";
    QTest::newRow("month name") << "http://h/files/<MMM><D><Y>.puz" << apr2007 << "http://h/files/APR97.puz";
    // Tokens with nothing between them are each replaced: 9, 9, 4, then 7 for 9 April 2007.
    QTest::newRow("adjacent short ones") << "<D><D><M><Y>" << apr2007 << "9947";
    QTest::newRow("no placeholder") << "http://h/today.puz" << apr2007 << "http://h/today.puz";
    // Only the exact upper-case tokens are recognized, so lower case here, wrong lengths and
    // spaces inside the brackets in the next rows all pass through unchanged.
    QTest::newRow("lower case") << "http://h/<yyyy><mm><dd><y>.puz" << apr2007 << "http://h/<yyyy><mm><dd><y>.puz";
    QTest::newRow("three-letter year") << "<YYY>/<DDD>/<MMMM>" << apr2007 << "<YYY>/<DDD>/<MMMM>";
    QTest::newRow("spaced") << "< YY>/<YY >" << apr2007 << "< YY>/<YY >";
    // In <<YY>> only the inner token matches, so the outer brackets remain, and <b> is not a token
    // and stays.
    QTest::newRow("stray brackets") << "a<b>c<<YY>>d>" << apr2007 << "a<b>c<07>d>";
    QTest::newRow("query") << "http://h/get?id=<DD>&m=<M>" << apr2007 << "http://h/get?id=09&m=4";
    // Expansion does no URL encoding or decoding: the space, %20 and é are kept as written.
    QTest::newRow("nothing encoded") << "http://h/a b/<D>%20é.puz" << apr2007 << "http://h/a b/9%20é.puz";
    QTest::newRow("empty") << "" << apr2007 << "";
}

void tst_Placeholders::expand()
{
    QFETCH(QString, tmpl);
    QFETCH(Date, date);
    QFETCH(QString, expected);
    QCOMPARE(ExpandPlaceholders(tmpl, date), expected);
}

void tst_Placeholders::fileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "http://h/puzzles/cs070409.puz"
                           << "cs070409.puz";
    QTest::newRow("query kept") << "http://h/get.cgi?id=09"
                                << "get.cgi?id=09";
    QTest::newRow("fragment kept") << "http://h/a.puz#x"
                                   << "a.puz#x";
    QTest::newRow("nothing decoded") << "http://h/a%20b.puz"
                                     << "a%20b.puz";
    // The name is everything after the last slash, even a slash inside the query, so f=a/b.puz
    // yields b.puz.
    QTest::newRow("slash in query") << "http://h/get?f=a/b.puz"
                                    << "b.puz";
    QTest::newRow("no slash") << "cs070409.puz"
                              << "cs070409.puz";
    // A trailing slash leaves nothing after it, so the name is empty.
    QTest::newRow("trailing slash") << "http://h/files/4-9-7/"
                                    << "";
    // With no path, the last slash is the second one in //, so the host becomes the name.
    QTest::newRow("host only") << "http://h"
                               << "h";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_Placeholders::fileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(FileNameFromURL(url), name);
}

QTEST_GUILESS_MAIN(tst_Placeholders)
#include "tst_Placeholders.moc"
