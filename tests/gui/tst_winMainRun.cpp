/*
 * Drives the main window through whole fetch runs against local HTTP and HTTPS servers, a proxy
 * and scripted dialogs, then checks the log, the files in the downloads folder, the dialog
 * requests and the progress line. Each test starts in init, which sets the fixture's date and time
 * and points _downloads at the fixture's download folder; cleanup ends the fixture. The usual path
 * goes through OpenDaily, SetDates and RunInto: open a window with one source line, fill the six
 * date fields, script the folder chooser's answer, press Start and wait until the window reports
 * no run in progress. Tests that must act while a run is still going click Start themselves and
 * poll for its effects instead.
 */
#include "core/base/Clock.h"
#include "core/base/Dialogs.h"
#include "core/download/DownloadRun.h"
#include "core/fetch/Fetcher.h"
#include "core/fetch/RunSummary.h"
#include "core/history/History.h"
#include "gui/MenuBar1.h"
#include "gui/ProgressLine.h"
#include "gui/winMain.h"
#include "support/DailyFiles.h"
#include "support/DayRanges.h"
#include "support/LocalServers.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestFolders.h"
#include "support/WindowTest.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrl>

// The main window's side of a run: it reads the date fields, the source menu and the proxy
// fields, asks for the folder, shows the messages, turns Start into Cancel and logs what the
// run says. What the run itself does is tested without a window.
namespace {

using DailyFiles::Name;

} // namespace

// Each slot gets a fresh window from the WindowTest fixture, and _downloads is reset in init, so
// no test depends on the folder or answers of another.
class tst_winMainRun : public WindowTest
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fetchesEveryDay_data();
    void fetchesEveryDay();
    void inputErrors_data();
    void inputErrors();
    void folderCancelledForgetsFolder();
    void cancelDuringTransfer();
    void proxyFieldsReachTheRequest();
    void proxySwitchedOffMidRun();
    void overHttpsDirectlyAndThroughTheProxy();
    void todayWithUnknownBrackets();
    void closingMidRunSavesAndLeavesNothingHalfDone();
    void windowAndRunnerAtOnce_data();
    void windowAndRunnerAtOnce();
    void rememberedFolderIsOfferedFirst();
    void historyThatCannotBeKeptIsLoggedOncePerRun();
    void progressShowsTheDayAndItsBytes();
    void runEndsWithItsSummaryAndItsFolderOpens();

private:
    // Splits each "M/D/Y" string on slashes: EditField1 to 3 get the first date's month, day and
    // year, and EditField4 to 6 get the last date's. A missing part becomes an empty field through
    // value(), and "4/ /2007" puts a single space in the day field.
    static void SetDates(winMain& w, const QString& first, const QString& last);
    // A window whose one source fetches /puz/csYYMMDD.puz from `baseUrl`.
    winMain& OpenDaily(const QString& baseUrl);
    // Presses Start and waits for the run to end.
    static void Run(winMain& w);
    // The same, with the downloads folder chosen in the folder dialog.
    void RunInto(winMain& w);
    // Half-written downloads still in the folder; tests expect one while a body is in flight and
    // none once the run has ended, however it ended.
    QStringList LeftoverPartFiles() const { return DailyFiles::PartFiles(_downloads.Path()); }

    // The folder handed to the chooser by RunInto; windowAndRunnerAtOnce points it at a per-source
    // subfolder instead.
    FolderItem _downloads;
};

void tst_winMainRun::init()
{
    // Tests that set no dates fetch the file of this day, so cs080227.puz and the "27" in
    // todayWithUnknownBrackets both come from this date.
    Begin(QDateTime(QDate(2008, 2, 27), QTime(9, 0)));
    _downloads = FolderItem(_downloadFolder);
}

void tst_winMainRun::cleanup()
{
    End();
}

winMain& tst_winMainRun::OpenDaily(const QString& baseUrl)
{
    // A source line is a name, a TAB, the URL template and a newline; the name is what the source
    // menu shows, which fetchesEveryDay checks as "Daily".
    return *OpenWindow("Daily\t" + DailyFiles::Template(baseUrl).toUtf8() + "\n");
}

void tst_winMainRun::RunInto(winMain& w)
{
    // The scripted answer is consumed by the chooser the run opens; without it the chooser answers
    // Cancel.
    _dialogs->SetNextFolder(_downloads);
    Run(w);
}

void tst_winMainRun::SetDates(winMain& w, const QString& first, const QString& last)
{
    const QStringList f = first.split(QLatin1Char('/'));
    const QStringList l = last.split(QLatin1Char('/'));
    w.EditField1->setText(f.value(0));
    w.EditField2->setText(f.value(1));
    w.EditField3->setText(f.value(2));
    w.EditField4->setText(l.value(0));
    w.EditField5->setText(l.value(1));
    w.EditField6->setText(l.value(2));
}

void tst_winMainRun::Run(winMain& w)
{
    // Returns at once when the run never starts, as after an input error or a cancelled chooser,
    // and otherwise waits up to a minute.
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.InProgressForTesting(), 60000);
}

void tst_winMainRun::fetchesEveryDay_data()
{
    // Supplies the first, last and days columns for the three named rows.
    DayRanges::AddRows({"across a month end and a leap day", "leading zeros", "first after last"});
}

void tst_winMainRun::fetchesEveryDay()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, days);
    QList<Date> dates;
    // The expected days, parsed to Date values; the first and last of them bound the files the
    // server offers.
    for (const QString& text : days) {
        Date d;
        QVERIFY(ParseDate(text, d));
        dates << d;
    }
    // Writes each day's file under _www and returns its bytes by file name, which the checks below
    // compare against what was saved.
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, dates.first(), dates.last());
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));

    winMain& w = OpenDaily(server.Url(QString()));
    QCOMPARE(w.PopupMenu1->currentText(), QStringLiteral("Daily"));
    SetDates(w, first, last);
    RunInto(w);

    QString expectedLog;
    // Each day is logged in order as its file name followed by " ... OK" and a newline, and its
    // saved bytes equal the served ones.
    for (const Date& d : dates) {
        expectedLog += Name(d) + QStringLiteral(" ... OK\n");
        QCOMPARE(_downloads.Child(Name(d)).ReadAll(), served.value(Name(d)));
    }
    QCOMPARE(w.EditField7->toPlainText(), expectedLog);
    // Hidden entries are counted too, so any hidden leftover next to the day files would raise the
    // count above the number of days.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::Files | QDir::Hidden).size(), dates.size());
    QCOMPARE(_dialogs->messages, QStringList());
    QCOMPARE(_dialogs->folderRequests.size(), 1);
    QCOMPARE(_dialogs->folderRequests.first().actionCaption, QStringLiteral("Select"));
    // A window that has never run offers no folder to start in.
    QVERIFY(!_dialogs->folderRequests.first().initialFolder.IsValid());
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    QVERIFY(w.EditField1->isEnabled());

    // The next run's chooser opens in the folder of this one.
    RunInto(w);
    QCOMPARE(_dialogs->folderRequests.size(), 2);
    QCOMPARE(_dialogs->folderRequests.last().initialFolder, _downloads);
}

void tst_winMainRun::inputErrors_data()
{
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("message");

    // Rows with a date error use this well-formed source, so that only the dates can be at fault.
    const QByteArray good = "Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz";
    // An empty source list and a list whose lines hold no TAB both count as no source at all.
    QTest::newRow("no sources") << QByteArray() << "4/9/2007"
                                << "4/9/2007"
                                << "No source selected";
    QTest::newRow("only lines without TAB") << QByteArray("just a name\n\n") << "4/9/2007"
                                            << "4/9/2007"
                                            << "No source selected";
    QTest::newRow("letters in first") << good << "4/x/2007"
                                      << "4/9/2007"
                                      << "Invalid Frist Date";
    QTest::newRow("blank first day") << good << "4/ /2007"
                                     << "4/9/2007"
                                     << "Invalid Frist Date";
    QTest::newRow("leap day of a common year") << good << "2/29/2007"
                                               << "4/9/2007"
                                               << "Invalid Frist Date";
    QTest::newRow("month 13") << good << "13/1/2007"
                              << "4/9/2007"
                              << "Invalid Frist Date";
    QTest::newRow("one-digit year") << good << "4/9/7"
                                    << "4/9/2007"
                                    << "Invalid Frist Date";
    QTest::newRow("five-digit year") << good << "4/9/20070"
                                     << "4/9/2007"
                                     << "Invalid Frist Date";
    QTest::newRow("bad last") << good << "4/9/2007"
                              << "4/31/2007"
                              << "Invalid Last Date";
    // With both dates bad only the first date's message is shown, since the expected message list
    // holds one entry.
    QTest::newRow("both bad") << good << "x/9/2007"
                              << "4/y/2007"
                              << "Invalid Frist Date";
    // Templates whose last path part yields no usable file name: a trailing slash, "..", and a
    // line with a TAB but nothing after it.
    QTest::newRow("template ends in a slash") << QByteArray("Dir\thttp://127.0.0.1:9/files/<M>-<D>-<Y>/") << "4/9/2007"
                                              << "4/9/2007"
                                              << "Error extracting file name from URL";
    QTest::newRow("file name dot dot") << QByteArray("Up\thttp://127.0.0.1:9/files/..") << "4/9/2007"
                                       << "4/9/2007"
                                       << "Error extracting file name from URL";
    QTest::newRow("one field with TAB but no URL") << QByteArray("Name\t") << "4/9/2007"
                                                   << "4/9/2007"
                                                   << "Error extracting file name from URL";
}

void tst_winMainRun::inputErrors()
{
    QFETCH(QByteArray, sources);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, message);
    winMain& w = *OpenWindow(sources);
    // A line logged before the run shows whether the run cleared the log.
    w.LogEvent(QStringLiteral("from before\n"));
    SetDates(w, first, last);
    RunInto(w);
    QCOMPARE(_dialogs->messages, QStringList{message});
    // Only a run that started clears the log; the no-source check comes before that.
    QCOMPARE(w.EditField7->toPlainText(),
             message == QLatin1String("No source selected") ? QStringLiteral("from before\n") : QString());
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    QVERIFY(w.PopupMenu1->isEnabled());
    // No failure leaves any entry, hidden or not, in the downloads folder.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void tst_winMainRun::folderCancelledForgetsFolder()
{
    winMain& w = *OpenWindow("Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz");
    // First run: cancelled chooser (no answer scripted means Cancel).
    Run(w);
    QCOMPARE(w.EditField7->toPlainText(), QString());
    QCOMPARE(_dialogs->folderRequests.size(), 1);
    QCOMPARE(_dialogs->messages, QStringList());
    // An invalid folder is treated like Cancel, and the second chooser still has no folder to
    // offer, so a cancelled chooser sets no remembered folder.
    _dialogs->SetNextFolder(FolderItem());
    Run(w);
    QCOMPARE(_dialogs->folderRequests.size(), 2);
    QVERIFY(!_dialogs->folderRequests.last().initialFolder.IsValid());
}

void tst_winMainRun::cancelDuringTransfer()
{
    // The head and a little of the body, then the connection stays open.
    ScriptedHttpServer server;
    server.AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial"}, false, 2});
    // A file for the same day already in the folder must keep its bytes when that day's fetch is
    // cancelled.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");
    winMain& w = OpenDaily(server.Url(QString()));
    // Eight days are asked for, but the run is cancelled during the first, so no later day is ever
    // requested.
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("3/5/2008"));
    _dialogs->SetNextFolder(_downloads);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    // Start turns into Cancel, and the inputs are disabled, as soon as the click returns, before
    // any data arrives.
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Cancel"));
    QVERIFY(!w.EditField1->isEnabled());
    QVERIFY(!w.PopupMenu1->isEnabled());
    QTRY_COMPARE(server.Connections(), 1);
    // The part file appears while the body is still coming, which shows the day is writing to a
    // temporary file rather than to its final name.
    QTRY_COMPARE(LeftoverPartFiles().size(), 1);
    // While the day goes on, its name is already in the log.
    QTRY_COMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... "));

    // The second click is Cancel; the checks that follow do not wait, so the cancel takes effect
    // before the click returns.
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    QVERIFY(!w.InProgressForTesting());
    QVERIFY(w.EditField1->isEnabled());
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... Cancelled\n"));
    // Cancelling removes the part file and leaves the earlier file as it was.
    QCOMPARE(LeftoverPartFiles(), QStringList());
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));
    // After a short wait there is still only one connection, so the cancelled run opened none for
    // the next day.
    QTest::qWait(200);
    QCOMPARE(server.Connections(), 1);
}

void tst_winMainRun::proxyFieldsReachTheRequest()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const QByteArray url = DailyFiles::Template(server.Url(QString())).toUtf8();
    // The scripted body is no puzzle file: the sources take any body.
    winMain& w = *OpenWindow("With referer\t" + url + "\thttp://example.test/page\tkind=any\nWithout referer\t" + url +
                             "\t\tkind=any\n");
    // The "proxy" is the same scripted server: it sees the full URL on the request line.
    w.proxy.use = true;
    w.proxy.address = QStringLiteral("127.0.0.1");
    // The proxy port is the scripted server's own, so the server records the proxied request.
    w.proxy.port = server.Port();
    w.proxy.auth = true;
    w.proxy.username = QStringLiteral("user");
    w.proxy.password = QStringLiteral("pass");
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/27/2008"));
    RunInto(w);
    QCOMPARE(server.Requests().size(), 1);
    const QByteArray viaProxy = server.Requests().at(0);
    // Through a proxy the request line carries the full URL, with the template's day fields
    // replaced by 080227.
    QVERIFY2(viaProxy.startsWith("GET " + QByteArray(url).replace("cs<YY><MM><DD>", "cs080227") + " HTTP/1.1\r\n"),
             viaProxy.constData());
    // Basic credentials built from the username and password fields, joined by a colon and
    // Base64-encoded.
    QCOMPARE(ScriptedHttpServer::HeaderOf(viaProxy, "Proxy-Authorization"),
             QByteArray("Basic ") + QByteArray("user:pass").toBase64());
    QCOMPARE(ScriptedHttpServer::HeaderOf(viaProxy, "Referer"), QByteArray("http://example.test/page"));

    // The source menu's row picks the source line.
    w.PopupMenu1->setCurrentIndex(1);
    // With the proxy off the request goes straight to the server with only the path, and neither
    // the proxy credentials nor an empty referer are sent.
    w.proxy.use = false;
    RunInto(w);
    QCOMPARE(server.Requests().size(), 2);
    const QByteArray direct = server.Requests().at(1);
    QVERIFY2(direct.startsWith("GET /puz/cs080227.puz HTTP/1.1\r\n"), direct.constData());
    QVERIFY(!direct.toLower().contains("proxy-authorization"));
    QVERIFY(!direct.toLower().contains("referer"));
    // The second run cleared the log, so only its own single day is left.
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... OK\n"));
}

void tst_winMainRun::proxySwitchedOffMidRun()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 28), Date(2008, 3, 1));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // This proxy requires credentials and the window sends none, so the first day is answered with
    // 407.
    Tinyproxy proxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(proxy.IsRunning(), qPrintable(proxy.Error()));

    winMain& w = OpenDaily(server.Url(QString()));
    w.proxy.use = true;
    w.proxy.address = QStringLiteral("127.0.0.1");
    w.proxy.port = proxy.Port();
    w.proxy.auth = false;
    // As soon as the first day's line is complete, the user switches the proxy off.
    connect(w.fetcher, &Fetcher::Log, &w, [&w](const QString&, const QString& text) {
        if (text.endsWith(QLatin1Char('\n'))) {
            w.proxy.use = false;
        }
    });
    SetDates(w, QStringLiteral("2/28/2008"), QStringLiteral("3/1/2008"));
    RunInto(w);
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080228.puz ... 407:Proxy Authentication Required\n"
                                                         "cs080229.puz ... OK\n"
                                                         "cs080301.puz ... OK\n"));
    // The refused day leaves no file behind.
    QVERIFY(!_downloads.Child(QStringLiteral("cs080228.puz")).Exists());
    QCOMPARE(_downloads.Child(QStringLiteral("cs080301.puz")).ReadAll(), served.value(QStringLiteral("cs080301.puz")));
}

void tst_winMainRun::overHttpsDirectlyAndThroughTheProxy()
{
    TestCertificates::Trust trust;
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 3, 1));
    PythonHttpsServer server(_www, QStringLiteral("server"));
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    Tinyproxy proxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(proxy.IsRunning(), qPrintable(proxy.Error()));

    winMain& w = OpenDaily(server.Url(QString()));
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("3/1/2008"));
    const QString allOk = QStringLiteral("cs080227.puz ... OK\n"
                                         "cs080228.puz ... OK\n"
                                         "cs080229.puz ... OK\n"
                                         "cs080301.puz ... OK\n");
    // Compares every served file with its saved copy and requires that no part file is left.
    const auto checkFiles = [&] {
        for (auto it = served.cbegin(); it != served.cend(); ++it) {
            QCOMPARE(_downloads.Child(it.key()).ReadAll(), it.value());
        }
        QCOMPARE(LeftoverPartFiles(), QStringList());
    };
    RunInto(w);
    QCOMPARE(w.EditField7->toPlainText(), allOk);
    checkFiles();

    // The files are deleted so that the proxied run has to write them again and checkFiles sees
    // its bytes.
    for (const QString& name : served.keys()) {
        QVERIFY(_downloads.Child(name).Delete());
    }
    w.proxy.use = true;
    w.proxy.address = QStringLiteral("127.0.0.1");
    w.proxy.port = proxy.Port();
    w.proxy.auth = true;
    w.proxy.username = QStringLiteral("reader");
    w.proxy.password = QStringLiteral("s3cret");
    RunInto(w);
    QCOMPARE(w.EditField7->toPlainText(), allOk);
    checkFiles();
    // Four CONNECT lines, one tunnel for each of the four days.
    QCOMPARE(proxy.Log().count("CONNECT 127.0.0.1:" + QByteArray::number(server.Port())), 4);
    QCOMPARE(_dialogs->messages, QStringList());
}

void tst_winMainRun::todayWithUnknownBrackets()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\ntoday");
    // The window opened on today (27 February 2008): Start fetches exactly today's file.
    winMain& w = *OpenWindow("Odd\t" + server.Url(QStringLiteral("/<X><DD>.puz")).toUtf8() + "\t\tkind=any");
    RunInto(w);
    QCOMPARE(server.Requests().size(), 1);
    // The brackets go out escaped, as a URL must have them on the request line.
    QVERIFY2(server.Requests().first().startsWith("GET /%3CX%3E27.puz HTTP/1.1\r\n"),
             server.Requests().first().constData());
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("<X>27.puz ... OK\n"));
    QCOMPARE(_downloads.Child(QStringLiteral("<X>27.puz")).ReadAll(), QByteArray("today"));
}

void tst_winMainRun::closingMidRunSavesAndLeavesNothingHalfDone()
{
    ScriptedHttpServer server;
    server.AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial"}, false, 2});
    winMain& w = OpenDaily(server.Url(QString()));
    // A proxy field set before the close, looked for afterwards in the saved preferences.
    w.proxy.username = QStringLiteral("kept");
    _dialogs->SetNextFolder(_downloads);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QTRY_COMPARE(LeftoverPartFiles().size(), 1);
    // Closing succeeds mid-run; the part file is removed and the day's file is never created.
    QVERIFY(w.close());
    QCOMPARE(LeftoverPartFiles(), QStringList());
    QVERIFY(!_downloads.Child(QStringLiteral("cs080227.puz")).Exists());
    QVERIFY(_folders->Prefs().Child(QStringLiteral("TessalyPrefs.plist")).ReadAll().contains("<string>kept</string>"));
}

void tst_winMainRun::windowAndRunnerAtOnce_data()
{
    QTest::addColumn<bool>("windowFirst");
    QTest::newRow("the window first") << true;
    QTest::newRow("the runner first") << false;
}

void tst_winMainRun::windowAndRunnerAtOnce()
{
    // A slow server: each day takes a few seconds. The window fetches two days; the runner, as the
    // README's crontab line runs it (every source, each in a folder of its own), fetches the first
    // of them unless it is there.
    QFETCH(bool, windowFirst);
    // The runner puts each source in a folder named after it under the -d folder, so the window is
    // given that same Daily subfolder to share the day's file with it.
    const FolderItem everySource = _folders->Work().Child(QStringLiteral("every source"));
    _downloads = everySource.Child(QStringLiteral("Daily"));
    QDir().mkpath(_downloads.Path());
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2024, 1, 1), Date(2024, 1, 2), 200000);
    NginxServer server(_www, 50000);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    winMain& w = OpenDaily(server.Url(QString()));
    SetDates(w, QStringLiteral("1/1/2024"), QStringLiteral("1/2/2024"));
    const FolderItem sources = _folders->Work().Child(QStringLiteral("runner-sources.txt"));
    TestFolders::WriteFile(sources, "Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    QProcess runner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The runner's configuration and home point into the test's folders, so it reads and writes
    // preferences only there.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _folders->Prefs().Path());
    environment.insert(QStringLiteral("HOME"), _folders->Work().Path());
    runner.setProcessEnvironment(environment);
    const QStringList arguments{QStringLiteral("--all"), QStringLiteral("--missing"), QStringLiteral("-q"),
                                QStringLiteral("-d"),    everySource.Path(),          QStringLiteral("--sources"),
                                sources.Path(),          QStringLiteral("2024-01-01")};
    // Whoever comes first is in the middle of the first day when the other starts.
    if (windowFirst) {
        _dialogs->SetNextFolder(_downloads);
        QTest::mouseClick(w.PushButton1, Qt::LeftButton);
        // Waits until the first party has a day in flight before starting the other, up to twenty
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(DailyFiles::DayInFlight(_downloads.Path()), 20000);
        runner.start(QStringLiteral(TESSALY_FETCH), arguments);
    } else {
        runner.start(QStringLiteral(TESSALY_FETCH), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(DailyFiles::DayInFlight(_downloads.Path()), 20000);
        _dialogs->SetNextFolder(_downloads);
        QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    }
    // Both parties must finish before their logs are compared.
    QTRY_COMPARE_WITH_TIMEOUT(runner.state(), QProcess::NotRunning, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.InProgressForTesting(), 60000);

    // Whichever party starts second finds the first day held by the other and skips it; the window
    // still fetches the second day either way.
    const QString busy = QStringLiteral("cs240101.puz ... Skipped (being fetched by another run)\n");
    QCOMPARE(w.EditField7->toPlainText(), windowFirst ? QStringLiteral("cs240101.puz ... OK\ncs240102.puz ... OK\n")
                                                      : busy + "cs240102.puz ... OK\n");
    QCOMPARE(QString::fromUtf8(runner.readAllStandardOutput()),
             QStringLiteral("Daily\t") + (windowFirst ? busy : QStringLiteral("cs240101.puz ... OK\n")));
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(runner.exitCode(), 0);
    // Every served file is whole whichever party fetched it.
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QVERIFY(_downloads.Child(it.key()).ReadAll() == it.value());
    }
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_winMainRun::rememberedFolderIsOfferedFirst()
{
    DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 27));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    winMain* w = &OpenDaily(server.Url(QString()));
    // The first run in a fresh window remembers the chosen folder for the Daily source.
    RunInto(*w);
    QCOMPARE(w->EditField7->toPlainText(), QStringLiteral("cs080227.puz ... OK\n"));

    // The next start of the program offers the folder of the source's last run, and keeps
    // offering it after a cancelled chooser.
    _window.reset();
    w = &OpenDaily(server.Url(QString()));
    // Neither of these runs scripts an answer, so both choosers are cancelled, and the remembered
    // folder is offered both times.
    for (int i = 0; i < 2; ++i) {
        Run(*w);
        QCOMPARE(_dialogs->folderRequests.last().initialFolder, _downloads);
    }
    // One request from the first run and one from each of the two cancelled runs.
    QCOMPARE(_dialogs->folderRequests.size(), 3);
    // The folder is the source's, not the program's: another source has none yet.
    _window.reset();
    w = OpenWindow("Other\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    Run(*w);
    QVERIFY(!_dialogs->folderRequests.last().initialFolder.IsValid());
}

void tst_winMainRun::historyThatCannotBeKeptIsLoggedOncePerRun()
{
    // Four kilobytes of '#' put where the history lives, which the window cannot keep as history.
    const QByteArray corrupt(4096, '#');
    TestFolders::WriteFile(FolderItem(History::DefaultPath()), corrupt);
    DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    winMain& w = OpenDaily(server.Url(QString()));
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008"));
    // Two rounds in the same window: the notice comes once in each run, not once per window.
    for (int round = 0; round < 2; ++round) {
        RunInto(w);
        // Said between whole lines, never inside one; the days all fetched.
        QTRY_VERIFY(w.EditField7->toPlainText().contains(QStringLiteral("History is not kept")));
        // The notice names the history path after its prefix, then a colon and the reason.
        QStringList lines = w.EditField7->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList notices = lines.filter(QStringLiteral("History is not kept"));
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().startsWith(QStringLiteral("History is not kept: ") + History::DefaultPath() + ": "),
                 qPrintable(notices.first()));
        // With the notice removed, exactly the three day lines are left in order.
        lines.removeAll(notices.first());
        QCOMPARE(lines, QStringList({"cs080227.puz ... OK", "cs080228.puz ... OK", "cs080229.puz ... OK"}));
    }
    // The history file the window could not use is left byte for byte as it was.
    QCOMPARE(FolderItem(History::DefaultPath()).ReadAll(), corrupt);
}

void tst_winMainRun::progressShowsTheDayAndItsBytes()
{
    // Half of an announced body, then the server holds the connection.
    ScriptedHttpServer server;
    // The header announces 2048 bytes but only 1024 are sent, which is the 50% the progress line
    // must show.
    server.AddReply({{"HTTP/1.0 200 OK\r\nContent-Length: 2048\r\n\r\n" + QByteArray(1024, 'x')}, false, 2});
    winMain& w = OpenDaily(server.Url(QString()));
    // 27 February to 5 March 2008 is eight days, counting the leap day, hence "Day 1 of 8".
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("3/5/2008"));
    // The progress line is empty before any run.
    QCOMPARE(w.labProgress->text(), QString());
    _dialogs->SetNextFolder(_downloads);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QTRY_COMPARE(w.labProgress->text(), QStringLiteral("Day 1 of 8: cs080227.puz, 1.0 KiB of 2.0 KiB (50%)"));
    // The log keeps its place: the progress is below the layout, not in it.
    QCOMPARE(w.WindowRectForTesting(w.EditField7), QRect(31, 249, 223, 160));
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    // Cancelled, the day counts as failed.
    QTRY_COMPARE(w.labProgress->Summary(), QStringLiteral("1 day: 0 OK, 0 skipped, 1 failed, 0 rejected, into ") +
                                               ShortFolder(_downloads.Path(), QDir::homePath()));
}

void tst_winMainRun::runEndsWithItsSummaryAndItsFolderOpens()
{
    DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    // Removing the middle day's file makes the server answer 404 for it, giving 2 OK and 1 failed
    // out of 3.
    QFile::remove(_www + QStringLiteral("/puz/cs080228.puz"));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    winMain& w = OpenDaily(server.Url(QString()));
    // Shown, so that the line below the log has its width.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Before any run: no folder to open yet, and the window says so.
    w.menuBar1->Item(QStringLiteral("FileOpenFolder"))->trigger();
    QCOMPARE(_dialogs->openedUrls, QStringList());
    QCOMPARE(_dialogs->messages.size(), 1);

    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008"));
    RunInto(w);
    const QString summary = QStringLiteral("3 days: 2 OK, 0 skipped, 1 failed, 0 rejected, into ") +
                            ShortFolder(_downloads.Path(), QDir::homePath());
    QCOMPARE(w.labProgress->Summary(), summary);
    // The tooltip always holds the whole summary, even when the label has to shorten it.
    QCOMPARE(w.labProgress->toolTip(), summary);
    // Too narrow for the whole line: the counts stay whole, the folder keeps its end; wide enough,
    // the whole line.
    const QString counts = QStringLiteral("3 days: 2 OK, 0 skipped, 1 failed, 0 rejected");
    QVERIFY2(w.labProgress->text() == counts || w.labProgress->text().startsWith(counts + QStringLiteral(", into ")),
             qPrintable(w.labProgress->text()));
    // At 1200 pixels wide the label fits the whole summary.
    w.SetBounds(w.Left(), w.Top(), 1200, w.Height());
    QTRY_COMPARE(w.labProgress->text(), summary);
    // The summary is the window's only: the log keeps the days' lines alone.
    QCOMPARE(w.EditField7->toPlainText(),
             QStringLiteral("cs080227.puz ... OK\ncs080228.puz ... 404:Not Found\ncs080229.puz ... OK\n"));

    w.menuBar1->Item(QStringLiteral("FileOpenFolder"))->trigger();
    // The folder is opened as a file URL of the last run's folder.
    QCOMPARE(_dialogs->openedUrls, QStringList{QUrl::fromLocalFile(_downloads.Path()).toString()});

    // The next run starts with an empty line, then sums itself up anew.
    SetDates(w, QStringLiteral("2/29/2008"), QStringLiteral("2/29/2008"));
    _dialogs->SetNextFolder(_downloads);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    // As soon as the next run starts the old summary is gone from the label and Summary() is empty
    // until the run ends.
    QVERIFY(w.labProgress->text() != summary);
    QCOMPARE(w.labProgress->Summary(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!w.InProgressForTesting(), 60000);
    // The new summary counts only this run's single day.
    QCOMPARE(w.labProgress->text(), QStringLiteral("1 day: 1 OK, 0 skipped, 0 failed, 0 rejected, into ") +
                                        ShortFolder(_downloads.Path(), QDir::homePath()));
}

QTEST_MAIN(tst_winMainRun)
#include "tst_winMainRun.moc"
