/*
 * Tests DownloadRun, which fetches one file per day over a date range from a source line's URL
 * template into a downloads folder. It runs against local servers, scripted byte-exact replies and
 * proxies. Each test lays out the served files or replies and the folder's earlier contents, then
 * runs through RunToEnd, or through Start with its own spies where it must act mid-run. Afterwards
 * it checks the joined log, the Finished outcome and code, the bytes on disk, and that no
 * temporary part files remain. init gives every test function a fresh work tree and zero pacing,
 * and cleanup undoes both, so no test sees another's files.
 */
#include "core/base/Clock.h"
#include "core/base/ErrorCodes.h"
#include "core/download/DownloadRun.h"
#include "core/http/HTTPSocket.h"
#include "support/DailyFiles.h"
#include "support/DayRanges.h"
#include "support/LocalServers.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns a date text such as "2/27/2008" into a Date. A text that ParseDate refuses aborts the
// whole test program through qFatal, so a mistyped data row cannot quietly run with an unset Date.
Date D(const QString& text)
{
    Date d;
    if (!ParseDate(text, d)) {
        qFatal("bad date in a test: %s", qPrintable(text));
    }
    return d;
}

} // namespace

// Every private slot is a QTest test function. Each name_data slot fills the rows its namesake
// reads with QFETCH, and init and cleanup run around every row.
class tst_DownloadRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fetchesEveryDay_data();
    void fetchesEveryDay();
    void overHttps_data();
    void overHttps();
    void missingDayAndErrorPageKeepOldFiles();
    void dayOutcomes_data();
    void dayOutcomes();
    void noFileName_data();
    void noFileName();
    void subFolderNamedLikeTheFile();
    void folderDisappearsMidRun();
    void cancelDuringTransfer();
    void refererAndProxyHeadersPerDay();
    void throughProxy_data();
    void throughProxy();
    void proxyChangeAppliesFromTheNextDay();
    void skipExisting();
    void staleTemporaryFilesOfTheDayGo();
    void dayHeldByAnotherRunIsSkipped();
    void longStretchOfSkippedDaysLetsTheLoopRun();
    void longNamesAreSaved_data();
    void longNamesAreSaved();
    void unknownBracketsGoOutAsTheyStand();
    void serverHoldingTheConnectionOpen();
    void silentServerEndsTheRun();
    void largeDays_data();
    void largeDays();
    void oneConnectionForTheRun_data();
    void oneConnectionForTheRun();
    void oneConnectionThroughTheProxy_data();
    void oneConnectionThroughTheProxy();
    void serverLetsTheKeptConnectionGo_data();
    void serverLetsTheKeptConnectionGo();
    void connectionGoesWithTheRun_data();
    void connectionGoesWithTheRun();

private:
    // What RunToEnd hands back. The defaults, Cancelled and code -1, are also what a test sees
    // when the run did not raise Finished exactly once.
    struct Outcome
    {
        QString log;
        DownloadRun::Outcome how = DownloadRun::Outcome::Cancelled;
        int code = -1;
    };
    // Starts `run` and waits for it to end; the log is every text it gave, joined.
    Outcome RunToEnd(DownloadRun& run, const QString& sourceLine, const Date& first, const Date& last);
    // Source lines are tab-separated fields: a name, the URL template, a referer (as used in
    // refererAndProxyHeadersPerDay) and an options field of key=value items joined by "; ".
    QString Daily(const QString& baseUrl) const { return QStringLiteral("Daily\t") + DailyFiles::Template(baseUrl); }
    // The same for scripted replies, which give every day one body that is no puzzle file: any body
    // but an empty one will do, the same on several days.
    QString Scripted(const QString& baseUrl) const
    {
        // The empty field between the two tabs is the referer. Tests that need more options append
        // "; key=value" to this same field, as "; retries=0" does.
        return Daily(baseUrl) + QStringLiteral("\t\tkind=any; repeat=ok");
    }
    // Lists the hidden temporary files in the downloads folder. This run's days, however they end
    // and including on Cancel, must leave none, so most tests expect an empty list.
    QStringList LeftoverPartFiles() const { return DailyFiles::PartFiles(_downloads.Path()); }

    // Owns the temporary work tree; resetting it in cleanup removes everything a test wrote.
    std::unique_ptr<TestFolders> _folders;
    // Root that the file-serving servers publish. DailyFiles::Serve writes the days under its puz
    // subfolder, which is why requests read "GET /puz/cs080227.puz".
    QString _www;
    // The folder every run saves into, and where tests seed earlier copies of days.
    FolderItem _downloads;
};

void tst_DownloadRun::init()
{
    // No pause between files: the tests that are about pacing say so themselves.
    DownloadRun::SetPacingForTesting([](RunPacing& pacing) { pacing.waitMilliseconds = 0; });
    // A new TestFolders per test function, so files saved by one row never count as existing days
    // in the next.
    _folders = std::make_unique<TestFolders>();
    _www = _folders->Work().Path() + QStringLiteral("/www");
    // Made before any Serve call writes the day files into it.
    QDir().mkpath(_www + QStringLiteral("/puz"));
    _downloads = _folders->Work().Child(QStringLiteral("downloads"));
    // Created before any run so tests can seed it with earlier files; what a run does when it
    // vanishes is tested separately in folderDisappearsMidRun.
    QDir().mkpath(_downloads.Path());
}

void tst_DownloadRun::cleanup()
{
    // Replaces init's zero-wait hook with an empty one so the override does not outlast the test,
    // then drops the folders once nothing refers to them.
    DownloadRun::SetPacingForTesting({});
    _folders.reset();
}

// Collects the Log texts and, in parallel, a text rebuilt from each DayDone report. When the two
// differ, the rebuilt one is appended, so the log comparison every test makes also catches a day
// report that disagrees with its log line or names the wrong saved path.
tst_DownloadRun::Outcome tst_DownloadRun::RunToEnd(DownloadRun& run, const QString& sourceLine, const Date& first,
                                                   const Date& last)
{
    Outcome outcome;
    QMetaObject::Connection logging =
        connect(&run, &DownloadRun::Log, this, [&outcome](const QString& text) { outcome.log += text; });
    // Each finished day is reported as a value that says the same as its log line, and names the
    // saved file exactly when there is one.
    QString reported;
    QMetaObject::Connection reporting = connect(&run, &DownloadRun::DayDone, this, [&](const DayReport& report) {
        reported += report.fileName + QStringLiteral(" ... ") + LogText(report.result) + QLatin1Char('\n');
        // A saved day must name exactly the downloads child of its file name, and any other day an
        // empty savedPath. For "cs080227.puz ... OK" that is
        // _downloads.Child("cs080227.puz").Path().
        const QString saved = report.result.Saved() ? _downloads.Child(report.fileName).Path() : QString();
        if (report.savedPath != saved) {
            reported += QStringLiteral("[wrong saved path: %1]\n").arg(report.savedPath);
        }
    });
    QSignalSpy finished(&run, &DownloadRun::Finished);
    run.Start(*Source::FromLine(sourceLine), first, last, _downloads);
    // Start can raise Finished before it returns, for instance with no file name or only skipped
    // days. QSignalSpy::wait only waits for a new emission, so waiting then would always sit out
    // the full 60 seconds.
    if (finished.isEmpty()) {
        finished.wait(60000);
    }
    // Both lambdas capture this call's locals by reference. Some tests start the same DownloadRun
    // again, and without these disconnects a later run would write into dead stack variables.
    disconnect(logging);
    disconnect(reporting);
    if (reported != outcome.log) {
        outcome.log += QStringLiteral("[the day reports say:]\n") + reported;
    }
    // Zero or several Finished emissions give a warning, and how and code keep their defaults.
    if (finished.size() != 1) {
        qWarning("the run raised Finished %d times", int(finished.size()));
        return outcome;
    }
    // Finished carries the outcome first and a numeric code second, such as a TlsError or
    // HttpError value when the outcome is TransferError.
    outcome.how = finished.first().at(0).value<DownloadRun::Outcome>();
    outcome.code = finished.first().at(1).toInt();
    return outcome;
}

void tst_DownloadRun::fetchesEveryDay_data()
{
    // Each named row supplies first, last and the list of days the run must fetch between them.
    DayRanges::AddRows({"across a month end and a leap day", "common year february", "year end", "a month",
                        "equal dates", "first after last"});
}

// Checks that every day of the range is fetched in order with the served bytes, across month ends,
// year ends and leap days.
void tst_DownloadRun::fetchesEveryDay()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, days);
    QList<Date> dates;
    for (const QString& text : days) {
        dates << D(text);
    }
    // Serves a file for every day from the first to the last expected one and returns each file
    // name with its bytes, to compare with what lands on disk.
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, dates.first(), dates.last());
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));

    DownloadRun run;
    QSignalSpy started(&run, &DownloadRun::DayStarted);
    const Outcome outcome = RunToEnd(run, Daily(server.Url(QString())), D(first), D(last));

    QString expectedLog;
    for (const Date& d : dates) {
        expectedLog += DailyFiles::Name(d) + QStringLiteral(" ... OK\n");
        QCOMPARE(_downloads.Child(DailyFiles::Name(d)).ReadAll(), served.value(DailyFiles::Name(d)));
    }
    QCOMPARE(outcome.log, expectedLog);
    QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    QCOMPARE(run.DaysNotOk(), 0);
    QVERIFY(!run.IsRunning());
    // Counting hidden files too means any leftover temporary file or stray file makes the count
    // exceed the number of days.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::Files | QDir::Hidden).size(), dates.size());
    // Each day announced itself with its number of the run's count.
    QCOMPARE(started.size(), dates.size());
    // DayStarted carries the day's number and the run's total; for a five-day run the last one is
    // (5, 5).
    QCOMPARE(started.last().at(0).toLongLong(), qint64(dates.size()));
    QCOMPARE(started.last().at(1).toLongLong(), qint64(dates.size()));
}

void tst_DownloadRun::overHttps_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("result"); // of the first day; a failure ends the run there
    QTest::newRow("trusted") << "server"
                             << "OK";
    // Failure results are "Error " followed by the TlsError code, which overHttps reads back from
    // the text.
    QTest::newRow("expired") << "expired" << QStringLiteral("Error %1").arg(int(TlsError::CertificateExpired));
    QTest::newRow("another host's") << "other-host" << QStringLiteral("Error %1").arg(int(TlsError::HostNameMismatch));
    QTest::newRow("unknown authority") << "stranger"
                                       << QStringLiteral("Error %1").arg(int(TlsError::UntrustedCertificate));
}

// Runs five days over TLS with the row's server certificate. A trusted one fetches them all; a
// rejected one ends the run at the first day with a TransferError.
void tst_DownloadRun::overHttps()
{
    QFETCH(QString, certificate);
    QFETCH(QString, result);
    TestCertificates::Trust trust;
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, D("2/27/2008"), D("3/2/2008"));
    PythonHttpsServer server(_www, certificate);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // An older copy of day one, which a TLS failure must leave as it is and a trusted run
    // replaces.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");

    DownloadRun run;
    const Outcome outcome = RunToEnd(run, Daily(server.Url(QString())), D("2/27/2008"), D("3/2/2008"));

    if (result == QLatin1String("OK")) {
        QString expected;
        // Walking the served hash compares every day's file whatever the hash order; the log order
        // is checked against the fixed name list below.
        for (auto it = served.cbegin(); it != served.cend(); ++it) {
            QCOMPARE(_downloads.Child(it.key()).ReadAll(), it.value());
        }
        for (const QString& name :
             QStringList{"cs080227.puz", "cs080228.puz", "cs080229.puz", "cs080301.puz", "cs080302.puz"}) {
            expected += name + QStringLiteral(" ... OK\n");
        }
        QCOMPARE(outcome.log, expected);
        QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    } else {
        QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... ") + result + QLatin1Char('\n'));
        QCOMPARE(outcome.how, DownloadRun::Outcome::TransferError);
        // "Error " is six characters, so mid(6) of "Error <code>" is the code, which must equal
        // the one carried by Finished.
        QCOMPARE(outcome.code, result.mid(6).toInt());
        // The file of that name from before is untouched, and nothing else is in the folder.
        QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));
        QCOMPARE(QDir(_downloads.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cs080227.puz"});
    }
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

// Per-day failures from the server, an HTTP error status or a page instead of the file, are logged
// and counted. The run still goes on and ends with AllDaysDone, and the older file for such a day
// is kept.
void tst_DownloadRun::missingDayAndErrorPageKeepOldFiles()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    // The 28th is missing on the server; the 29th is an error page that names the file.
    QFile::remove(_www + QStringLiteral("/puz/cs080228.puz"));
    // A body that contains the day's file name is judged "File not found" rather than saved, as
    // the log below expects for the 29th.
    TestFolders::WriteFile(FolderItem(_www + QStringLiteral("/puz/cs080229.puz")),
                           "<html><title>cs080229.puz was not found</title>\nSorry</html>");
    // Files from an earlier run of the same days are kept.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080228.puz")), "earlier 28");
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080229.puz")), "earlier 29");
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier 27");
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));

    DownloadRun run;
    const Outcome outcome = RunToEnd(run, Daily(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 29));

    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... OK\n"
                                         "cs080228.puz ... 404:Not Found\n"
                                         "cs080229.puz ... File not found\n"));
    QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    // The 404 day and the page day; the good day does not count.
    QCOMPARE(run.DaysNotOk(), 2);
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), served.value(QStringLiteral("cs080227.puz")));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080228.puz")).ReadAll(), QByteArray("earlier 28"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080229.puz")).ReadAll(), QByteArray("earlier 29"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::dayOutcomes_data()
{
    // Two days, each answered by its own scripted reply.
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QByteArray>("kept"); // what cs080227.puz holds afterwards ("earlier" before the run)
    QTest::addColumn<bool>("bytewise");   // the first reply arrives one byte at a time

    // The same good reply that answers day two, so this row shows the old file being replaced.
    const QByteArray good = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nfull";
    // Ten body bytes against an announced 100: the log gives both counts and the earlier file
    // stays.
    QTest::newRow("body shorter than announced")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
        << "cs080227.puz ... Incomplete (10 of 100 bytes)\ncs080228.puz ... OK\n"
        << QByteArray("earlier") << false;
    // Bytes with no HTTP status line, like an empty reply, give status 0 and "No valid HTTP
    // response".
    QTest::newRow("garbage instead of a reply")
        << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << "cs080227.puz ... 0:No valid HTTP response\ncs080228.puz ... OK\n"
        << QByteArray("earlier") << false;
    QTest::newRow("no bytes at all") << QByteArray()
                                     << "cs080227.puz ... 0:No valid HTTP response\ncs080228.puz ... OK\n"
                                     << QByteArray("earlier") << false;
    // The Location header is not followed: the 302 status and its text are the day's result.
    QTest::newRow("redirect is not followed") << QByteArray("HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n")
                                              << "cs080227.puz ... 302:Moved Temporarily\ncs080228.puz ... OK\n"
                                              << QByteArray("earlier") << false;
    // A status with no known reason text logs the number with nothing after the colon.
    QTest::newRow("status beyond the table")
        << QByteArray("HTTP/1.0 999 Odd\r\n\r\nbody") << "cs080227.puz ... 999:\ncs080228.puz ... OK\n"
        << QByteArray("earlier") << false;
    QTest::newRow("good day replaces the old file") << good << "cs080227.puz ... OK\ncs080228.puz ... OK\n"
                                                    << QByteArray("full") << false;
    QTest::newRow("page naming the file, one byte at a time")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n<h1>cs080227.puz: no such puzzle</h1>\nbye")
        << "cs080227.puz ... File not found\ncs080228.puz ... OK\n"
        << QByteArray("earlier") << true;
    // Content-Length 9 covers "PUZ", CR LF and "body": 3 + 2 + 4 bytes, all of which must reach
    // the file even when they trickle in one at a time.
    QTest::newRow("good day, one byte at a time")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nPUZ\r\nbody")
        << "cs080227.puz ... OK\ncs080228.puz ... OK\n"
        << QByteArray("PUZ\r\nbody") << true;
}

// Day one gets the row's reply and day two always the same good one, so each row also checks that
// day one's result does not stop the run.
void tst_DownloadRun::dayOutcomes()
{
    QFETCH(QByteArray, firstReply);
    QFETCH(QString, log);
    QFETCH(QByteArray, kept);
    QFETCH(bool, bytewise);
    ScriptedHttpServer server;
    // OneByteAtATime splits the reply into one-byte pieces, so the run must assemble the head and
    // body across many reads.
    server.AddReply(bytewise ? ScriptedHttpServer::Reply{ScriptedHttpServer::OneByteAtATime(firstReply), true, 0}
                             : ScriptedHttpServer::Reply{{firstReply}});
    server.AddReply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nfull");
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");

    DownloadRun run;
    // Each day's first answer is its result: no day is asked again here.
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())) + QStringLiteral("; retries=0"),
                                     Date(2008, 2, 27), Date(2008, 2, 28));
    QCOMPARE(outcome.log, log);
    QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), kept);
    QCOMPARE(_downloads.Child(QStringLiteral("cs080228.puz")).ReadAll(), QByteArray("full"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

// Sources from which no file name can be taken for a day; the run must refuse before touching the
// folder.
void tst_DownloadRun::noFileName_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("template ends in a slash") << "Dir\thttp://127.0.0.1:9/files/<M>-<D>-<Y>/";
    QTest::newRow("file name dot dot") << "Up\thttp://127.0.0.1:9/files/..";
    QTest::newRow("no URL at all") << "Name\t";
}

void tst_DownloadRun::noFileName()
{
    QFETCH(QString, source);
    DownloadRun run;
    const Outcome outcome = RunToEnd(run, source, Date(2007, 4, 9), Date(2007, 4, 12));
    // NoFileName with an empty log: the run stops before any day line is written.
    QCOMPARE(outcome.how, DownloadRun::Outcome::NoFileName);
    QCOMPARE(outcome.log, QString());
    // AllEntries with Hidden shows that no file, folder or temporary part file was made.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A folder where day one's file belongs makes that day fail with Error 1, and that failure ends
// the run, so day two is never tried.
void tst_DownloadRun::subFolderNamedLikeTheFile()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    QVERIFY(QDir().mkpath(_downloads.Child(QStringLiteral("cs080227.puz")).Path()));
    DownloadRun run;
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 28));
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... Error 1\n"));
    QCOMPARE(outcome.how, DownloadRun::Outcome::TransferError);
    QCOMPARE(outcome.code, 1);
    // Zero connections: the clash is found before any request is sent.
    QCOMPARE(server.Connections(), 0);
    QVERIFY(_downloads.Child(QStringLiteral("cs080227.puz")).IsFolder());
    QVERIFY(!_downloads.Child(QStringLiteral("cs080228.puz")).Exists());
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

// Removes the downloads folder once day one's line is complete. Day two then fails with the same
// Error 1 as a blocked file name and ends the run, and the folder is not made again.
void tst_DownloadRun::folderDisappearsMidRun()
{
    DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    DownloadRun run;
    const QString path = _downloads.Path();
    // Log texts may be partial lines; the one ending in a newline closes a day's line, here day
    // one's.
    connect(&run, &DownloadRun::Log, this, [path](const QString& text) {
        if (text.endsWith(QLatin1Char('\n'))) {
            QDir(path).removeRecursively();
        }
    });
    const Outcome outcome = RunToEnd(run, Daily(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 29));
    QVERIFY(!QDir(path).exists());
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... OK\ncs080228.puz ... Error 1\n"));
    QCOMPARE(outcome.how, DownloadRun::Outcome::TransferError);
}

void tst_DownloadRun::cancelDuringTransfer()
{
    // The head and a little of the body, then a long pause before the rest: the transfer is in
    // flight when Cancel comes, and the rest arrives for a request the run has given up.
    ScriptedHttpServer server;
    server.AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial", "rest of the body"}, true, 400});
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");
    DownloadRun run;
    QString log;
    connect(&run, &DownloadRun::Log, this, [&log](const QString& text) { log += text; });
    QSignalSpy finished(&run, &DownloadRun::Finished);
    QSignalSpy received(&run, &DownloadRun::Received);
    // Started by hand rather than through RunToEnd, because the test must cancel while the
    // transfer is still open.
    run.Start(*Source::FromLine(Scripted(server.Url(QString()))), Date(2008, 2, 27), Date(2008, 3, 5), _downloads);
    QVERIFY(run.IsRunning());
    // Received means body bytes have reached the run, so the day's temporary part file exists by
    // now.
    QTRY_VERIFY(!received.isEmpty());
    QCOMPARE(LeftoverPartFiles().size(), 1);

    // Cancel takes effect at once. Before it returns, the run has stopped, Finished has been
    // raised with Cancelled, the day is logged as Cancelled and its part file is gone.
    run.Cancel();
    QVERIFY(!run.IsRunning());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<DownloadRun::Outcome>(), DownloadRun::Outcome::Cancelled);
    QCOMPARE(log, QStringLiteral("cs080227.puz ... Cancelled\n"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));

    // The server finishing the abandoned reply changes nothing, and no later day is asked for.
    QTest::qWait(700);
    // Waiting past the server's 400 pause lets the rest of the reply arrive. A second Cancel after
    // the end must not raise Finished again.
    run.Cancel();
    QCOMPARE(finished.size(), 1);
    // One connection over a range reaching 5 March: no later day was asked for after the cancel.
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(log, QStringLiteral("cs080227.puz ... Cancelled\n"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

// Checks that the Referer and Proxy-Authorization headers follow each run's source and proxy
// settings, and that a second run on the same object keeps neither.
void tst_DownloadRun::refererAndProxyHeadersPerDay()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const QString url = DailyFiles::Template(server.Url(QString()));
    DownloadRun run;
    ProxySettings proxy;
    QStringList askedFor;
    // Called with each day's URL. Capturing proxy by reference lets the test change the settings
    // between the two runs.
    run.SetProxySource([&proxy, &askedFor](const QString& dayUrl) {
        askedFor.append(dayUrl);
        return proxy;
    });

    // The "proxy" is the same scripted server: it sees the full URL on the request line.
    proxy.use = true;
    proxy.address = QStringLiteral("127.0.0.1");
    proxy.port = server.Port();
    proxy.auth = true;
    proxy.username = QStringLiteral("user");
    RunToEnd(run,
             QStringLiteral("With referer\t") + url +
                 QStringLiteral("\thttp://example.test/page\tkind=any; fourth field"),
             Date(2008, 2, 27), Date(2008, 2, 27));
    QCOMPARE(server.Requests().size(), 1);
    const QByteArray viaProxy = server.Requests().at(0);
    // Through a proxy the request line carries the whole URL, with the template's date fields
    // filled in for 27 February 2008.
    QVERIFY2(viaProxy.startsWith("GET " + url.toUtf8().replace("cs<YY><MM><DD>", "cs080227") + " HTTP/1.1\r\n"),
             viaProxy.constData());
    // Basic credentials are base64 of "username:password". No password was set, so only "user:" is
    // encoded.
    QCOMPARE(ScriptedHttpServer::HeaderOf(viaProxy, "Proxy-Authorization"),
             QByteArray("Basic ") + QByteArray("user:").toBase64());
    QCOMPARE(ScriptedHttpServer::HeaderOf(viaProxy, "Referer"), QByteArray("http://example.test/page"));
    // The proxy is chosen for the day's own URL.
    QCOMPARE(askedFor, QStringList{QString(url).replace(QStringLiteral("cs<YY><MM><DD>"), QStringLiteral("cs080227"))});

    // Next run: a source without a referer, proxy off. Neither header may linger.
    proxy.use = false;
    // No referer in the third field and use turned off: the request goes straight to the server
    // with a path-only request line.
    const Outcome outcome = RunToEnd(run, QStringLiteral("Without referer\t") + url + QStringLiteral("\t\tkind=any"),
                                     Date(2008, 2, 27), Date(2008, 2, 27));
    QCOMPARE(server.Requests().size(), 2);
    const QByteArray direct = server.Requests().at(1);
    QVERIFY2(direct.startsWith("GET /puz/cs080227.puz HTTP/1.1\r\n"), direct.constData());
    QVERIFY(!direct.toLower().contains("proxy-authorization"));
    QVERIFY(!direct.toLower().contains("referer"));
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... OK\n"));
}

void tst_DownloadRun::throughProxy_data()
{
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("secure");
    QTest::newRow("right credentials") << true << "s3cret"
                                       << "OK" << false;
    QTest::newRow("no credentials") << false << ""
                                    << "407:Proxy Authentication Required" << false;
    QTest::newRow("wrong credentials") << true << "wrong"
                                       << "401:Unauthorized" << false;
    // Over https the credentials go with CONNECT, and the proxy's answer to it is the day's.
    QTest::newRow("https, right credentials") << true << "s3cret"
                                              << "OK" << true;
    QTest::newRow("https, no credentials") << false << ""
                                           << "407:Proxy Authentication Required" << true;
    QTest::newRow("https, wrong credentials") << true << "wrong"
                                              << "401:Unauthorized" << true;
}

// Fetches three days through a Tinyproxy that wants "reader" with "s3cret", over plain HTTP or
// through a CONNECT tunnel. Every day must get the same result, so a refusing proxy fails each day
// without ending the run.
void tst_DownloadRun::throughProxy()
{
    QFETCH(bool, auth);
    QFETCH(QString, password);
    QFETCH(QString, result);
    QFETCH(bool, secure);
    TestCertificates::Trust trust;
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 28), Date(2008, 3, 1));
    PythonHttpServer plainServer(_www);
    PythonHttpsServer secureServer(_www, QStringLiteral("server"));
    // Both servers are started, and the row's one is picked through their common
    // LocalProcessServer base to check that it is running.
    const LocalProcessServer& server = secure ? static_cast<const LocalProcessServer&>(secureServer) : plainServer;
    const QString baseUrl = secure ? secureServer.Url(QString()) : plainServer.Url(QString());
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    Tinyproxy tinyproxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(tinyproxy.IsRunning(), qPrintable(tinyproxy.Error()));

    DownloadRun run;
    ProxySettings proxy;
    proxy.use = true;
    proxy.address = QStringLiteral("127.0.0.1");
    proxy.port = tinyproxy.Port();
    proxy.auth = auth;
    proxy.username = QStringLiteral("reader");
    proxy.password = password;
    // The settings are copied into the lambda, so every day of this run sees the same proxy.
    run.SetProxySource([proxy](const QString&) { return proxy; });
    const Outcome outcome = RunToEnd(run, Daily(baseUrl), Date(2008, 2, 28), Date(2008, 3, 1));

    QString expected;
    for (const QString& name : QStringList{"cs080228.puz", "cs080229.puz", "cs080301.puz"}) {
        expected += name + QStringLiteral(" ... ") + result + QLatin1Char('\n');
        if (result == QLatin1String("OK")) {
            QCOMPARE(_downloads.Child(name).ReadAll(), served.value(name));
        } else {
            QVERIFY(!_downloads.Child(name).Exists());
        }
    }
    QCOMPARE(outcome.log, expected);
    QCOMPARE(LeftoverPartFiles(), QStringList());
    // The proxy's log shows the tunnel was opened to the HTTPS server's port, so the secure days
    // really went through it.
    if (secure) {
        QVERIFY(tinyproxy.Log().contains("CONNECT 127.0.0.1:" + QByteArray::number(secureServer.Port())));
    }
}

// The proxy source is asked again for each day, so switching the proxy off during the run takes
// effect from the next day, not the current one.
void tst_DownloadRun::proxyChangeAppliesFromTheNextDay()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 28), Date(2008, 3, 1));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    Tinyproxy tinyproxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(tinyproxy.IsRunning(), qPrintable(tinyproxy.Error()));

    DownloadRun run;
    ProxySettings proxy;
    // No credentials are set, so the proxy refuses the first day with 407.
    proxy.use = true;
    proxy.address = QStringLiteral("127.0.0.1");
    proxy.port = tinyproxy.Port();
    run.SetProxySource([&proxy](const QString&) { return proxy; });
    // As soon as the first day's line is complete, the proxy is switched off.
    connect(&run, &DownloadRun::Log, this, [&proxy](const QString& text) {
        if (text.endsWith(QLatin1Char('\n'))) {
            proxy.use = false;
        }
    });
    const Outcome outcome = RunToEnd(run, Daily(server.Url(QString())), Date(2008, 2, 28), Date(2008, 3, 1));
    QCOMPARE(outcome.log, QStringLiteral("cs080228.puz ... 407:Proxy Authentication Required\n"
                                         "cs080229.puz ... OK\n"
                                         "cs080301.puz ... OK\n"));
    QVERIFY(!_downloads.Child(QStringLiteral("cs080228.puz")).Exists());
    QCOMPARE(_downloads.Child(QStringLiteral("cs080301.puz")).ReadAll(), served.value(QStringLiteral("cs080301.puz")));
}

// With SkipExisting on, a day whose file is already in the folder is logged as skipped, with no
// request and no DayStarted, and does not count as not OK.
void tst_DownloadRun::skipExisting()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nfresh");
    // Days 27 and 29 are there already; 28 and 1 March are not. A folder named like a day's
    // file is no file of that day.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "kept 27");
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080229.puz")), "kept 29");
    DownloadRun run;
    run.SetSkipExisting(true);
    QSignalSpy started(&run, &DownloadRun::DayStarted);
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())), Date(2008, 2, 27), Date(2008, 3, 1));
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... Skipped (exists)\n"
                                         "cs080228.puz ... OK\n"
                                         "cs080229.puz ... Skipped (exists)\n"
                                         "cs080301.puz ... OK\n"));
    QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    QCOMPARE(run.DaysNotOk(), 0);
    const QList<QByteArray> requests = server.Requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests.at(0).startsWith("GET /puz/cs080228.puz "));
    QVERIFY(requests.at(1).startsWith("GET /puz/cs080301.puz "));
    QCOMPARE(started.size(), 2);
    // 1 March is the fourth day of the range, so skipped days still keep their place in the
    // numbering.
    QCOMPARE(started.at(1).at(0).toLongLong(), 4);
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("kept 27"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080228.puz")).ReadAll(), QByteArray("fresh"));

    // Only skipped days: nothing is requested at all, and the run still ends once.
    const Outcome again = RunToEnd(run, Scripted(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 29));
    // All three days of 27 to 29 February now exist, including the 28th saved above. The same run
    // object is reused, and no request is sent.
    QCOMPARE(again.how, DownloadRun::Outcome::AllDaysDone);
    QCOMPARE(again.log.count(QStringLiteral("Skipped (exists)")), 3);
    QCOMPARE(server.Requests().size(), 2);
}

void tst_DownloadRun::staleTemporaryFilesOfTheDayGo()
{
    // A run killed mid-transfer left temporary files behind. The next run of those days removes
    // each day's own leftovers when it starts the day, whatever becomes of the day, and nothing else.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 404 Not Found\r\n\r\n");
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nnew 28");
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier 27");
    // Stale temporary files have the form: a dot, the file name, a dot, twelve lower-case hex
    // characters, then ".part". All three belong to days of this run.
    const QStringList staleOfRun{".cs080227.puz.0123456789ab.part", ".cs080227.puz.ffffffffffff.part",
                                 ".cs080228.puz.a1b2c3d4e5f6.part"};
    const QStringList others{
        ".cs080301.puz.0123456789ab.part",  // a day outside the run
        ".cs080227.puz.0123456789ab.partx", // not the temporary form
        ".cs080227.puz.part",               // no tag
        "cs080227.puz.0123456789ab.part",   // not hidden
        ".cs080227.puz.0123456789AB.part",  // tags are lower-case
        ".notes.txt",
        ".cs080228.puz.0000000000ff.part", // held by a run still going
    };
    for (const QString& name : staleOfRun + others) {
        TestFolders::WriteFile(_downloads.Child(name), "stale");
    }
    // Opens the last entry of others, the one described as held by a run still going.
    const int live = ::open(QFile::encodeName(_downloads.Child(others.last()).Path()).constData(), O_RDWR | O_CLOEXEC);
    // A zeroed flock, with start and length zero, covers the whole file.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open file description lock stays held while this descriptor is open. Unlike a classic
    // fcntl lock, it is not dropped when the process closes some other descriptor of the same
    // file.
    QCOMPARE(::fcntl(live, F_OFD_SETLK, &lock), 0);
    // Closing the descriptor when the test function returns releases the lock.
    const auto closeLive = qScopeGuard([live] { ::close(live); });
    DownloadRun run;
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 28));
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... 404:Not Found\ncs080228.puz ... OK\n"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier 27"));
    QCOMPARE(_downloads.Child(QStringLiteral("cs080228.puz")).ReadAll(), QByteArray("new 28"));
    for (const QString& name : staleOfRun) {
        QVERIFY2(!_downloads.Child(name).Exists(), qPrintable(name));
    }
    for (const QString& name : others) {
        QVERIFY2(_downloads.Child(name).Exists(), qPrintable(name));
    }
}

void tst_DownloadRun::dayHeldByAnotherRunIsSkipped()
{
    // Another run is fetching the 28th at this moment: this run leaves it to that one, and touches
    // none of its bytes.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nfresh");
    PartFile other;
    // other now holds day 28's temporary file, and keeps it until the test ends because it lives
    // that long.
    QCOMPARE(other.Take(_downloads.Child(QStringLiteral("cs080228.puz")), 255), PartFile::Claim::Held);
    TestFolders::WriteFile(other.Item(), "the other run's half");

    DownloadRun run;
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 29));
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... OK\n"
                                         "cs080228.puz ... Skipped (being fetched by another run)\n"
                                         "cs080229.puz ... OK\n"));
    QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    QCOMPARE(run.DaysNotOk(), 0);
    // Two requests: days 27 and 29 only.
    QCOMPARE(server.Requests().size(), 2);
    QVERIFY(!_downloads.Child(QStringLiteral("cs080228.puz")).Exists());
    QCOMPARE(other.Item().ReadAll(), QByteArray("the other run's half"));
    // The other run's file is the only temporary file left: this run neither removed nor replaced
    // it.
    QCOMPARE(LeftoverPartFiles(), QStringList{other.Item().Name()});
}

void tst_DownloadRun::longStretchOfSkippedDaysLetsTheLoopRun()
{
    // Every day has the same file, and it is there: about 200,000 days in a row are skipped.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("same.puz")), "kept");
    DownloadRun run;
    run.SetSkipExisting(true);
    qint64 lines = 0;
    connect(&run, &DownloadRun::Log, this,
            [&lines](const QString& text) { lines += text.endsWith(QLatin1Char('\n')); });
    QSignalSpy finished(&run, &DownloadRun::Finished);
    // The URL has no date fields, so every day maps to "same.puz", which already exists; no
    // request is ever made.
    run.Start(*Source::FromLine(QStringLiteral("Same\thttp://127.0.0.1:9/same.puz")), Date(1500, 1, 1),
              Date(2047, 7, 27), _downloads);
    // The stretch does not hold the event loop: the run is still going when Start returns, and a
    // Cancel made from the loop stops it in the middle.
    QVERIFY(run.IsRunning());
    // QTRY_VERIFY runs the event loop while it polls, which is what lets the run go on between
    // checks.
    QTRY_VERIFY(lines > 1000);
    QVERIFY(run.IsRunning());
    run.Cancel();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<DownloadRun::Outcome>(), DownloadRun::Outcome::Cancelled);
    // Fewer lines than days shows the cancel stopped the stretch partway through.
    QVERIFY(lines < 200000);
    // Nothing of the stretch is left waiting in the event loop.
    const qint64 atCancel = lines;
    // Two passes give any queued step of the run a chance to run and log; none may.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(lines, atCancel);
    QCOMPARE(_downloads.Child(QStringLiteral("same.puz")).ReadAll(), QByteArray("kept"));
}

void tst_DownloadRun::longNamesAreSaved_data()
{
    QTest::addColumn<QString>("name");
    // U+65E5 takes three bytes in UTF-8: 82 × 3 = 246 bytes, plus 4 for ".puz", makes 250.
    QTest::newRow("250 bytes of three-byte characters") << QString(82, QChar(0x65e5)) + QStringLiteral(".puz");
    // 251 + 4 = 255 bytes.
    QTest::newRow("255 bytes of ASCII") << QString(251, QLatin1Char('a')) + QStringLiteral(".puz");
}

void tst_DownloadRun::longNamesAreSaved()
{
    // Any name the file system takes can be saved, and its temporary file can be made beside it.
    QFETCH(QString, name);
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nlong");
    TestFolders::WriteFile(_downloads.Child(name), "earlier");
    DownloadRun run;
    const Outcome outcome =
        RunToEnd(run, QStringLiteral("Long\t") + server.Url(QLatin1Char('/') + name) + QStringLiteral("\t\tkind=any"),
                 Date(2008, 2, 27), Date(2008, 2, 27));
    QCOMPARE(outcome.log, name + QStringLiteral(" ... OK\n"));
    QCOMPARE(_downloads.Child(name).ReadAll(), QByteArray("long"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::unknownBracketsGoOutAsTheyStand()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\ntoday");
    DownloadRun run;
    // Only <YYYY> and <DD> are filled in, to 2008 and 27. <foo>, <yyyy> and <X> stay as text, so
    // the case of a bracket name matters.
    const Outcome outcome =
        RunToEnd(run,
                 QStringLiteral("Odd\t") + server.Url(QStringLiteral("/<foo>/<yyyy>/<YYYY>/<X><DD>.puz")) +
                     QStringLiteral("\t\tkind=any"),
                 Date(2008, 2, 27), Date(2008, 2, 27));
    QCOMPARE(server.Requests().size(), 1);
    // Not expanded, only escaped as a URL must be on the request line; the file keeps the name.
    QVERIFY2(server.Requests().first().startsWith("GET /%3Cfoo%3E/%3Cyyyy%3E/2008/%3CX%3E27.puz HTTP/1.1\r\n"),
             server.Requests().first().constData());
    // The saved name keeps the raw brackets, unlike the percent-escaped request line.
    QCOMPARE(outcome.log, QStringLiteral("<X>27.puz ... OK\n"));
    QCOMPARE(_downloads.Child(QStringLiteral("<X>27.puz")).ReadAll(), QByteArray("today"));
}

void tst_DownloadRun::serverHoldingTheConnectionOpen()
{
    // The server sends each whole reply and then keeps the connection open for a minute: a day
    // ends when its announced body is complete, not when the server lets go.
    HoldingHttpServer server("PUZ\r\nfull body");
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // Three days held a minute each could not end within RunToEnd's wait of a minute.
    DownloadRun run;
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 29));
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... OK\ncs080228.puz ... OK\ncs080229.puz ... OK\n"));
    for (const QString& name : QStringList{"cs080227.puz", "cs080228.puz", "cs080229.puz"}) {
        // Each file holds the whole body, sent in full before the server held the connection.
        QCOMPARE(_downloads.Child(name).ReadAll(), QByteArray("PUZ\r\nfull body"));
    }
}

void tst_DownloadRun::silentServerEndsTheRun()
{
    // The head and a little of the body, then nothing more while the connection stays open.
    ScriptedHttpServer server;
    server.AddReply({{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial"}, false, 2});
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");
    DownloadRun run;
    // A low inactivity limit, so the stall after "partial" ends the day quickly.
    run.SetTimeout(300);
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())) + QStringLiteral("; retries=0"),
                                     Date(2008, 2, 27), Date(2008, 2, 29));
    // The logged number is the InactivityTimeout code, also checked as code below. The timeout is
    // a transfer error, so the run ends at day one.
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... Error 3\n"));
    QCOMPARE(outcome.how, DownloadRun::Outcome::TransferError);
    QCOMPARE(outcome.code, int(HttpError::InactivityTimeout));
    // One connection: days 28 and 29 were never tried.
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(_downloads.Child(QStringLiteral("cs080227.puz")).ReadAll(), QByteArray("earlier"));
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::largeDays_data()
{
    // Bodies of several MiB: most of each goes from the network into the file without passing
    // through the program, so these check the bytes on disk and the judging of what went that way.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("file"); // what cs080227.puz holds afterwards ("earlier" before)

    // 5 << 20 is 5,242,880 bytes.
    QByteArray body(5 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A position-dependent byte pattern, so a stretch written twice, dropped or out of place
        // changes the file.
        body[i] = char((i * 7919) >> 8);
    }
    // The first five bytes become the "PUZ\r\n" start that the good bodies elsewhere in these
    // tests also begin with.
    body.replace(0, 5, "PUZ\r\n");
    const auto head = [](qint64 length) {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
    };
    QTest::newRow("with its length") << head(body.size()) + body << "OK" << body;
    // With no length, the body runs until the server closes the connection.
    QTest::newRow("without a length, up to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + body << "OK" << body;
    // The head announces 3 << 20 = 3,145,728 bytes. Only that many are saved, the surplus is not
    // written, and the day is OK.
    QTest::newRow("longer than announced") << head(3 << 20) + body << "OK" << body.left(3 << 20);
    // 5,242,880 of 6,291,456 announced bytes arrive, so the day is Incomplete and the earlier file
    // stays.
    QTest::newRow("shorter than announced")
        << head(6 << 20) + body << QStringLiteral("Incomplete (%1 of %2 bytes)").arg(5 << 20).arg(6 << 20)
        << QByteArray("earlier");
    // The first line runs on for 600 KiB before it names the file: past what the first read takes.
    QByteArray page(600 << 10, 'x');
    // 600 << 10 is 614,400 'x' bytes on one line before the name appears.
    page += " cs080227.puz is not here\n";
    page += body;
    QTest::newRow("name deep in a long first line")
        << head(page.size()) + page << "File not found" << QByteArray("earlier");
}

void tst_DownloadRun::largeDays()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(QByteArray, file);
    ScriptedHttpServer server;
    server.AddReply(reply);
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs080227.puz")), "earlier");
    DownloadRun run;
    QSignalSpy received(&run, &DownloadRun::Received);
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())), Date(2008, 2, 27), Date(2008, 2, 27));
    QCOMPARE(outcome.log, QStringLiteral("cs080227.puz ... ") + result + QLatin1Char('\n'));
    const QByteArray saved = _downloads.Child(QStringLiteral("cs080227.puz")).ReadAll();
    // Comparing sizes first reports a length mismatch as two numbers before the full byte
    // comparison.
    QCOMPARE(saved.size(), file.size());
    QVERIFY(saved == file);
    QCOMPARE(LeftoverPartFiles(), QStringList());
    if (result == QLatin1String("OK")) {
        // Received's last count must equal the saved size, so bytes that went straight to the file
        // are counted too.
        QCOMPARE(received.last().at(0).toLongLong(), qint64(file.size()));
    }
}

void tst_DownloadRun::oneConnectionForTheRun_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("folder");  // where the server keeps the days: /chunked sends them in chunks
    QTest::addColumn<QString>("options"); // the source's options field
    QTest::addColumn<int>("connections");
    QTest::addColumn<QByteArray>("version");
    // One connection and HTTP/1.1 request lines for five days when the server keeps the
    // connection.
    QTest::newRow("http") << false << ""
                          << "" << 1 << QByteArray("HTTP/1.1");
    QTest::newRow("https") << true << ""
                           << "" << 1 << QByteArray("HTTP/1.1");
    QTest::newRow("http, chunked") << false << "/chunked"
                                   << "" << 1 << QByteArray("HTTP/1.1");
    QTest::newRow("https, chunked") << true << "/chunked"
                                    << "wait=0" << 1 << QByteArray("HTTP/1.1");
    // With http=1.0 the requests use HTTP/1.0, and each of the five days opens its own connection.
    QTest::newRow("http=1.0: a connection per file") << false << ""
                                                     << "http=1.0" << 5 << QByteArray("HTTP/1.0");
    QTest::newRow("https, http=1.0") << true << ""
                                     << "wait=0; http=1.0" << 5 << QByteArray("HTTP/1.0");
}

void tst_DownloadRun::oneConnectionForTheRun()
{
    // nginx keeps its connections open: a run asks for all its days on one, unless the source
    // wants a connection per file.
    QFETCH(bool, tls);
    QFETCH(QString, folder);
    QFETCH(QString, options);
    QFETCH(int, connections);
    QFETCH(QByteArray, version);
    TestCertificates::Trust trust;
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, D("2/27/2008"), D("3/2/2008"), 20000);
    // The third argument names the certificate for TLS; an empty one gives plain HTTP.
    NginxServer server(_www, 0, tls ? QStringLiteral("server") : QString());
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    DownloadRun run;
    const Outcome outcome =
        RunToEnd(run, Daily(server.Url(folder)) + QStringLiteral("\t\t") + options, D("2/27/2008"), D("3/2/2008"));
    QString expected;
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QCOMPARE(_downloads.Child(it.key()).ReadAll(), it.value());
    }
    for (const QString& name :
         QStringList{"cs080227.puz", "cs080228.puz", "cs080229.puz", "cs080301.puz", "cs080302.puz"}) {
        expected += name + QStringLiteral(" ... OK\n");
    }
    QCOMPARE(outcome.log, expected);
    // The server's request lines may appear only after the run has finished, so the count is
    // polled.
    QTRY_COMPARE(server.RequestLines().size(), 5);
    for (const QByteArray& line : server.RequestLines()) {
        // Each line must ask for a /puz/cs08 file under the row's folder and end with the row's
        // HTTP version.
        QVERIFY2(line.startsWith("GET " + folder.toUtf8() + "/puz/cs08") && line.endsWith(' ' + version), line);
    }
    QCOMPARE(server.Connections(), connections);
    QCOMPARE(LeftoverPartFiles(), QStringList());
}

void tst_DownloadRun::oneConnectionThroughTheProxy_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("proxyConnections"); // -1: not counted
    QTest::addColumn<int>("serverConnections");
    // squid keeps the client's connection and, for plain requests, its own to the server;
    // tinyproxy closes the client's connection after each plain request.
    QTest::newRow("squid, http") << "squid" << false << 1 << 1;
    QTest::newRow("squid, https through one tunnel") << "squid" << true << 1 << 1;
    QTest::newRow("tinyproxy, http") << "tinyproxy" << false << -1 << -1;
    QTest::newRow("tinyproxy, https through one tunnel") << "tinyproxy" << true << 1 << 1;
}

// Fetches three days through an authenticating proxy of the row's kind and checks the connection
// counts the row expects on each side.
void tst_DownloadRun::oneConnectionThroughTheProxy()
{
    QFETCH(QString, proxy);
    QFETCH(bool, tls);
    QFETCH(int, proxyConnections);
    QFETCH(int, serverConnections);
    TestCertificates::Trust trust;
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, D("2/28/2008"), D("3/1/2008"), 20000);
    NginxServer server(_www, 0, tls ? QStringLiteral("server") : QString());
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    std::unique_ptr<Squid> squid;
    std::unique_ptr<Tinyproxy> tinyproxy;
    ProxySettings settings;
    settings.use = true;
    settings.address = QStringLiteral("127.0.0.1");
    settings.auth = true;
    settings.username = QStringLiteral("reader");
    settings.password = QStringLiteral("s3cret");
    if (proxy == QLatin1String("squid")) {
        squid = std::make_unique<Squid>(settings.username, settings.password);
        QVERIFY2(squid->IsRunning(), qPrintable(squid->Error()));
        settings.port = squid->Port();
    } else {
        tinyproxy = std::make_unique<Tinyproxy>(settings.username, settings.password);
        QVERIFY2(tinyproxy->IsRunning(), qPrintable(tinyproxy->Error()));
        settings.port = tinyproxy->Port();
    }
    DownloadRun run;
    run.SetProxySource([settings](const QString&) { return settings; });
    const Outcome outcome = RunToEnd(run, Daily(server.Url(QString())), D("2/28/2008"), D("3/1/2008"));
    QCOMPARE(outcome.log, QStringLiteral("cs080228.puz ... OK\ncs080229.puz ... OK\ncs080301.puz ... OK\n"));
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QCOMPARE(_downloads.Child(it.key()).ReadAll(), it.value());
    }
    // Polled for the same reason as in oneConnectionForTheRun: the server logs requests on its own
    // schedule.
    QTRY_COMPARE(server.RequestLines().size(), 3);
    if (serverConnections >= 0) {
        QCOMPARE(server.Connections(), serverConnections);
    }
    if (proxyConnections >= 0) {
        // A tunnel is logged once it has closed, which the end of the run does.
        if (squid) {
            QTRY_VERIFY2(squid->ClientConnections() > 0, squid->AccessLog().constData());
            QCOMPARE(squid->ClientConnections(), proxyConnections);
        } else {
            QCOMPARE(tinyproxy->Log().count("CONNECT 127.0.0.1:" + QByteArray::number(server.Port())),
                     proxyConnections);
        }
    }
}

void tst_DownloadRun::serverLetsTheKeptConnectionGo_data()
{
    // Day 1 is answered on a connection the server keeps; then the server lets it go.
    QTest::addColumn<QList<QByteArray>>("secondReply"); // answers day 2 on the kept connection; none: closes
    QTest::addColumn<bool>("closesWhileIdle");          // the server closes the connection after day 1
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("requests");
    const QString ok = QStringLiteral("cs080227.puz ... OK\ncs080228.puz ... OK\ncs080229.puz ... OK\n");
    // Closed after day one while no request is pending: day two goes out on a new connection,
    // three requests in all.
    QTest::newRow("closed while idle") << QList<QByteArray>{} << true << ok << 2 << 3;
    // The request went out on the kept connection, and is asked again on a new one.
    QTest::newRow("closed when the next request comes") << QList<QByteArray>{} << false << ok << 2 << 4;
    // The answer announces 10 bytes and only 3 arrive before the close. Day two is Incomplete, and
    // day three opens a second connection.
    QTest::newRow("closed in the middle of the next answer")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nPUZ"} << false
        << QStringLiteral("cs080227.puz ... OK\ncs080228.puz ... Incomplete (3 of 10 bytes)\ncs080229.puz ... OK\n")
        << 2 << 3;
    // A chunk that announces 5 bytes but gets 3 before the close is a broken chunked body. That
    // ends the run at day two: one connection, two requests, no line for day three.
    QTest::newRow("chunked answer cut off")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nPUZ"} << false
        << QStringLiteral("cs080227.puz ... OK\ncs080228.puz ... Error %1\n").arg(int(HttpError::ChunkedBodyBroken))
        << 1 << 2;
}

// The server answers with the added replies in turn: a kept first reply, then the row's second
// reply unless the row closes while idle, then a kept good reply.
void tst_DownloadRun::serverLetsTheKeptConnectionGo()
{
    QFETCH(QList<QByteArray>, secondReply);
    QFETCH(bool, closesWhileIdle);
    QFETCH(QString, log);
    QFETCH(int, connections);
    QFETCH(int, requests);
    const QByteArray good = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nPUZ\r\nbody";
    ScriptedHttpServer server;
    ScriptedHttpServer::Reply first{{good}};
    first.keepAlive = true;
    server.AddReply(first);
    if (!closesWhileIdle) {
        server.AddReply(ScriptedHttpServer::Reply{secondReply});
    }
    ScriptedHttpServer::Reply rest{{good}};
    rest.keepAlive = true;
    server.AddReply(rest);
    DownloadRun run;
    if (closesWhileIdle) {
        // Closing as soon as day one is reported means the server drops the kept connection while
        // it is idle.
        connect(&run, &DownloadRun::DayDone, this, [&server](const DayReport& report) {
            if (report.fileName == QLatin1String("cs080227.puz")) {
                server.CloseConnections();
            }
        });
    }
    const Outcome outcome = RunToEnd(run, Scripted(server.Url(QString())), D("2/27/2008"), D("2/29/2008"));
    QCOMPARE(outcome.log, log);
    QCOMPARE(server.Connections(), connections);
    QCOMPARE(server.RequestCount(), requests);
    QCOMPARE(LeftoverPartFiles(), QStringList());
    // Day three is only saved when the run went on to it.
    if (log.endsWith(QLatin1String("OK\n"))) {
        QCOMPARE(_downloads.Child(QStringLiteral("cs080229.puz")).ReadAll(), QByteArray("PUZ\r\nbody"));
    }
}

void tst_DownloadRun::connectionGoesWithTheRun_data()
{
    QTest::addColumn<bool>("cancel"); // Cancel while day 2 waits for its answer
    QTest::newRow("at the end of the run") << false;
    QTest::newRow("on Cancel") << true;
}

void tst_DownloadRun::connectionGoesWithTheRun()
{
    // A server that keeps the connection: the run uses it for every day and lets it go when it
    // ends, however it ends.
    QFETCH(bool, cancel);
    // A plain QTcpServer stands in for the server, so the test sees exactly which connections the
    // run opens and when it closes them.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> peers;
    int requests = 0;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* peer = listener.nextPendingConnection();
        peers.append(peer);
        connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
            // GET requests carry no body, so each blank line that ends a head is one request, and
            // several requests in one read are all answered.
            const int seen = int(peer->readAll().count("\r\n\r\n"));
            for (int i = 0; i < seen; ++i) {
                // When cancelling, only the first request is answered, so day two's request waits
                // with no answer until Cancel.
                if (++requests == 1 || !cancel) {
                    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nPUZ\n");
                }
            }
        });
    });
    DownloadRun run;
    QSignalSpy finished(&run, &DownloadRun::Finished);
    // Started by hand, since Cancel must come while day two waits for its answer.
    run.Start(*Source::FromLine(Daily(QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort()))),
              D("2/27/2008"), D("2/29/2008"), _downloads);
    if (cancel) {
        QTRY_COMPARE(requests, 2);
        run.Cancel();
    }
    QTRY_COMPARE(finished.size(), 1);
    // Two requests when cancelled on day two; three when every day was answered.
    QCOMPARE(requests, cancel ? 2 : 3);
    // One peer: every day went over the same connection.
    QCOMPARE(peers.size(), 1);
    // The run's end of the connection has closed, which the server side sees as UnconnectedState.
    // The sockets are children of the listener, which deletes them.
    QTRY_COMPARE(peers.first()->state(), QAbstractSocket::UnconnectedState);
}

// Builds main with a QCoreApplication and no GUI; the moc include below supplies the meta-object
// code for the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_DownloadRun)
#include "tst_DownloadRun.moc"
