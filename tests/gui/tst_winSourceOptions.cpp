/*
 * Tests the per-source options dialog, which turns a semicolon-separated field of key=value pairs
 * into controls and back. Constructed with a source name and a field, it shows each known key in a
 * control; OptionsField() rebuilds the field from the controls and Options() returns the parsed
 * values. Pressing OK validates, keeping the dialog open with the problem label shown on bad
 * entries. SetPage supplies a page URL pattern, a referer and optional proxy settings, so cmdTest
 * can fetch one day's page from a ScriptedHttpServer and report in testResult which file it found.
 * The test is asynchronous, so checks wait for cmdTest to become enabled again.
 */
#include "gui/winSourceOptions.h"

#include "support/ScriptedHttpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

class tst_winSourceOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsEveryKey();
    void controlsGiveTheField();
    void unreadableFieldIsShown();
    void badEntriesKeepTheWindowOpen_data();
    void badEntriesKeepTheWindowOpen();
    void pageControls_data();
    void pageControls();
    void badPageEntriesKeepTheWindowOpen_data();
    void badPageEntriesKeepTheWindowOpen();
    void testFindsTheFile_data();
    void testFindsTheFile();
    void testGoesThroughTheProxy();

private:
    // Looks up the button box by its object name and clicks its OK button directly, without a
    // mouse event.
    static void PressOk(winSourceOptions& w)
    {
        w.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok)->click();
    }
};

void tst_winSourceOptions::showsEveryKey()
{
    // Sets every key the dialog knows, plus one unknown pair, future=1, that must survive the
    // round trip.
    const QString field = QStringLiteral("http=1.0; wait=0.5; retries=1; stop=0; agent=A b; redirects=follow; "
                                         "cookies=c.txt; days=mon,wed,fri; tz=Europe/Paris; at=-02:30; "
                                         "from=2020-01-01; until=2021-01-01; kind=pdf; min=10; repeat=ok; future=1");
    winSourceOptions w(QStringLiteral("Daily"), field, nullptr);
    QCOMPARE(w.windowTitle(), QStringLiteral("Options of Daily"));
    QVERIFY(w.problem->isHidden());
    // http=1.0 selects the second entry of the version list.
    QCOMPARE(w.httpVersion->currentIndex(), 1);
    QCOMPARE(w.wait->value(), 0.5);
    QCOMPARE(w.retries->value(), 1);
    QCOMPARE(w.stopAfter->value(), 0);
    // A stop value of 0 shows the word "never" instead of the number.
    QCOMPARE(w.stopAfter->text(), QStringLiteral("never"));
    QCOMPARE(w.agent->text(), QStringLiteral("A b"));
    QVERIFY(w.followRedirects->isChecked());
    QCOMPARE(w.cookiesFile->text(), QStringLiteral("c.txt"));
    QList<bool> days;
    for (QCheckBox* box : w.weekdays) {
        days << box->isChecked();
    }
    // The boxes run Monday to Sunday, so mon,wed,fri reads true, false, true, false, true, false,
    // false.
    QCOMPARE(days, (QList<bool>{true, false, true, false, true, false, false}));
    QCOMPARE(w.weekdays.first()->text(), QStringLiteral("Mon"));
    QCOMPARE(w.timeZone->currentText(), QStringLiteral("Europe/Paris"));
    QVERIFY(w.releaseSet->isChecked());
    // at=-02:30 is read as the day before at 21:30, since 24:00 minus 2:30 is 21:30.
    QCOMPARE(w.releaseDay->currentIndex(), 0); // the day before
    QCOMPARE(w.releaseTime->time(), QTime(21, 30));
    QVERIFY(w.fromSet->isChecked());
    QCOMPARE(w.from->date(), QDate(2020, 1, 1));
    QCOMPARE(w.until->date(), QDate(2021, 1, 1));
    QCOMPARE(w.kind->currentData().toString(), QStringLiteral("pdf"));
    QCOMPARE(w.minBytes->value(), 10);
    QVERIFY(w.repeatAllowed->isChecked());
    // Unchanged, the window gives back what it was given, in its own order, the unknown pair last.
    QCOMPARE(w.OptionsField(), QStringLiteral("http=1.0; wait=0.5; retries=1; stop=0; agent=A b; redirects=follow; "
                                              "cookies=c.txt; days=mon,wed,fri; tz=Europe/Paris; at=-02:30; "
                                              "from=2020-01-01; until=2021-01-01; kind=pdf; min=10; repeat=ok; "
                                              "future=1"));
}

void tst_winSourceOptions::controlsGiveTheField()
{
    winSourceOptions w(QStringLiteral("Daily"), QString(), nullptr);
    // An empty field gives back an empty field: default values are not written out.
    QCOMPARE(w.OptionsField(), QString());
    // No typing of the syntax: every value comes from a control.
    w.wait->setValue(2);
    w.weekdays.last()->setChecked(false); // no Sundays
    w.timeZone->setCurrentText(QStringLiteral("America/New_York"));
    w.releaseSet->setChecked(true);
    w.releaseDay->setCurrentIndex(1);
    w.releaseTime->setTime(QTime(6, 0));
    w.untilSet->setChecked(true);
    w.until->setDate(QDate(2024, 5, 31));
    w.kind->setCurrentIndex(w.kind->findData(QStringLiteral("puz")));
    w.repeatAllowed->setChecked(true);
    // Only values that differ from the defaults appear; six days from Monday to Saturday are
    // written as the range mon-sat, and releaseDay index 1 gives at=06:00 with no minus sign.
    QCOMPARE(w.OptionsField(), QStringLiteral("wait=2; days=mon-sat; tz=America/New_York; at=06:00; until=2024-05-31; "
                                              "kind=puz; repeat=ok"));
    // The last weekday cannot be cleared: a source publishes on some day.
    for (QCheckBox* box : w.weekdays) {
        // Unticking every box still leaves exactly one ticked.
        box->setChecked(false);
    }
    QCOMPARE(int(std::count_if(w.weekdays.cbegin(), w.weekdays.cend(), [](QCheckBox* b) { return b->isChecked(); })),
             1);
}

void tst_winSourceOptions::unreadableFieldIsShown()
{
    // wait=soon cannot be read as a number, while days=sun can.
    winSourceOptions w(QStringLiteral("Daily"), QStringLiteral("wait=soon; days=sun"), nullptr);
    QVERIFY(!w.problem->isHidden());
    QVERIFY2(w.problem->text().contains(QStringLiteral("wait=soon")), qPrintable(w.problem->text()));
    // What could be read is shown; OK stores the default for the value that could not.
    QCOMPARE(w.OptionsField(), QStringLiteral("days=sun"));
}

void tst_winSourceOptions::badEntriesKeepTheWindowOpen_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("datesReversed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("good") << "Asia/Tokyo" << false << true;
    QTest::newRow("unknown zone") << "Nowhere/Atlantis" << false << false;
    // An empty zone leaves the time zone control as it was opened.
    QTest::newRow("last day before the first") << "" << true << false;
}

void tst_winSourceOptions::badEntriesKeepTheWindowOpen()
{
    QFETCH(QString, zone);
    QFETCH(bool, datesReversed);
    QFETCH(bool, accepted);
    winSourceOptions w(QStringLiteral("Daily"), QString(), nullptr);
    // Shown so that isVisible on the problem label can become true; on a hidden window it stays
    // false.
    w.show();
    if (!zone.isEmpty()) {
        w.timeZone->setCurrentText(zone);
    }
    if (datesReversed) {
        w.fromSet->setChecked(true);
        w.untilSet->setChecked(true);
        w.from->setDate(QDate(2024, 2, 1));
        w.until->setDate(QDate(2024, 1, 1));
    }
    PressOk(w);
    // result() is Accepted only when OK found nothing wrong; otherwise the dialog stays open and
    // shows the problem.
    QCOMPARE(w.result() == QDialog::Accepted, accepted);
    QCOMPARE(w.problem->isVisible(), !accepted);
}

void tst_winSourceOptions::pageControls_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("headers");
    QTest::newRow("none") << ""
                          << ""
                          << ""
                          << ""
                          << "";
    // Each header= pair becomes one line of the headers box, joined with a newline.
    QTest::newRow("link, name and two headers")
        << "link=href=\"([^\"]+\\.puz)\"; name=d-<YYYY><MM><DD>.puz; header=Accept: text/html; header=X-Key: 1"
        << "href=\"([^\"]+\\.puz)\""
        << ""
        << "d-<YYYY><MM><DD>.puz"
        << "Accept: text/html\nX-Key: 1";
    QTest::newRow("json") << "json=/puzzle/download"
                          << ""
                          << "/puzzle/download"
                          << ""
                          << "";
}

void tst_winSourceOptions::pageControls()
{
    QFETCH(QString, field);
    QFETCH(QString, link);
    QFETCH(QString, json);
    QFETCH(QString, name);
    QFETCH(QString, headers);
    winSourceOptions w(QStringLiteral("Daily"), field, nullptr);
    QVERIFY(w.problem->isHidden());
    QCOMPARE(w.link->text(), link);
    QCOMPARE(w.json->text(), json);
    QCOMPARE(w.name->text(), name);
    QCOMPARE(w.headers->toPlainText(), headers);
    // Unchanged controls must rebuild exactly the field they were given.
    QCOMPARE(w.OptionsField(), field);
    // Blank lines among the headers are no header lines.
    w.headers->setPlainText(QStringLiteral("\n  X-One: 1 \n\nX-Two: 2\n"));
    // Lines are trimmed and blank ones dropped, so this text gives two headers.
    QCOMPARE(w.Options().headers, (QStringList{"X-One: 1", "X-Two: 2"}));
}

void tst_winSourceOptions::badPageEntriesKeepTheWindowOpen_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("cookies");
    QTest::addColumn<QString>("said"); // a part of the problem shown; empty: accepted
    QTest::newRow("good") << "href=\"([^\"]+)\""
                          << ""
                          << "Accept: text/html"
                          << ""
                          << "";
    QTest::newRow("no regular expression") << "href=\"(["
                                           << ""
                                           << ""
                                           << ""
                                           << "link=";
    QTest::newRow("link and json") << "a"
                                   << "/b"
                                   << ""
                                   << ""
                                   << "not both";
    QTest::newRow("json without a slash") << ""
                                          << "puzzle"
                                          << ""
                                          << ""
                                          << "json=";
    QTest::newRow("Host") << ""
                          << ""
                          << "Host: a.test"
                          << ""
                          << "Host is written by the program";
    QTest::newRow("Connection") << ""
                                << ""
                                << "Accept: x\nConnection: close"
                                << ""
                                << "Connection is written";
    QTest::newRow("Cookie with a cookies file") << ""
                                                << ""
                                                << "Cookie: a=b"
                                                << "c.txt"
                                                << "cookies= file";
    // A Cookie header is accepted when no cookies file is set.
    QTest::newRow("Cookie without one") << ""
                                        << ""
                                        << "Cookie: a=b"
                                        << ""
                                        << "";
    QTest::newRow("semicolon") << ""
                               << ""
                               << "Accept: text/html; q=1"
                               << ""
                               << "cannot hold \";\"";
    QTest::newRow("no colon") << ""
                              << ""
                              << "Accept text/html"
                              << ""
                              << "NAME: VALUE";
}

void tst_winSourceOptions::badPageEntriesKeepTheWindowOpen()
{
    QFETCH(QString, link);
    QFETCH(QString, json);
    QFETCH(QString, headers);
    QFETCH(QString, cookies);
    QFETCH(QString, said);
    winSourceOptions w(QStringLiteral("Daily"), QString(), nullptr);
    w.show();
    w.link->setText(link);
    w.json->setText(json);
    w.headers->setPlainText(headers);
    w.cookiesFile->setText(cookies);
    PressOk(w);
    QCOMPARE(w.result() == QDialog::Accepted, said.isEmpty());
    QCOMPARE(w.problem->isVisible(), !said.isEmpty());
    // For accepted rows said is empty, which every text contains, so only failure rows really test
    // the message.
    QVERIFY2(w.problem->text().contains(said), qPrintable(w.problem->text()));
    if (said.isEmpty()) {
        // An accepted field must parse back without problems.
        QVERIFY(ParseSourceOptions(w.OptionsField()).Ok());
    }
}

void tst_winSourceOptions::testFindsTheFile_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown"); // %1 is the server's address
    QTest::addColumn<int>("requests");
    // The href holds an escaped ampersand and a relative path; the expected results show it
    // unescaped and resolved against the page's directory.
    const QByteArray page = "<a href=\"files/7f3a9c.puz?x=1&amp;y=2\">today</a>";
    QTest::newRow("link on the page") << "link=href=\"([^\"]+)\"; header=X-Key: k1"
                                      << "HTTP/1.0 200 OK\r\n\r\n" + page
                                      << "Found %1/day/files/7f3a9c.puz?x=1&y=2, saved as 7f3a9c.puz" << 1;
    // The name template with the test day 2024-03-04 gives d20240304.puz.
    QTest::newRow("with name=") << "link=href=\"([^\"]+)\"; name=d<YYYY><MM><DD>.puz; header=X-Key: k1"
                                << "HTTP/1.0 200 OK\r\n\r\n" + page
                                << "Found %1/day/files/7f3a9c.puz?x=1&y=2, saved as d20240304.puz" << 1;
    // json=/u picks the string under the key "u"; the saved name is the last segment of that path.
    QTest::newRow("JSON") << "json=/u; header=X-Key: k1" << QByteArray("HTTP/1.0 200 OK\r\n\r\n{\"u\": \"/f/j.puz\"}")
                          << "Found %1/f/j.puz, saved as j.puz" << 1;
    QTest::newRow("no match") << "link=nothing-like-this; header=X-Key: k1"
                              << "HTTP/1.0 200 OK\r\n\r\n" + page << "No file found: no link on the day's page." << 1;
    QTest::newRow("JSON value no string")
        << "json=/u; header=X-Key: k1" << QByteArray("HTTP/1.0 200 OK\r\n\r\n{\"u\": 3}")
        << "No file found: no such value in the day's JSON." << 1;
    QTest::newRow("page not found") << "link=x; header=X-Key: k1" << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n")
                                    << "No file found: the page %1/day/20240304.html answered 404:Not Found." << 1;
    // Without link= or json= no request is made, hence 0.
    QTest::newRow("neither link nor json") << "header=X-Key: k1" << QByteArray("HTTP/1.0 200 OK\r\n\r\n")
                                           << "No file found: set link= or json= first." << 0;
}

void tst_winSourceOptions::testFindsTheFile()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    QFETCH(int, requests);
    ScriptedHttpServer server;
    server.AddReply(reply);
    winSourceOptions w(QStringLiteral("Daily"), field, nullptr);
    // The date tags in the page pattern are filled from testDay, so 2024-03-04 asks for
    // /day/20240304.html.
    w.SetPage(server.Url(QStringLiteral("/day/<YYYY><MM><DD>.html")), QStringLiteral("http://ref.test/"));
    w.testDay->setDate(QDate(2024, 3, 4));
    QTest::mouseClick(w.cmdTest, Qt::LeftButton);
    // The button is disabled while a test runs; enabled again means the result is in.
    QTRY_VERIFY(w.cmdTest->isEnabled());
    // %1 in the expected text is replaced by the server's base URL.
    QCOMPARE(w.testResult->text(), shown.arg(server.Url(QString())));
    QCOMPARE(server.Requests().size(), requests);
    if (requests > 0) {
        const QByteArray request = server.Requests().first();
        QVERIFY2(request.startsWith("GET /day/20240304.html "), request.constData());
        // The page is asked for as a run asks: the source's referer and header lines.
        QCOMPARE(ScriptedHttpServer::HeaderOf(request, "X-Key"), QByteArray("k1"));
        QCOMPARE(ScriptedHttpServer::HeaderOf(request, "Referer"), QByteArray("http://ref.test/"));
    }
    // Testing stores nothing: the field is what the controls say, as before.
    QCOMPARE(w.OptionsField(),
             ParseSourceOptions(field).Ok() ? FormatSourceOptions(ParseSourceOptions(field).options) : QString());
}

void tst_winSourceOptions::testGoesThroughTheProxy()
{
    // The scripted server plays the web proxy: the page's own host is never contacted.
    ScriptedHttpServer proxy;
    proxy.AddReply(QByteArray("HTTP/1.0 200 OK\r\n\r\n<a href=\"/f/p.puz\">"));
    winSourceOptions w(QStringLiteral("Daily"), QStringLiteral("link=href=\"([^\"]+)\""), nullptr);
    // Only use, address and port are set; the other proxy settings keep their defaults.
    ProxySettings settings;
    settings.use = true;
    settings.address = QStringLiteral("127.0.0.1");
    settings.port = proxy.Port();
    // The page's host is never resolved; the request goes to the proxy carrying the full URL.
    w.SetPage(QStringLiteral("http://puzzles.example.test/day/<YYYY><MM><DD>.html"), QString(), settings);
    w.testDay->setDate(QDate(2024, 3, 4));
    QTest::mouseClick(w.cmdTest, Qt::LeftButton);
    QTRY_VERIFY(w.cmdTest->isEnabled());
    QCOMPARE(w.testResult->text(), QStringLiteral("Found http://puzzles.example.test/f/p.puz, saved as p.puz"));
    QCOMPARE(proxy.Requests().size(), 1);
    // Sent to a proxy, the request line holds the absolute URL rather than just the path.
    QVERIFY2(proxy.Requests().first().startsWith("GET http://puzzles.example.test/day/20240304.html "),
             proxy.Requests().first().constData());
}

// Creates the application object and runs every test slot of the class.
QTEST_MAIN(tst_winSourceOptions)
#include "tst_winSourceOptions.moc"
