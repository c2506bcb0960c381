/*
 * Drives the main window end to end. Each test writes a sources.txt into a fresh application
 * folder and serves files from a local HTTP server: either PythonHttpServer over the www folder,
 * or an in-process RecordingServer whose replies the test writes. It then fills the date fields,
 * presses Start with the folder dialog scripted to answer the downloads folder, and checks the log
 * text, the files left in that folder and the dialogs raised. init pins the clock to 27 February
 * 2008 09:00 and creates the www/puz and downloads folders; cleanup destroys the window, the
 * dialogs and the folders in that order and restores the clock. ServeDays writes random bodies and
 * returns them so that downloaded bytes can be compared exactly. Fields, proxy settings and
 * scripted answers must be set before Run or RunInto, which block until the window is no longer in
 * progress.
 */
#include "app/winMain.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "support/LocalServers.h"
#include "support/TestFolders.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Answers every connection with whatever the test's reply function makes of the request, and
// records the requests. Replies may hold back their end to keep a transfer in flight.
class RecordingServer : public QObject
{
public:
    using Reply = std::function<QByteArray(const QByteArray& request)>;
    // With closeAfterReply true, each connection is closed right after its reply. For an HTTP/1.0
    // answer without Content-Length, that close is what ends the body.
    explicit RecordingServer(Reply reply, bool closeAfterReply = true)
        : _reply(std::move(reply)), _close(closeAfterReply)
    {
        // Port 0 lets the system pick a free port, which Port() then reads back for building URLs.
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so every pending
            // one is taken in a loop.
            while (QTcpSocket* peer = _server.nextPendingConnection()) {
                peers.append(peer);
                QObject::connect(peer, &QTcpSocket::readyRead, this, [this, peer] {
                    _pending[peer] += peer->readAll();
                    // Only the request head is awaited: once the blank line ending it has arrived,
                    // everything gathered so far is recorded as the request and answered.
                    if (_pending[peer].contains("\r\n\r\n")) {
                        requests.append(_pending[peer]);
                        peer->write(_reply(_pending[peer]));
                        // With closeAfterReply false the connection stays open after the reply.
                        // The client then keeps waiting for more body, which cancelDuringTransfer
                        // and closingMidRunSavesAndLeavesNothingHalfDone need in order to catch a
                        // transfer in flight.
                        if (_close) {
                            peer->disconnectFromHost();
                        }
                    }
                });
            }
        });
    }
    int Port() const { return _server.serverPort(); }
    // Every answered request, in arrival order, as the raw bytes received up to the end of its
    // head.
    QList<QByteArray> requests;
    // Every accepted connection, kept so that a test can write to or close them later, after the
    // reply.
    QList<QTcpSocket*> peers;

private:
    QTcpServer _server;
    Reply _reply;
    bool _close;
    // Bytes received so far on each connection, gathered across readyRead signals until the head
    // is complete.
    QHash<QTcpSocket*, QByteArray> _pending;
};

QByteArray HeaderOf(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ':')) {
            return line.mid(name.size() + 1).trimmed();
        }
    }
    return {};
}

// Builds the file name a day should produce under the cs<YY><MM><DD>.puz template, with each part
// zero-padded to two digits. For example, 29 February 2008 gives cs080229.puz, and 5 January 2008
// gives cs080105.puz.
QString Name(const Date& d)
{
    return QStringLiteral("cs%1%2%3.puz")
        .arg(d.Year() % 100, 2, 10, QLatin1Char('0'))
        .arg(d.Month(), 2, 10, QLatin1Char('0'))
        .arg(d.Day(), 2, 10, QLatin1Char('0'));
}

} // namespace

// Qt Test calls init before and cleanup after every test function and data row, so each one starts
// with new folders, dialogs and a new window.
class tst_DownloadRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fetchesEveryDay_data();
    void fetchesEveryDay();
    void missingDayAndErrorPageKeepOldFiles();
    void inputErrors_data();
    void inputErrors();
    void folderCancelledForgetsFolder();
    void subFolderNamedLikeTheFile();
    void truncatedDayIsNotOk();
    void cancelDuringTransfer();
    void refererAndProxyHeadersPerDay();
    void throughProxy_data();
    void throughProxy();
    void proxySwitchedOffMidRun();
    void folderDisappearsMidRun();
    void todayWithUnknownBrackets();
    void closingMidRunSavesAndLeavesNothingHalfDone();

private:
    // A window over a fresh application folder whose sources.txt holds `sourceLines`.
    winMain* OpenWindow(const QByteArray& sourceLines);
    // Splits M/D/YYYY text on slashes into the three first-date and three last-date fields.
    // Missing parts become empty strings, so malformed text reaches the window as it stands.
    static void SetDates(winMain& w, const QString& first, const QString& last);
    // A window whose one source fetches /puz/csYYMMDD.puz from `server`.
    winMain& OpenDaily(const PythonHttpServer& server);
    // Presses Start and waits for the run to end.
    static void Run(winMain& w);
    // The same, with the downloads folder chosen in the folder dialog.
    void RunInto(winMain& w);
    // Serves a file for every day from `first` to `last` with random content; returns name -> bytes.
    QHash<QString, QByteArray> ServeDays(const Date& first, const Date& last);
    // Lists the *.part files in the downloads folder, hidden ones included. Any that remain after
    // a run are half-written downloads that were left behind.
    QStringList LeftoverPartFiles() const;

    // Owns the work, application and preferences folders for one test. Reset in cleanup, after the
    // window.
    std::unique_ptr<TestFolders> _folders;
    std::unique_ptr<ScriptedDialogs> _dialogs;
    // Replaced by each OpenWindow, which destroys the earlier window.
    std::unique_ptr<winMain> _window;
    // Root directory served by PythonHttpServer; day files go in its puz subfolder to match the
    // /puz/ path that OpenDaily uses.
    QString _www;
    // The folder that the scripted dialog hands to each run, and the place where downloads are
    // checked.
    FolderItem _downloads;
};

void tst_DownloadRun::init()
{
    // With now fixed, a window opens with 27 February 2008 in its date fields.
    // todayWithUnknownBrackets and closingMidRunSavesAndLeavesNothingHalfDone rely on this because
    // they never set dates.
    Clock::SetNowForTesting(QDateTime(QDate(2008, 2, 27), QTime(9, 0)));
    _folders = std::make_unique<TestFolders>();
    _dialogs = std::make_unique<ScriptedDialogs>();
    _www = _folders->Work().Path() + QStringLiteral("/www");
    QDir().mkpath(_www + QStringLiteral("/puz"));
    _downloads = _folders->Work().Child(QStringLiteral("downloads"));
    QDir().mkpath(_downloads.Path());
}

void tst_DownloadRun::cleanup()
{
    // Teardown goes in reverse order of creation: the window first, then the scripted dialogs and
    // the folders, and the clock is restored last.
    _window.reset();
    _dialogs.reset();
    _folders.reset();
    Clock::ResetForTesting();
}

winMain* tst_DownloadRun::OpenWindow(const QByteArray& sourceLines)
{
    // sources.txt is written before the window is built. The check on PopupMenu1 straight after
    // OpenDaily shows that the sources are already loaded by the time construction returns.
    TestFolders::WriteFile(_folders->App().Child(QStringLiteral("sources.txt")), sourceLines);
    _window = std::make_unique<winMain>();
    return _window.get();
}

winMain& tst_DownloadRun::OpenDaily(const PythonHttpServer& server)
{
    // A source line is a name, a TAB and a URL template. The <YY>, <MM> and <DD> placeholders are
    // filled per day, so the run requests /puz/cs080227.puz for 27 February 2008.
    return *OpenWindow("Daily\t" + server.Url(QStringLiteral("/puz/cs<YY><MM><DD>.puz")).toUtf8() + "\n");
}

void tst_DownloadRun::RunInto(winMain& w)
{
    // Without a scripted answer the chooser counts as cancelled and the run never starts, as
    // folderCancelledForgetsFolder shows.
    _dialogs->SetNextFolder(_downloads);
    Run(w);
}

void tst_DownloadRun::SetDates(winMain& w, const QString& first, const QString& last)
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

void tst_DownloadRun::Run(winMain& w)
{
    // The click starts the run; QTRY keeps the event loop turning while it polls, so the downloads
    // progress during the wait. Runs that stop before downloading (input errors, a cancelled
    // chooser) finish at once, and the 60-second limit only matters if a run hangs.
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.InProgressForTesting(), 60000);
}

QHash<QString, QByteArray> tst_DownloadRun::ServeDays(const Date& first, const Date& last)
{
    QHash<QString, QByteArray> served;
    // Serves every day from first to last inclusive, under the name Name gives for that day.
    for (Date d = first; d <= last; d.SetDay(d.Day() + 1)) {
        // Body size is 1000 to 5999 bytes, since bounded(5000) yields 0 to 4999; each byte is
        // drawn at random so that no two days' files match.
        QByteArray body(1000 + QRandomGenerator::global()->bounded(5000), Qt::Uninitialized);
        for (char& c : body) {
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        body.prepend("PUZ\r\n"); // never names the file in its first line
        TestFolders::WriteFile(FolderItem(_www + QStringLiteral("/puz/") + Name(d)), body);
        served.insert(Name(d), body);
    }
    return served;
}

QStringList tst_DownloadRun::LeftoverPartFiles() const
{
    // QDir::Hidden makes dot-prefixed part files count too.
    return QDir(_downloads.Path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

void tst_DownloadRun::fetchesEveryDay_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Each day is written as M/D/YYYY and parsed in the test, and the first and last entries also
    // bound what ServeDays puts on the server.
    QTest::addColumn<QStringList>("days"); // M/D/YYYY of every day fetched

    // 2008 is a leap year, so 29 February is fetched; the 2007 row below goes straight from 28
    // February to 1 March.
    QTest::newRow("across a month end and a leap day")
        << "2/27/2008"
        << "3/2/2008" << QStringList{"2/27/2008", "2/28/2008", "2/29/2008", "3/1/2008", "3/2/2008"};
    QTest::newRow("common year february") << "2/28/2007"
                                          << "3/1/2007" << QStringList{"2/28/2007", "3/1/2007"};
    QTest::newRow("year end") << "12/30/2007"
                              << "1/2/2008" << QStringList{"12/30/2007", "12/31/2007", "1/1/2008", "1/2/2008"};
    QStringList month;
    for (int day = 15; day <= 31; ++day) {
        month << QStringLiteral("1/%1/2008").arg(day);
    }
    for (int day = 1; day <= 14; ++day) {
        month << QStringLiteral("2/%1/2008").arg(day);
    }
    // A leading zero in the month is accepted. The expected list holds 31 days: 17 in January (15
    // to 31) and 14 in February (1 to 14).
    QTest::newRow("a month") << "01/15/2008"
                             << "2/14/2008" << month;
    QTest::newRow("equal dates") << "4/9/2007"
                                 << "4/9/2007" << QStringList{"4/9/2007"};
    // When first comes after last, only the first day is fetched. The run neither walks backwards
    // nor does nothing.
    QTest::newRow("first after last") << "4/9/2007"
                                      << "4/1/2007" << QStringList{"4/9/2007"};
}

void tst_DownloadRun::fetchesEveryDay()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, days);
    QList<Date> dates;
    for (const QString& text : days) {
        Date d;
        // The expected days go through ParseDate, so a row whose text fails to parse fails the
        // test instead of quietly shortening the list.
        QVERIFY(ParseDate(text, d));
        dates << d;
    }
    // Serving spans the first to the last expected day, so in the first-after-last row only 9
    // April exists on the server.
    const QHash<QString, QByteArray> served = ServeDays(dates.first(), dates.last());
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));

    winMain& w = OpenDaily(server);
    QCOMPARE(w.PopupMenu1->currentText(), QStringLiteral("Daily"));
    SetDates(w, first, last);
    RunInto(w);

    QString expectedLog;
    for (const Date& d : dates) {
        expectedLog += Name(d) + QStringLiteral(" ... OK\n");
        // Every saved file must equal the served bytes exactly, random binary content included.
        QCOMPARE(_downloads.Child(Name(d)).ReadAll(), served.value(Name(d)));
    }
    QCOMPARE(w.EditField7->toPlainText(), expectedLog);
    // Only the fetched files exist, with hidden files counted: no part files and no extras.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::Files | QDir::Hidden).size(), dates.size());
    QCOMPARE(_dialogs->messages, QStringList());
    // The first run asks for a folder exactly once, with a Select button and no starting folder.
    QCOMPARE(_dialogs->folderRequests.size(), 1);
    QCOMPARE(_dialogs->folderRequests.first().actionCaption, QStringLiteral("Select"));
    QVERIFY(!_dialogs->folderRequests.first().initialFolder.IsValid());
    // After the run the button reads Start again and the date fields are enabled.
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    QVERIFY(w.EditField1->isEnabled());

    // The next run's chooser opens in the folder of this one.
    RunInto(w);
    QCOMPARE(_dialogs->folderRequests.size(), 2);
    // The second chooser starts in the folder chosen by the first run.
    QCOMPARE(_dialogs->folderRequests.last().initialFolder, _downloads);
}

void tst_DownloadRun::missingDayAndErrorPageKeepOldFiles()
{
    const Date first(2008, 2, 27);
    const Date last(2008, 2, 29);
    // The days are served first; the two changes below then alter the 28th and the 29th.
    QHash<QString, QByteArray> served = ServeDays(first, last);
    // The 28th is missing on the server; the 29th is an error page that names the file.
    QFile::remove(_www + QStringLiteral("/puz/cs080228.puz"));
    TestFolders::WriteFile(FolderItem(_www + QStringLiteral("/puz/cs080229.puz")),
                           "<html><title>cs080229.puz was not found</title>\nSorry</html>");
    // Files from an earlier run of the same days are kept.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080228.puz")), "earlier 28");
    // Each day gets an earlier file with distinct text, so the test can tell which days were
    // overwritten and which were not.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080229.puz")), "earlier 29");
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier 27");
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));

    winMain& w = OpenDaily(server);
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008"));
    RunInto(w);

    // A missing file is logged as its HTTP status and reason. A page whose first line names the
    // requested file is logged as File not found, even though the server delivered it.
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... OK\n"
                                                         "cs080228.puz ... 404:Not Found\n"
                                                         "cs080229.puz ... File not found\n"));
    // The good day replaces its earlier file, while both failed days keep theirs untouched.
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), served.value(QStringLiteral("cs080227.puz")));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080228.puz")).ReadAll(), QByteArray("earlier 28"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080229.puz")).ReadAll(), QByteArray("earlier 29"));
    // Failed days leave no part file behind.
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::inputErrors_data()
{
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("message");

    // The URL in this source is never fetched: every row stops before any request is made.
    const QByteArray good = "Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz";
    QTest::newRow("no sources") << QByteArray() << "4/9/2007"
                                << "4/9/2007"
                                << "No source selected";
    // Lines without a TAB do not count as sources, so this file gives the same result as no file
    // at all.
    QTest::newRow("only lines without TAB") << QByteArray("just a name\n\n") << "4/9/2007"
                                            << "4/9/2007"
                                            << "No source selected";
    QTest::newRow("letters in first") << good << "4/x/2007"
                                      << "4/9/2007"
                                      << "Invalid Frist Date";
    QTest::newRow("blank first day") << good << "4/ /2007"
                                     << "4/9/2007"
                                     << "Invalid Frist Date";
    // 29 February is rejected in 2007 because it is not a leap year.
    QTest::newRow("leap day of a common year") << good << "2/29/2007"
                                               << "4/9/2007"
                                               << "Invalid Frist Date";
    QTest::newRow("month 13") << good << "13/1/2007"
                              << "4/9/2007"
                              << "Invalid Frist Date";
    // One-digit and five-digit years are both rejected.
    QTest::newRow("one-digit year") << good << "4/9/7"
                                    << "4/9/2007"
                                    << "Invalid Frist Date";
    QTest::newRow("five-digit year") << good << "4/9/20070"
                                     << "4/9/2007"
                                     << "Invalid Frist Date";
    QTest::newRow("bad last") << good << "4/9/2007"
                              << "4/31/2007"
                              << "Invalid Last Date";
    // When both dates are bad, only the first date's message appears.
    QTest::newRow("both bad") << good << "x/9/2007"
                              << "4/y/2007"
                              << "Invalid Frist Date";
    // A template ending in a slash, a last segment of "..", and a TAB with nothing after it all
    // leave no usable file name.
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

void tst_DownloadRun::inputErrors()
{
    QFETCH(QByteArray, sources);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, message);
    winMain& w = *OpenWindow(sources);
    // A line logged beforehand shows whether the run cleared the log.
    w.LogEvent(QStringLiteral("from before\n"));
    SetDates(w, first, last);
    RunInto(w);
    // Each row raises exactly one message, with the row's text.
    QCOMPARE(_dialogs->messages, QStringList{message});
    // Only a run that started clears the log; the no-source check comes before that.
    QCOMPARE(w.EditField7->toPlainText(),
             message == QLatin1String("No source selected") ? QStringLiteral("from before\n") : QString());
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    // The window is usable again afterwards: Start is back and the source menu is enabled.
    QVERIFY(w.PopupMenu1->isEnabled());
    // Nothing at all is created in the downloads folder, not even a part file.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void tst_DownloadRun::folderCancelledForgetsFolder()
{
    winMain& w = *OpenWindow("Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz");
    // First run: cancelled chooser (no answer scripted means Cancel).
    Run(w);
    // A cancelled chooser logs nothing and raises no message.
    QCOMPARE(w.EditField7->toPlainText(), QString());
    QCOMPARE(_dialogs->folderRequests.size(), 1);
    QCOMPARE(_dialogs->messages, QStringList());
    // The second chooser is answered with an invalid folder. Its request must still carry no
    // starting folder, because the cancel left no folder remembered.
    _dialogs->SetNextFolder(FolderItem());
    Run(w);
    QCOMPARE(_dialogs->folderRequests.size(), 2);
    QVERIFY(!_dialogs->folderRequests.last().initialFolder.IsValid());
}

void tst_DownloadRun::subFolderNamedLikeTheFile()
{
    ServeDays(Date(2008, 2, 27), Date(2008, 2, 28));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // A folder occupies the name the first day would be saved under.
    QVERIFY(QDir().mkpath(_downloads.Child(QStringLiteral("cs080227.puz")).Path()));
    winMain& w = OpenDaily(server);
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/28/2008"));
    RunInto(w);
    // Saving onto the folder fails as "Error 1", and the run stops there: the 28th is never logged
    // or saved, even though the server has it.
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... Error 1\n"));
    QVERIFY(_downloads.Child(QStringLiteral("cs080227.puz")).IsFolder());
    QVERIFY(!_downloads.Child(QStringLiteral("cs080228.puz")).Exists());
    // The failed save leaves no part file behind.
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::truncatedDayIsNotOk()
{
    // Content-Length for the 27th announces 100 bytes but only 10 follow before the close. The
    // 28th's 4 bytes match its announced length.
    RecordingServer server([](const QByteArray& request) -> QByteArray {
        if (request.contains("080227")) {
            return "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";
        }
        return "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nfull";
    });
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");
    winMain& w =
        *OpenWindow(QStringLiteral("Daily\thttp://127.0.0.1:%1/cs<YY><MM><DD>.puz").arg(server.Port()).toUtf8());
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/28/2008"));
    RunInto(w);
    // Short data is logged as received versus announced bytes, and the next day still runs
    // normally.
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... Incomplete (10 of 100 bytes)\n"
                                                         "cs080228.puz ... OK\n"));
    // The incomplete day keeps the earlier file rather than being saved over it.
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080228.puz")).ReadAll(), QByteArray("full"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::cancelDuringTransfer()
{
    // The server sends the head and a little of the body, then keeps the connection open.
    RecordingServer server([](const QByteArray&) { return QByteArray("HTTP/1.0 200 OK\r\n\r\npartial"); }, false);
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");
    winMain& w =
        *OpenWindow(QStringLiteral("Daily\thttp://127.0.0.1:%1/cs<YY><MM><DD>.puz").arg(server.Port()).toUtf8());
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("3/5/2008"));
    _dialogs->SetNextFolder(_downloads);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    // While a run is in progress, Start reads Cancel and the date fields are disabled; this is
    // true right after the click.
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Cancel"));
    QVERIFY(!w.EditField1->isEnabled());
    // One request and one part file together mean the transfer is in flight.
    QTRY_COMPARE(server.requests.size(), 1);
    QTRY_COMPARE(LeftoverPartFiles().size(), 1);
    QTest::qWait(100); // let the body bytes arrive

    // The second click cancels the run. Everything below is checked straight away with no waiting,
    // so the cancel takes effect inside the click.
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    QVERIFY(!w.InProgressForTesting());
    QVERIFY(w.EditField1->isEnabled());
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... Cancelled\n"));
    // The part file is removed and the earlier file is kept.
    QCOMPARE(LeftoverPartFiles(), QStringList());
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));
    // The server finishing the abandoned reply changes nothing, and no later day is asked for.
    for (QTcpSocket* peer : std::as_const(server.peers)) {
        peer->write("rest of the body");
        peer->disconnectFromHost();
    }
    // The wait gives the late bytes and the close time to arrive.
    QTest::qWait(300);
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... Cancelled\n"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::refererAndProxyHeadersPerDay()
{
    // The server doubles as the proxy, and every connection is closed after its reply.
    RecordingServer server([](const QByteArray&) { return QByteArray("HTTP/1.0 200 OK\r\n\r\nbody"); });
    const QByteArray url = QStringLiteral("http://127.0.0.1:%1/cs<YY><MM><DD>.puz").arg(server.Port()).toUtf8();
    // The first source has a third field giving the Referer, plus a fourth field that changes
    // nothing the test checks. The second source has the URL alone.
    winMain& w = *OpenWindow("With referer\t" + url +
                             "\thttp://example.test/page\tfourth field\n"
                             "Without referer\t" +
                             url + "\n");

    // The "proxy" is the same recording server: it sees the full URL on the request line.
    w.Proxy = true;
    w.Proxy_IP = QStringLiteral("127.0.0.1");
    w.Proxy_Port = server.Port();
    w.ProxyAuth = true;
    w.ProxyUsername = QStringLiteral("user");
    // An empty password still yields credentials of the form "user:" before encoding.
    w.ProxyPassword = QString();
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/27/2008"));
    RunInto(w);
    QCOMPARE(server.requests.size(), 1);
    const QByteArray viaProxy = server.requests.at(0);
    QVERIFY2(
        viaProxy.startsWith("GET http://127.0.0.1:" + QByteArray::number(server.Port()) + "/cs080227.puz HTTP/1.0\r\n"),
        viaProxy.constData());
    // Proxy-Authorization is Basic followed by the base64 of username, colon and password.
    QCOMPARE(HeaderOf(viaProxy, "Proxy-Authorization"), QByteArray("Basic ") + QByteArray("user:").toBase64());
    QCOMPARE(HeaderOf(viaProxy, "Referer"), QByteArray("http://example.test/page"));

    // Next run: the other source, proxy off. Neither header may linger from the run before.
    w.PopupMenu1->setCurrentIndex(1);
    w.Proxy = false;
    RunInto(w);
    QCOMPARE(server.requests.size(), 2);
    const QByteArray direct = server.requests.at(1);
    // Going direct, the request line carries only the path.
    QVERIFY2(direct.startsWith("GET /cs080227.puz HTTP/1.0\r\n"), direct.constData());
    QVERIFY(!direct.toLower().contains("proxy-authorization"));
    QVERIFY(!direct.toLower().contains("referer"));
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... OK\n"));

    // Long credentials stay on one line.
    w.Proxy = true;
    // 100 + 1 + 100 = 201 bytes of credentials encode to 268 base64 characters. The header must
    // still hold them in one value with no line break.
    w.ProxyUsername = QString(100, QLatin1Char('u'));
    w.ProxyPassword = QString(100, QLatin1Char('p'));
    RunInto(w);
    QCOMPARE(HeaderOf(server.requests.at(2), "Proxy-Authorization"),
             QByteArray("Basic ") + (QByteArray(100, 'u') + ':' + QByteArray(100, 'p')).toBase64());
}

void tst_DownloadRun::throughProxy_data()
{
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("result");
    // Each row gives the proxy setup and the result logged for every one of the three days.
    QTest::newRow("right credentials") << true << "s3cret"
                                       << "OK";
    QTest::newRow("no credentials") << false << ""
                                    << "407:Proxy Authentication Required";
    QTest::newRow("wrong credentials") << true << "wrong"
                                       << "401:Unauthorized";
}

void tst_DownloadRun::throughProxy()
{
    QFETCH(bool, auth);
    QFETCH(QString, password);
    QFETCH(QString, result);
    const QHash<QString, QByteArray> served = ServeDays(Date(2008, 2, 28), Date(2008, 3, 1));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // The proxy is constructed with the username reader and the password s3cret, the pair the
    // right-credentials row sends.
    Tinyproxy proxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(proxy.IsRunning(), qPrintable(proxy.Error()));

    winMain& w = OpenDaily(server);
    w.Proxy = true;
    w.Proxy_IP = QStringLiteral("127.0.0.1");
    w.Proxy_Port = proxy.Port();
    w.ProxyAuth = auth;
    w.ProxyUsername = QStringLiteral("reader");
    w.ProxyPassword = password;
    SetDates(w, QStringLiteral("2/28/2008"), QStringLiteral("3/1/2008"));
    RunInto(w);

    const QStringList names{"cs080228.puz", "cs080229.puz", "cs080301.puz"};
    QString expected;
    for (const QString& name : names) {
        expected += name + QStringLiteral(" ... ") + result + QLatin1Char('\n');
        // On success each file matches the served bytes; on any failure no file is created for
        // that day.
        if (result == QLatin1String("OK")) {
            QCOMPARE(_downloads.Child(name).ReadAll(), served.value(name));
        } else {
            QVERIFY(!_downloads.Child(name).Exists());
        }
    }
    QCOMPARE(w.EditField7->toPlainText(), expected);
    // No part file remains, whichever way the days ended.
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::proxySwitchedOffMidRun()
{
    const QHash<QString, QByteArray> served = ServeDays(Date(2008, 2, 28), Date(2008, 3, 1));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    Tinyproxy proxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(proxy.IsRunning(), qPrintable(proxy.Error()));

    winMain& w = OpenDaily(server);
    w.Proxy = true;
    w.Proxy_IP = QStringLiteral("127.0.0.1");
    w.Proxy_Port = proxy.Port();
    w.ProxyAuth = false;
    // As soon as the first day's line is complete, the user switches the proxy off.
    connect(w.EditField7, &QPlainTextEdit::textChanged, &w, [&w] {
        if (w.EditField7->toPlainText().contains(QLatin1Char('\n'))) {
            w.Proxy = false;
        }
    });
    SetDates(w, QStringLiteral("2/28/2008"), QStringLiteral("3/1/2008"));
    RunInto(w);
    // The first day fails at the proxy with no credentials; the two later days succeed through the
    // direct route.
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080228.puz ... 407:Proxy Authentication Required\n"
                                                         "cs080229.puz ... OK\n"
                                                         "cs080301.puz ... OK\n"));
    QVERIFY(!_downloads.Child(QStringLiteral("cs080228.puz")).Exists());
    QCOMPARE(_downloads.Child(QStringLiteral("cs080301.puz")).ReadAll(), served.value(QStringLiteral("cs080301.puz")));
}

void tst_DownloadRun::folderDisappearsMidRun()
{
    ServeDays(Date(2008, 2, 27), Date(2008, 2, 29));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    winMain& w = OpenDaily(server);
    const QString path = _downloads.Path();
    // Every log update removes the whole downloads folder.
    connect(w.EditField7, &QPlainTextEdit::textChanged, &w, [path] { QDir(path).removeRecursively(); });
    SetDates(w, QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008"));
    RunInto(w);
    QVERIFY(!QDir(path).exists());
    // The first day fails as "Error 1" and the run goes no further. The folder is not made again,
    // as the check on path shows.
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs080227.puz ... Error 1\n"));
}

void tst_DownloadRun::todayWithUnknownBrackets()
{
    // The same body is answered for any request.
    RecordingServer server([](const QByteArray&) { return QByteArray("HTTP/1.0 200 OK\r\n\r\ntoday"); });
    // Brackets that are no placeholder, and lower-case ones, go out as they stand.
    winMain& w = *OpenWindow(
        QStringLiteral("Odd\thttp://127.0.0.1:%1/<foo>/<yyyy>/<YYYY>/<X><DD>.puz").arg(server.Port()).toUtf8());
    // The window opened on today (27 February 2008): Start fetches exactly today's file.
    RunInto(w);
    // Exactly one request means Start fetched only the window's default date.
    QCOMPARE(server.requests.size(), 1);
    QVERIFY2(server.requests.first().startsWith("GET /<foo>/<yyyy>/2008/<X>27.puz HTTP/1.0\r\n"),
             server.requests.first().constData());
    // The saved and logged name is the URL's last segment after substitution, angle brackets
    // included.
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("<X>27.puz ... OK\n"));
    QCOMPARE(_downloads.Child(QStringLiteral("<X>27.puz")).ReadAll(), QByteArray("today"));
}

void tst_DownloadRun::closingMidRunSavesAndLeavesNothingHalfDone()
{
    RecordingServer server([](const QByteArray&) { return QByteArray("HTTP/1.0 200 OK\r\n\r\npartial"); }, false);
    winMain& w =
        *OpenWindow(QStringLiteral("Daily\thttp://127.0.0.1:%1/cs<YY><MM><DD>.puz").arg(server.Port()).toUtf8());
    // A distinctive proxy username lets the test find it in the preferences file that closing
    // writes.
    w.ProxyUsername = QStringLiteral("kept");
    _dialogs->SetNextFolder(_downloads);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    // The part file's appearance means the transfer is in flight when the window is closed.
    QTRY_COMPARE(LeftoverPartFiles().size(), 1);
    // close() returning true means closing during a run is accepted and not refused.
    QVERIFY(w.close());
    // Closing removes the part file and leaves no finished file for the interrupted day.
    QCOMPARE(LeftoverPartFiles(), QStringList());
    QVERIFY(!_downloads.Child(QStringLiteral("cs080227.puz")).Exists());
    // The preferences were saved on close, with the username stored as a string value.
    QVERIFY(_folders->Prefs().Child(QStringLiteral("TessalyPrefs.plist")).ReadAll().contains("<string>kept</string>"));
}

QTEST_MAIN(tst_DownloadRun)
#include "tst_DownloadRun.moc"
