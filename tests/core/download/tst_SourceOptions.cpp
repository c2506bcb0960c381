/*
 * Tests of the option-field parser and its helpers. ParseSourceOptions reads "key=value" items
 * separated by semicolons into SourceOptions and names the first bad key on failure;
 * FormatSourceOptions writes the options back. Other tests cover header-line checks, weekday sets,
 * release times and time-zone names. The round-trip tests pin the fixed key order and the
 * leaving-out of defaults, and check that parsing the formatted text gives equal options.
 */
#include "core/download/SourceOptions.h"

#include <QTest>
#include <QTimeZone>

// Each slot runs in declaration order, after its _data twin has filled the table it reads.
class tst_SourceOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsEachKey_data();
    void readsEachKey();
    void badValues_data();
    void badValues();
    void unknownKeysAreKept();
    void headerLinesRefused_data();
    void headerLinesRefused();
    void formatRoundTrips_data();
    void formatRoundTrips();
    void weekdays_data();
    void weekdays();
    void releaseTimes_data();
    void releaseTimes();
    void timeZonesOfTheDatabase_data();
    void timeZonesOfTheDatabase();
};

// Each row reads one field and compares the options with defaults changed by `expect`.
using Change = std::function<void(SourceOptions&)>;
// Registers the std::function type so QTest can hold it in a data-table column.
Q_DECLARE_METATYPE(Change)

void tst_SourceOptions::readsEachKey_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Change>("expect");
    // Empty items and blanks are skipped, which leaves every default in place.
    QTest::newRow("empty") << "" << Change([](SourceOptions&) {});
    QTest::newRow("only separators and blanks") << " ; ;; " << Change([](SourceOptions&) {});
    QTest::newRow("http 1.0") << "http=1.0"
                              << Change([](SourceOptions& o) { o.http = SourceOptions::HttpVersion::Http10; });
    // wait is given in seconds and stored in milliseconds, so 0.25 becomes 250.
    QTest::newRow("wait whole") << "wait=2" << Change([](SourceOptions& o) { o.waitMilliseconds = 2000; });
    QTest::newRow("wait fraction") << "wait=0.25" << Change([](SourceOptions& o) { o.waitMilliseconds = 250; });
    QTest::newRow("wait zero") << "wait=0" << Change([](SourceOptions& o) { o.waitMilliseconds = 0; });
    QTest::newRow("retries") << "retries=0" << Change([](SourceOptions& o) { o.retries = 0; });
    QTest::newRow("stop") << "stop=12" << Change([](SourceOptions& o) { o.stopAfter = 12; });
    // Blanks around a value are trimmed and blanks inside it are kept; the key ends at the first
    // =, so agent=a=b stores a=b.
    QTest::newRow("agent keeps inner blanks")
        << "agent= My Fetcher/1.0 (x) " << Change([](SourceOptions& o) { o.agent = "My Fetcher/1.0 (x)"; });
    QTest::newRow("agent with equals sign") << "agent=a=b" << Change([](SourceOptions& o) { o.agent = "a=b"; });
    // Values such as FOLLOW and PUZ are read in any case, and kind is stored in lower case.
    QTest::newRow("redirects") << "redirects=FOLLOW" << Change([](SourceOptions& o) { o.followRedirects = true; });
    QTest::newRow("cookies") << "cookies=/home/u/cookies.txt"
                             << Change([](SourceOptions& o) { o.cookiesFile = "/home/u/cookies.txt"; });
    // mon-sat sets bits 0 to 5, Monday to Saturday, which gives 0x3f.
    QTest::newRow("days") << "days=mon-sat" << Change([](SourceOptions& o) { o.weekdays = 0x3f; });
    QTest::newRow("tz") << "tz=America/New_York" << Change([](SourceOptions& o) { o.timeZone = "America/New_York"; });
    // at=-02:00 is stored as -120 minutes from the start of the day.
    QTest::newRow("at") << "at=-02:00" << Change([](SourceOptions& o) { o.releaseMinutes = -120; });
    QTest::newRow("from and until") << "from=2020-01-01; until=2020-12-31" << Change([](SourceOptions& o) {
        o.from = QDate(2020, 1, 1);
        o.until = QDate(2020, 12, 31);
    });
    QTest::newRow("kind in capitals") << "kind=PUZ" << Change([](SourceOptions& o) { o.kind = "puz"; });
    QTest::newRow("min") << "min=1024" << Change([](SourceOptions& o) { o.minBytes = 1024; });
    QTest::newRow("repeat") << "repeat=ok" << Change([](SourceOptions& o) { o.repeatAllowed = true; });
    // Keys match in any case, with blanks allowed around them and around the =.
    QTest::newRow("keys in any case, blanks around") << "  WAIT = 3 ;Days=sun" << Change([](SourceOptions& o) {
        o.waitMilliseconds = 3000;
        o.weekdays = 0x40;
    });
    // A repeated key keeps its last value, except header, which collects every value in order.
    QTest::newRow("the last of a key wins")
        << "wait=3;wait=4" << Change([](SourceOptions& o) { o.waitMilliseconds = 4000; });
    QTest::newRow("link with a capture group")
        << "link=href=\"([^\"]*\\.puz)\"" << Change([](SourceOptions& o) { o.link = "href=\"([^\"]*\\.puz)\""; });
    QTest::newRow("link with placeholders")
        << "link=/files/<YYYY><MM><DD>-[0-9a-f]+"
        << Change([](SourceOptions& o) { o.link = "/files/<YYYY><MM><DD>-[0-9a-f]+"; });
    // The JSON pointer is stored with its ~1 and ~0 escapes exactly as written.
    QTest::newRow("json pointer with escapes")
        << "json=/puzzle/a~1b/m~0n/0" << Change([](SourceOptions& o) { o.jsonPointer = "/puzzle/a~1b/m~0n/0"; });
    QTest::newRow("name") << "name=cw-<YYYY>-<MM>-<DD>.puz"
                          << Change([](SourceOptions& o) { o.nameTemplate = "cw-<YYYY>-<MM>-<DD>.puz"; });
    QTest::newRow("headers are a list, in order")
        << "header=Accept: application/json; header=X-Token: a=b c; HEADER = Accept-Language: en"
        << Change([](SourceOptions& o) {
               o.headers = QStringList{"Accept: application/json", "X-Token: a=b c", "Accept-Language: en"};
           });
    // Without a cookies option, a Cookie header is accepted as given.
    QTest::newRow("Cookie header without cookies=")
        << "header=Cookie: id=1" << Change([](SourceOptions& o) { o.headers = QStringList{"Cookie: id=1"}; });
}

void tst_SourceOptions::readsEachKey()
{
    QFETCH(QString, field);
    QFETCH(Change, expect);
    // The expected options start from the defaults, and the row's Change sets only the fields the
    // field should touch, so any other field the parser changes makes the comparison fail.
    SourceOptions expected;
    expect(expected);
    const SourceOptionsParse parse = ParseSourceOptions(field);
    // QVERIFY2 shows the parser's own error text when a field is unexpectedly refused.
    QVERIFY2(parse.Ok(), qPrintable(parse.error));
    QVERIFY(parse.options == expected);
}

void tst_SourceOptions::badValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::newRow("http 2") << "http=2"
                            << "http";
    QTest::newRow("wait negative") << "wait=-1"
                                   << "wait";
    QTest::newRow("wait letters") << "wait=soon"
                                  << "wait";
    // A wait with four decimals fails, as does 86401 seconds, which is over a day.
    QTest::newRow("wait four decimals") << "wait=0.0001"
                                        << "wait";
    QTest::newRow("wait over a day") << "wait=86401"
                                     << "wait";
    QTest::newRow("wait empty") << "wait="
                                << "wait";
    // For a known key, an item without = is an error, although unknown items without one are kept.
    QTest::newRow("no value at all") << "retries"
                                     << "retries";
    QTest::newRow("retries fraction") << "retries=1.5"
                                      << "retries";
    // A stop count too large for its integer type is refused.
    QTest::newRow("stop huge") << "stop=99999999999999999999"
                               << "stop";
    QTest::newRow("redirects yes") << "redirects=yes"
                                   << "redirects";
    QTest::newRow("cookies empty") << "cookies="
                                   << "cookies";
    QTest::newRow("days unknown") << "days=mon-funday"
                                  << "days";
    // A weekday item may hold at most one -.
    QTest::newRow("days three ends") << "days=mon-wed-fri"
                                     << "days";
    QTest::newRow("tz unknown") << "tz=Mars/Olympus"
                                << "tz";
    QTest::newRow("at without colon") << "at=0600"
                                      << "at";
    // at accepts times up to 48:00, with minutes below 60.
    QTest::newRow("at over two days") << "at=49:00"
                                      << "at";
    QTest::newRow("at minutes 60") << "at=06:60"
                                   << "at";
    QTest::newRow("from not a date") << "from=2020-02-30"
                                     << "from";
    QTest::newRow("from in another form") << "from=1/2/2020"
                                          << "from";
    // Dates must be plain YYYY-MM-DD with ASCII digits; a sign, a fifth year digit, a one-digit
    // month and non-ASCII digits all fail.
    QTest::newRow("until with a sign") << "until=-2024-01-01"
                                       << "until";
    QTest::newRow("from with a plus sign") << "from=+2024-01-01"
                                           << "from";
    QTest::newRow("from with a five-digit year") << "from=02024-01-01"
                                                 << "from";
    QTest::newRow("from with one-digit month") << "from=2024-1-01"
                                               << "from";
    QTest::newRow("from with other digits") << QStringLiteral("from=\u0662\u0660\u0662\u0664-01-01") << "from";
    // A control character in the cookies path is refused.
    QTest::newRow("cookies with a control character") << QStringLiteral("cookies=a\u0001b.txt") << "cookies";
    // tz values are checked as zone names, so relative paths, absolute paths and names with an
    // empty part are refused.
    QTest::newRow("tz that is a path") << "tz=../../etc/passwd"
                                       << "tz";
    QTest::newRow("tz absolute") << "tz=/usr/share/zoneinfo/UTC"
                                 << "tz";
    QTest::newRow("tz with an empty part") << "tz=America//New_York"
                                           << "tz";
    // An until earlier than from is reported against until.
    QTest::newRow("until before from") << "from=2020-02-01;until=2020-01-31"
                                       << "until";
    QTest::newRow("kind unknown") << "kind=docx"
                                  << "kind";
    QTest::newRow("min negative") << "min=-5"
                                  << "min";
    QTest::newRow("repeat maybe") << "repeat=maybe"
                                  << "repeat";
    // When several keys are bad, only the first is named.
    QTest::newRow("first bad key is named") << "wait=x; retries=y"
                                            << "wait";
    // link must compile as a regular expression and must not be empty.
    QTest::newRow("link no regular expression") << "link=href=\"(["
                                                << "link";
    QTest::newRow("link empty") << "link="
                                << "link";
    // json must start with / and may use only the ~0 and ~1 escapes; combined with link, the error
    // names json.
    QTest::newRow("json without a leading slash") << "json=puzzle/download"
                                                  << "json";
    QTest::newRow("json with a bad escape") << "json=/a~2b"
                                            << "json";
    QTest::newRow("json and link together") << "link=x; json=/a"
                                            << "json";
    QTest::newRow("name empty") << "name="
                                << "name";
    // A header needs a colon, a non-empty value and a name without blanks.
    QTest::newRow("header without a colon") << "header=Accept application/json"
                                            << "header";
    QTest::newRow("header without a value") << "header=Accept:"
                                            << "header";
    QTest::newRow("header name with a blank") << "header=X Token: 1"
                                              << "header";
    // Host, Content-Length, Transfer-Encoding and Connection headers are refused in any letter
    // case.
    QTest::newRow("header Host") << "header=Host: example.com"
                                 << "header";
    QTest::newRow("header Content-Length") << "header=content-length: 5"
                                           << "header";
    QTest::newRow("header Transfer-Encoding") << "header=Transfer-Encoding: chunked"
                                              << "header";
    QTest::newRow("header Connection") << "header=CONNECTION: close"
                                       << "header";
    // A Cookie header clashes with cookies= whichever of the two comes first in the field.
    QTest::newRow("header Cookie with cookies=") << "cookies=c.txt; header=Cookie: id=1"
                                                 << "header";
    QTest::newRow("header Cookie before cookies=") << "header=Cookie: id=1; cookies=c.txt"
                                                   << "header";
    // A NUL inside a header value is refused when it comes through the option field too.
    QTest::newRow("header with NUL") << QStringLiteral("header=X-A: b") + QChar(0) + QStringLiteral("c") << "header";
}

void tst_SourceOptions::headerLinesRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("cookiesSet");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "Accept: text/html" << false << false;
    // A CR or LF anywhere is refused, since in HTTP either one ends a header line and begins
    // another.
    QTest::newRow("CR in the value") << "X-A: b\rInjected: 1" << false << true;
    QTest::newRow("LF in the value") << "X-A: b\nInjected: 1" << false << true;
    QTest::newRow("CR LF") << "X-A: b\r\n" << false << true;
    QTest::newRow("NUL") << QStringLiteral("X-A: b") + QChar(0) << false << true;
    QTest::newRow("Host") << "Host: a" << false << true;
    QTest::newRow("Content-Length") << "Content-Length: 1" << false << true;
    QTest::newRow("Transfer-Encoding") << "transfer-encoding: chunked" << false << true;
    QTest::newRow("Connection") << "Connection: close" << false << true;
    QTest::newRow("Cookie, no cookies file") << "Cookie: a=b" << false << false;
    // A Cookie header is refused only when a cookies file is also set.
    QTest::newRow("Cookie, with a cookies file") << "Cookie: a=b" << true << true;
    // Header names must be ASCII.
    QTest::newRow("non-ASCII name") << QStringLiteral("X-\u00e9: 1") << false << true;
}

void tst_SourceOptions::headerLinesRefused()
{
    QFETCH(QString, line);
    QFETCH(bool, cookiesSet);
    QFETCH(bool, refused);
    // CheckHeaderLine returns an empty text for an accepted line, so a non-empty text means
    // refused.
    QCOMPARE(!CheckHeaderLine(line, cookiesSet).isEmpty(), refused);
}

void tst_SourceOptions::badValues()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    const SourceOptionsParse parse = ParseSourceOptions(field);
    // Each row must fail, set badKey to the expected key and mention that key in its message.
    QVERIFY(!parse.Ok());
    QCOMPARE(parse.badKey, key);
    QVERIFY2(parse.error.contains(key), qPrintable(parse.error));
}

void tst_SourceOptions::unknownKeysAreKept()
{
    // Unknown items, and an item with no = at all, are kept verbatim in unknown, with their case,
    // blanks and second = intact.
    const SourceOptionsParse parse = ParseSourceOptions(QStringLiteral("Colour=blue; wait=2;future = x=y;oddity"));
    QVERIFY(parse.Ok());
    QCOMPARE(parse.options.unknown, (QStringList{"Colour=blue", "future = x=y", "oddity"}));
    QCOMPARE(parse.options.waitMilliseconds, 2000);
    // Formatting writes the known keys first and then the unknown items in their original order,
    // all joined by "; ".
    QCOMPARE(FormatSourceOptions(parse.options), QStringLiteral("wait=2; Colour=blue; future = x=y; oddity"));
}

void tst_SourceOptions::formatRoundTrips_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("formatted");
    // Values equal to the defaults are left out, so this field formats to an empty text.
    QTest::newRow("defaults") << "wait=1; retries=3; stop=5; http=1.1; days=mon-sun"
                              << "";
    // Known keys come out in one fixed order, whatever order they were read in.
    QTest::newRow("every key")
        << "repeat=ok;min=10;kind=pdf;until=2021-01-01;from=2020-01-01;at=06:30;tz=Europe/Paris;days=mon,wed,fri;"
           "cookies=c.txt;redirects=follow;agent=A;stop=0;retries=1;wait=0.5;http=1.0"
        << "http=1.0; wait=0.5; retries=1; stop=0; agent=A; redirects=follow; cookies=c.txt; days=mon,wed,fri; "
           "tz=Europe/Paris; at=06:30; from=2020-01-01; until=2021-01-01; kind=pdf; min=10; repeat=ok";
    // Release times are written with a two-digit hour, so -2:05 becomes -02:05.
    QTest::newRow("evening before") << "at=-2:05"
                                    << "at=-02:05";
    // link and name come before the headers, and the headers keep their own order.
    QTest::newRow("page options, headers in order")
        << "header=B: 2; name=f-<DD>.puz; header=A: 1; link=href=\"([^\"]+)\""
        << "link=href=\"([^\"]+)\"; name=f-<DD>.puz; header=B: 2; header=A: 1";
    QTest::newRow("json") << "json=/puzzle/download"
                          << "json=/puzzle/download";
}

void tst_SourceOptions::formatRoundTrips()
{
    QFETCH(QString, field);
    QFETCH(QString, formatted);
    const SourceOptionsParse parse = ParseSourceOptions(field);
    QVERIFY2(parse.Ok(), qPrintable(parse.error));
    QCOMPARE(FormatSourceOptions(parse.options), formatted);
    // Parsing the formatted text again must give equal options, so a saved field reads back the
    // same.
    QVERIFY(ParseSourceOptions(formatted).options == parse.options);
}

void tst_SourceOptions::weekdays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days"); // bit 0 Monday .. bit 6 Sunday, -1 unreadable
    QTest::addColumn<QString>("formatted");
    QTest::newRow("range") << "mon-sat" << 0x3f << "mon-sat";
    QTest::newRow("one day") << "sun" << 0x40 << "sun";
    QTest::newRow("list") << "mon,wed,fri" << 0x15 << "mon,wed,fri";
    QTest::newRow("full names, any case") << "Monday,TUESDAY" << 0x03 << "mon,tue";
    // A range may wrap past Sunday: fri-mon is Friday to Sunday plus Monday, 0x71, and it formats
    // from Monday onward as mon,fri-sun.
    QTest::newRow("range wrapping past Sunday") << "fri-mon" << 0x71 << "mon,fri-sun";
    QTest::newRow("range of one") << "wed-wed" << 0x04 << "wed";
    QTest::newRow("every day") << "mon-sun" << 0x7f << "mon-sun";
    QTest::newRow("range and list") << "mon-wed,sat" << 0x27 << "mon-wed,sat";
    // Two neighbouring days format as a list, as in mon,tue, while three or more make a range such
    // as mon-wed.
    QTest::newRow("blanks around") << " mon - tue , fri " << 0x13 << "mon,tue,fri";
    // A day needs its three-letter or full name; empty text and an empty item are unreadable.
    QTest::newRow("two letters") << "mo" << -1 << "";
    QTest::newRow("empty") << "" << -1 << "";
    QTest::newRow("empty item") << "mon,,tue" << -1 << "";
}

void tst_SourceOptions::weekdays()
{
    QFETCH(QString, text);
    QFETCH(int, days);
    const std::optional<quint8> parsed = ParseWeekdays(text);
    QCOMPARE(parsed.has_value(), days >= 0);
    if (parsed) {
        QCOMPARE(int(*parsed), days);
        QTEST(FormatWeekdays(*parsed), "formatted");
    }
}

void tst_SourceOptions::releaseTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("readable");
    // Times count minutes from the start of the day: 06:00 is 360, +06:15 is 375 and -02:00 is
    // -120.
    QTest::newRow("morning") << "06:00" << 360 << true;
    QTest::newRow("one digit hour") << "6:00" << 360 << true;
    QTest::newRow("plus") << "+06:15" << 375 << true;
    QTest::newRow("evening before") << "-02:00" << -120 << true;
    QTest::newRow("midnight") << "00:00" << 0 << true;
    QTest::newRow("two days") << "48:00" << 2880 << true;
    // Release times reach 48:00, which is 2880 minutes, at most; 48:01 fails.
    QTest::newRow("beyond two days") << "48:01" << 0 << false;
    // Minutes must be two digits after a single colon, and neither seconds nor a doubled sign are
    // allowed.
    QTest::newRow("no minutes") << "6" << 0 << false;
    QTest::newRow("one digit minutes") << "6:5" << 0 << false;
    QTest::newRow("seconds") << "06:00:00" << 0 << false;
    QTest::newRow("two signs") << "--01:00" << 0 << false;
}

void tst_SourceOptions::releaseTimes()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QFETCH(bool, readable);
    const std::optional<int> parsed = ParseReleaseTime(text);
    QCOMPARE(parsed.has_value(), readable);
    if (parsed) {
        QCOMPARE(*parsed, minutes);
        // Formatting and then parsing must give back the same minutes.
        QCOMPARE(ParseReleaseTime(FormatReleaseTime(*parsed)), parsed);
    }
}

void tst_SourceOptions::timeZonesOfTheDatabase_data()
{
    // Links and older names of the system's database are zones as much as the canonical ones.
    QTest::addColumn<QString>("zone");
    // Link names and older aliases sit beside canonical names to check that the parser accepts
    // them as zones too.
    for (const char* zone : {"America/New_York", "US/Eastern", "Asia/Calcutta", "Europe/Kiev", "Etc/UTC", "Etc/GMT-14",
                             "EST5EDT", "GMT", "UTC"}) {
        QTest::newRow(zone) << QString::fromLatin1(zone);
    }
}

void tst_SourceOptions::timeZonesOfTheDatabase()
{
    QFETCH(QString, zone);
    const SourceOptionsParse parse = ParseSourceOptions(QStringLiteral("tz=") + zone);
    QVERIFY2(parse.Ok(), qPrintable(parse.error));
    // The name is stored as written, not replaced by a canonical one.
    QCOMPARE(parse.options.timeZone, zone);
    // The schedule reckons in that very zone, not the computer's.
    QVERIFY(QTimeZone(zone.toUtf8()).isValid());
}

QTEST_GUILESS_MAIN(tst_SourceOptions)
#include "tst_SourceOptions.moc"
