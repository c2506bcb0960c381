/*
 * Table-driven Qt tests of the fetch command's pure helpers: day parsing against a fixed clock,
 * finding a source by name or number, option parsing, usage errors and the ranking of exit
 * statuses. Each slot pulls rows from its _data twin through QFETCH, calls one function of the
 * FetchCommand namespace and compares the result, so no network, file or real clock is involved.
 * Parse is checked three ways: the fields it fills from good arguments, the --all and --missing
 * flags, and a one-line error for bad arguments.
 */
#include "cli/FetchCommand.h"

#include <QTest>

using namespace FetchCommand;

class tst_FetchCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseDay_data();
    void parseDay();
    void findSource_data();
    void findSource();
    void parse_data();
    void parse();
    void parseAll_data();
    void parseAll();
    void usageErrors_data();
    void usageErrors();
    void worstStatus_data();
    void worstStatus();
};

void tst_FetchCommand::parseDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("day"); // YYYY-MM-DD, or empty for no day

    // Today is 1 March 2008, in the afternoon.
    QTest::newRow("window form") << "2/27/2008" << "2008-02-27";
    // The window form takes one- or two-digit month and day, while the ISO form below wants
    // exactly two digits for each.
    QTest::newRow("window form, leading zeros") << "02/07/2008" << "2008-02-07";
    QTest::newRow("ISO") << "2008-02-29" << "2008-02-29";
    QTest::newRow("today") << "today" << "2008-03-01";
    QTest::newRow("yesterday rolls back over the leap day") << "yesterday" << "2008-02-29";
    QTest::newRow("today-0") << "today-0" << "2008-03-01";
    // Counting back seven days from 1 March 2008 passes 29 February, so the result is 23 February
    // and not 22.
    QTest::newRow("today-7") << "today-7" << "2008-02-23";
    // 366 days back from 2008-03-01 passes 29 February 2008, the extra day of a leap year, so it
    // lands on the same date one year earlier, 2007-03-01.
    QTest::newRow("today-366 crosses a year") << "today-366" << "2007-03-01";
    QTest::newRow("blanks around") << " today " << "2008-03-01";
    // 2007 is not a leap year, so a well-formed ISO date can still be refused.
    QTest::newRow("ISO, not a real day") << "2007-02-29" << "";
    QTest::newRow("ISO, month 13") << "2008-13-01" << "";
    QTest::newRow("ISO, one-digit month") << "2008-2-01" << "";
    QTest::newRow("ISO, three-digit year") << "800-02-01" << "";
    QTest::newRow("window form, bad day") << "2/30/2008" << "";
    QTest::newRow("window form, two-digit year") << "2/3/08" << "";
    // The keyword only matches in lower case.
    QTest::newRow("Today in capitals") << "Today" << "";
    // Only a minus sign followed directly by a plain digit count is accepted after "today".
    QTest::newRow("today+1") << "today+1" << "";
    QTest::newRow("today-") << "today-" << "";
    QTest::newRow("today--1") << "today--1" << "";
    QTest::newRow("today- 1") << "today- 1" << "";
    // 900000 days is about 2464 years back from 2008, which is before year 1000, so the result is
    // refused just as a three-digit ISO year is.
    QTest::newRow("today-N before year 1000") << "today-900000" << "";
    // The count is larger than any integer type can hold; the test expects a refusal rather than a
    // wrapped-around number.
    QTest::newRow("today-N far too large") << "today-99999999999999999999" << "";
    QTest::newRow("tomorrow") << "tomorrow" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_FetchCommand::parseDay()
{
    QFETCH(QString, text);
    QFETCH(QString, day);
    // The fixed "now" is 15:30, so the hour and minute checks below show that the time of day is
    // dropped from the result.
    const std::optional<Date> parsed = ParseDay(text, Date(2008, 3, 1, 15, 30, 0));
    if (day.isEmpty()) {
        // If a day was parsed when none was expected, the message prints that day.
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->ToQDate().toString(Qt::ISODate) : QString()));
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(parsed->ToQDate().toString(Qt::ISODate), day);
    // Days carry no time of day, so two of them compare as calendar days.
    QCOMPARE(parsed->Hour(), 0);
    QCOMPARE(parsed->Minute(), 0);
}

void tst_FetchCommand::findSource_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    // Expected rows are 0-based indexes into the source list; a number typed by the user is
    // 1-based, and -1 means no match.
    QTest::newRow("exact") << "Daily" << 0;
    // "daily" matches row 1 exactly even though row 0 also matches it when case is ignored.
    QTest::newRow("exact wins over another case") << "daily" << 1;
    QTest::newRow("any case") << "WEEKLY" << 2;
    // "2" is the name of row 3, so it is not read as the number 2, which would be row 1.
    QTest::newRow("name made of digits is a name first") << "2" << 3;
    QTest::newRow("number") << "1" << 0;
    // The number 5 picks the fifth of the five sources, index 4.
    QTest::newRow("last number") << "5" << 4;
    QTest::newRow("number past the end") << "6" << -1;
    QTest::newRow("number zero") << "0" << -1;
    // Numbers are not trimmed: a leading blank makes the text neither a number nor a name.
    QTest::newRow("number with blanks") << " 1" << -1;
    QTest::newRow("unknown") << "Monthly" << -1;
    QTest::newRow("empty") << "" << -1;
    // An exact match on a name with a non-ASCII letter.
    QTest::newRow("non-ASCII name") << QStringLiteral("Caf\u00e9") << 4;
}

void tst_FetchCommand::findSource()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    // Each line is a name and a URL separated by a tab, as SourcesFromLines reads them.
    const QStringList sources{
        QStringLiteral("Daily\thttp://a/1"), QStringLiteral("daily\thttp://a/2"), QStringLiteral("Weekly\thttp://a/3"),
        QStringLiteral("2\thttp://a/4"),     QStringLiteral("Caf\u00e9\thttp://a/5"),
    };
    QCOMPARE(FindSource(SourcesFromLines(sources), text), row);
}

void tst_FetchCommand::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<bool>("json");

    // With a single day, last stays empty; the defaults are the folder ".", a 60-second timeout,
    // no proxy and every flag off.
    QTest::newRow("one day") << QStringList{"Daily", "today"} << "Daily"
                             << "today"
                             << ""
                             << "." << false << false << 60 << "" << false;
    // Short and long options come before the positional arguments; the days are kept as the user
    // typed them, in either form, not yet turned into dates.
    QTest::newRow("everything") << QStringList{"-d",     "out",       "--skip-existing",
                                               "-q",     "--timeout", "5",
                                               "--json", "--proxy",   "http://p:3128",
                                               "Daily",  "2/1/2008",  "2008-02-07"}
                                << "Daily"
                                << "2/1/2008"
                                << "2008-02-07"
                                << "out" << true << true << 5 << "http://p:3128" << true;
    // Options may follow the positional arguments, and the "--name=value" form keeps a value that
    // contains a space.
    QTest::newRow("long forms, options after the arguments")
        << QStringList{"Daily", "today-7", "today", "--dir=x y", "--quiet", "--proxy=p:8080"} << "Daily"
        << "today-7"
        << "today"
        << "x y" << false << true << 60 << "p:8080" << false;
}

void tst_FetchCommand::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, source);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, folder);
    QFETCH(bool, skip);
    QFETCH(bool, quiet);
    QFETCH(int, timeout);
    QFETCH(QString, proxy);
    QFETCH(bool, json);
    const Parsed parsed = Parse(arguments);
    // An empty error string is how Parse signals success.
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.options.source, source);
    QCOMPARE(parsed.options.first, first);
    QCOMPARE(parsed.options.last, last);
    QCOMPARE(parsed.options.folder, folder);
    QCOMPARE(parsed.options.skipExisting, skip);
    QCOMPARE(parsed.options.quiet, quiet);
    QCOMPARE(parsed.options.timeoutSeconds, timeout);
    QCOMPARE(parsed.options.proxy, proxy);
    QCOMPARE(parsed.options.json, json);
}

void tst_FetchCommand::parseAll_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("folderGiven");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // folderGiven tells an explicit "-d ." apart from the default folder, which is also ".".
    QTest::newRow("one source, the current folder")
        << QStringList{"Daily", "today"} << false << false << false << "today"
        << "";
    QTest::newRow("one source, only what is missing")
        << QStringList{"--missing", "-d", ".", "Daily", "today-6"} << false << true << true << "today-6"
        << "";
    // With --all the first positional argument is a day, not a source name.
    QTest::newRow("every source, one day") << QStringList{"--all", "today"} << true << false << false << "today"
                                           << "";
    QTest::newRow("every source, a range, only what is missing, into a folder")
        << QStringList{"--all", "--missing", "-q", "today-6", "today", "--dir=out"} << true << true << true << "today-6"
        << "today";
}

void tst_FetchCommand::parseAll()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, all);
    QFETCH(bool, missing);
    QFETCH(bool, folderGiven);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const Parsed parsed = Parse(arguments);
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.options.all, all);
    QCOMPARE(parsed.options.missing, missing);
    QCOMPARE(parsed.options.folderGiven, folderGiven);
    QCOMPARE(parsed.options.first, first);
    QCOMPARE(parsed.options.last, last);
    // The source is empty exactly when --all is given.
    QCOMPARE(parsed.options.source.isEmpty(), all);
}

void tst_FetchCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("no day") << QStringList{"Daily"};
    QTest::newRow("too many") << QStringList{"Daily", "today", "today", "today"};
    QTest::newRow("unknown option") << QStringList{"--bogus", "Daily", "today"};
    QTest::newRow("folder without value") << QStringList{"Daily", "today", "-d"};
    QTest::newRow("empty folder") << QStringList{"-d", "", "Daily", "today"};
    // The timeout must be a positive whole number within a bound; zero, letters and 99999999 are
    // each refused.
    QTest::newRow("time-out zero") << QStringList{"--timeout", "0", "Daily", "today"};
    QTest::newRow("time-out letters") << QStringList{"--timeout", "ten", "Daily", "today"};
    QTest::newRow("time-out too long") << QStringList{"--timeout", "99999999", "Daily", "today"};
    QTest::newRow("list with a source") << QStringList{"--list", "Daily"};
    QTest::newRow("proxy and no proxy") << QStringList{"--proxy", "http://p:3128", "--no-proxy", "Daily", "today"};
    QTest::newRow("empty proxy") << QStringList{"--proxy=", "Daily", "today"};
    QTest::newRow("every source, no day") << QStringList{"--all"};
    // With --all there is no source argument, so three positional arguments are one too many.
    QTest::newRow("every source and a source") << QStringList{"--all", "Daily", "today", "today"};
    QTest::newRow("every source listed") << QStringList{"--all", "--list"};
}

void tst_FetchCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Parsed parsed = Parse(arguments);
    QVERIFY(!parsed.error.isEmpty());
    // Each usage error fits on one line.
    QVERIFY(!parsed.error.contains(QLatin1Char('\n')));
}

void tst_FetchCommand::worstStatus_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("worst");
    // The rows rank statuses from least to most serious: 0, then 1, 2, 64, 129 and 130, and the
    // more serious one wins.
    QTest::newRow("all well") << 0 << 0 << 0;
    QTest::newRow("a failed day") << 0 << 1 << 1;
    QTest::newRow("a transfer error over a failed day") << 1 << 2 << 2;
    QTest::newRow("a usage error over a transfer error") << 64 << 2 << 64;
    QTest::newRow("hung up over a usage error") << 64 << 129 << 129;
    QTest::newRow("interrupted over everything") << 130 << 64 << 130;
    QTest::newRow("interrupted over hung up") << 129 << 130 << 130;
}

void tst_FetchCommand::worstStatus()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, worst);
    QCOMPARE(WorstStatus(a, b), worst);
    // Both argument orders are checked, so the result must not depend on which status comes first.
    QCOMPARE(WorstStatus(b, a), worst);
}

QTEST_GUILESS_MAIN(tst_FetchCommand)
#include "tst_FetchCommand.moc"
