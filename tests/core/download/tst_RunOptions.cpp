/*
 * Drives whole DownloadRun runs against local HTTP servers to check how a source's options change
 * a run. Each test builds a source line from a name, a tab, a URL template made from the server's
 * address, two tabs and semicolon-separated options. It then calls Run, which starts the run and
 * collects its Log text, its Waiting pauses and its Finished outcome. Servers are either a
 * scripted one, which answers connections with queued raw replies and records requests and
 * connection times, or a file server over the www folder. init gives each test fresh folders, and
 * cleanup undoes any clock override.
 */
#include "core/base/Clock.h"
#include "core/download/DownloadRun.h"
#include "core/http/HTTPSocket.h"
#include "support/DailyFiles.h"
#include "support/LocalServers.h"
#include "support/PuzFile.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// A run shaped by its source's options: which days it asks for, what it keeps, how it paces its
// requests to the server, and what it sends with them.
class tst_RunOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void weekdaysNotPublishedAreNotAskedFor();
    void releaseTimeNotReached();
    void daysOutsideTheSourcesDates();
    void badBodiesDoNotReplaceAGoodFile_data();
    void badBodiesDoNotReplaceAGoodFile();
    void sameFileTwice_data();
    void sameFileTwice();
    void pauseBetweenFiles();
    void notNowIsAskedAgain_data();
    void notNowIsAskedAgain();
    void failureThatMayPassIsAskedAgain();
    void runThatOnlyFailsStops();
    void redirects_data();
    void redirects();
    void redirectFromHttpsToHttpIsNotFollowed();
    void userAgentAndCookies();

private:
    // What one call to Run gathered: the log lines joined together, the outcome Finished carried,
    // and the pause in milliseconds from each Waiting signal.
    struct Outcome
    {
        QString log;
        // Stays Cancelled when the run does not finish within Run's limit.
        DownloadRun::Outcome how = DownloadRun::Outcome::Cancelled;
        QList<qint64> waits;
    };
    // inactivityMs goes to SetTimeout. Tests that hold a connection silent shorten it to 300 ms so
    // the run gives up quickly.
    Outcome Run(const QString& line, const Date& first, const Date& last, int inactivityMs = 60000);

    // Recreated for every test in init and dropped in cleanup, so files written by one test are
    // gone before the next.
    std::unique_ptr<TestFolders> _folders;
    // Root of what the file server serves; the served puzzles live under its puz subfolder.
    QString _www;
    // Folder the run saves into; tests read it afterwards to check what was kept.
    FolderItem _downloads;
};

void tst_RunOptions::init()
{
    _folders = std::make_unique<TestFolders>();
    _www = _folders->Work().Path() + QStringLiteral("/www");
    // mkpath creates www and its puz child in one call.
    QDir().mkpath(_www + QStringLiteral("/puz"));
    _downloads = _folders->Work().Child(QStringLiteral("downloads"));
    QDir().mkpath(_downloads.Path());
}

void tst_RunOptions::cleanup()
{
    // Must happen before the next test, since releaseTimeNotReached fixes the clock's current
    // time.
    Clock::ResetForTesting();
    _folders.reset();
}

tst_RunOptions::Outcome tst_RunOptions::Run(const QString& line, const Date& first, const Date& last, int inactivityMs)
{
    Outcome outcome;
    DownloadRun run;
    run.SetTimeout(inactivityMs);
    // The lambdas capture outcome by reference. This holds because run is a local that is
    // destroyed before outcome is returned, which drops the connections.
    connect(&run, &DownloadRun::Log, this, [&outcome](const QString& text) { outcome.log += text; });
    connect(&run, &DownloadRun::Waiting, this, [&outcome](const QString&, qint64 ms) { outcome.waits << ms; });
    QSignalSpy finished(&run, &DownloadRun::Finished);
    run.Start(*Source::FromLine(line), first, last, _downloads);
    // Start may emit Finished before it returns. Checking the spy first avoids waiting 120 s for a
    // second emission that never comes.
    if (finished.isEmpty() && !finished.wait(120000)) {
        qWarning("the run did not end");
        // On a timeout the outcome keeps its Cancelled default, which then fails the test's
        // comparison.
        return outcome;
    }
    // The outcome is the first argument of the first Finished emission.
    outcome.how = finished.first().at(0).value<DownloadRun::Outcome>();
    return outcome;
}

void tst_RunOptions::weekdaysNotPublishedAreNotAskedFor()
{
    // Two weeks of a Monday-to-Saturday source, from Monday 1 January 2024.
    DailyFiles::Serve(_www, Date(2024, 1, 1), Date(2024, 1, 14));
    const QString log = _folders->Work().Path() + QStringLiteral("/server.log");
    PythonHttpServer server(_www, log);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                    QStringLiteral("\t\tdays=mon-sat; wait=0"),
                                Date(2024, 1, 1), Date(2024, 1, 14));
    // 1 January 2024 is a Monday, so day % 7 == 0 picks the Sundays, the 7th and the 14th. These
    // must be logged as skipped, not fetched.
    QString expected;
    for (int day = 1; day <= 14; ++day) {
        expected += DailyFiles::Name(Date(2024, 1, day)) + QStringLiteral(" ... ") +
                    (day % 7 == 0 ? QStringLiteral("Skipped (not published on Sundays)") : QStringLiteral("OK")) +
                    QLatin1Char('\n');
    }
    QCOMPARE(outcome.log, expected);
    // Skipped days are not failures, so the run still ends with AllDaysDone.
    QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    // The server was never asked for a Sunday.
    const QByteArray requests = FolderItem(log).ReadAll();
    // The server's own request log shows the skip came before any request: 14 days less 2 Sundays
    // leaves 12 GETs.
    QCOMPARE(requests.count("GET /puz/"), 12);
    QVERIFY(!requests.contains("cs240107.puz"));
    QVERIFY(!requests.contains("cs240114.puz"));
}

void tst_RunOptions::releaseTimeNotReached()
{
    // 05:59 in New York on 9 March 2024; the files come out at 06:00.
    Clock::SetNowForTesting(QDateTime(QDate(2024, 3, 9), QTime(10, 59), QTimeZone::utc()));
    ScriptedHttpServer server;
    // kind=any lets this four-byte body be saved although it is not a puzzle.
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                    QStringLiteral("\t\ttz=America/New_York; at=06:00; kind=any; wait=0"),
                                Date(2024, 3, 8), Date(2024, 3, 9));
    QCOMPARE(outcome.log, QStringLiteral("cs240308.puz ... OK\ncs240309.puz ... Skipped (not yet published)\n"));
    // Only the 8th was asked for; the 9th was held back without a connection.
    QCOMPARE(server.Connections(), 1);
}

void tst_RunOptions::daysOutsideTheSourcesDates()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    // from and until both name 2 January, so the 1st and the 3rd fall outside and only one
    // connection is made.
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                    QStringLiteral("\t\tfrom=2024-01-02; until=2024-01-02; kind=any; wait=0"),
                                Date(2024, 1, 1), Date(2024, 1, 3));
    QCOMPARE(outcome.log, QStringLiteral("cs240101.puz ... Skipped (outside the source's dates)\n"
                                         "cs240102.puz ... OK\n"
                                         "cs240103.puz ... Skipped (outside the source's dates)\n"));
    QCOMPARE(server.Connections(), 1);
}

void tst_RunOptions::badBodiesDoNotReplaceAGoodFile_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("result");
    // Each row's download must be refused, leaving the good copy already in the folder untouched
    // and no partial download behind.
    QTest::newRow("empty body") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << ""
                                << "Rejected (empty file)";
    // Even with kind=any an empty body is refused.
    QTest::newRow("empty body, any kind") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << "kind=any"
                                          << "Rejected (empty file)";
    QTest::newRow("login page") << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html>\n"
                                              "<html><body>Please log in</body></html>")
                                << ""
                                << "Rejected (an HTML page, not a puz file)";
    QByteArray changed = PuzFile().Bytes();
    // One byte inside the puzzle is altered, so the bytes still start like a puzzle but its
    // checksums no longer agree.
    changed[0x40] = 'Z';
    QTest::newRow("puzzle with a changed byte") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + changed << ""
                                                << "Rejected (puz checksums do not match)";
    // An HTTP/1.0 reply with no Transfer-Encoding header, so the chunk-size line and the closing
    // zero chunk count as part of the body. The body then no longer starts the way a puzzle does.
    QTest::newRow("chunk framing saved as the body")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n1a4\r\n") + PuzFile().Bytes() + "\r\n0\r\n\r\n"
        << ""
        << "Rejected (not a puz file)";
    // The default test puzzle is below 100000 bytes, so min=100000 rejects an otherwise valid
    // file.
    QTest::newRow("smaller than the source's least size")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + PuzFile().Bytes() << "min=100000"
        << "Rejected (smaller than 100000 bytes)";
}

void tst_RunOptions::badBodiesDoNotReplaceAGoodFile()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, options);
    QFETCH(QString, result);
    const QByteArray good = PuzFile().Bytes();
    // A good file already sits under the day's name, and the refused download must not overwrite
    // it.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs240101.puz")), good);
    ScriptedHttpServer server;
    server.AddReply(reply);
    const Outcome outcome =
        Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) + QStringLiteral("\t\t") + options,
            Date(2024, 1, 1), Date(2024, 1, 1));
    QCOMPARE(outcome.log, QStringLiteral("cs240101.puz ... ") + result + QLatin1Char('\n'));
    // The good file must still hold exactly its original bytes.
    QCOMPARE(_downloads.Child(QStringLiteral("cs240101.puz")).ReadAll(), good);
    // No leftover part files may remain in the download folder after a rejection.
    QCOMPARE(DailyFiles::PartFiles(_downloads.Path()), QStringList());
}

void tst_RunOptions::sameFileTwice_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("size");             // of the puzzle served for both days
    QTest::addColumn<bool>("dayBeforeThere");  // the day before is in the folder; only the second day is fetched
    QTest::addColumn<bool>("lastByteDiffers"); // in the folder's copy of the day before
    QTest::addColumn<QString>("second");
    // Small files are compared in memory when the run saved the day before, else with the file.
    QTest::newRow("rejected") << "wait=0" << 2000 << false << false << "Rejected (same as cs240101.puz)";
    // repeat=ok lets a body identical to an earlier day's be saved.
    QTest::newRow("allowed") << "wait=0; repeat=ok" << 2000 << false << false << "OK";
    QTest::newRow("the day before in the folder")
        << "wait=0" << 2000 << true << false << "Rejected (same as cs240101.puz)";
    QTest::newRow("the day before in the folder, its last byte differs") << "wait=0" << 2000 << true << true << "OK";
    // Larger ones are read back from their files.
    QTest::newRow("larger than a body held in memory")
        << "wait=0" << 400000 << false << false << "Rejected (same as cs240101.puz)";
    QTest::newRow("larger, the day before in the folder, its last byte differs")
        << "wait=0" << 400000 << true << true << "OK";
}

void tst_RunOptions::sameFileTwice()
{
    QFETCH(QString, options);
    QFETCH(int, size);
    QFETCH(bool, dayBeforeThere);
    QFETCH(bool, lastByteDiffers);
    QFETCH(QString, second);
    // The server gives yesterday's puzzle again under today's date.
    const QByteArray puzzle = PuzFile::OfSize(size, "one day").Bytes();
    // Both days are served byte for byte the same puzzle, so day 2 repeats day 1.
    TestFolders::WriteFile(FolderItem(_www + QStringLiteral("/puz/cs240101.puz")), puzzle);
    TestFolders::WriteFile(FolderItem(_www + QStringLiteral("/puz/cs240102.puz")), puzzle);
    QString log = QStringLiteral("cs240101.puz ... OK\n");
    // When the day before is already in the folder, the run covers only the 2nd, so no log line is
    // expected for the 1st.
    if (dayBeforeThere) {
        QByteArray before = puzzle;
        if (lastByteDiffers) {
            // Flipping the lowest bit of the last byte makes the files differ only at the very
            // end, so a comparison that stopped early would wrongly call them the same.
            before.back() = char(before.back() ^ 1);
        }
        TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs240101.puz")), before);
        log.clear();
    }
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // The run starts on the 2nd when the 1st is already in the folder, and otherwise on the 1st so
    // the run saves that day itself.
    const Outcome outcome =
        Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) + QStringLiteral("\t\t") + options,
            dayBeforeThere ? Date(2024, 1, 2) : Date(2024, 1, 1), Date(2024, 1, 2));
    QCOMPARE(outcome.log, log + QStringLiteral("cs240102.puz ... ") + second + QLatin1Char('\n'));
    // The second day's file is kept only when it was accepted.
    QCOMPARE(_downloads.Child(QStringLiteral("cs240102.puz")).Exists(), second == QLatin1String("OK"));
}

void tst_RunOptions::pauseBetweenFiles()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    // Three days with a pause of 0.4 s; the second is skipped as it is in the folder, so it waits
    // for nothing and sends nothing.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("cs240102.puz")), "there");
    DownloadRun run;
    // Existing files are skipped, which is how the 2nd is passed over without a request.
    run.SetSkipExisting(true);
    QString log;
    connect(&run, &DownloadRun::Log, this, [&log](const QString& text) { log += text; });
    QList<qint64> waits;
    connect(&run, &DownloadRun::Waiting, this, [&waits](const QString&, qint64 ms) { waits << ms; });
    QSignalSpy finished(&run, &DownloadRun::Finished);
    // wait=0.4 asks for 400 ms between requests. repeat=ok is needed because the same body is
    // served for every day.
    run.Start(*Source::FromLine(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                QStringLiteral("\t\twait=0.4; kind=any; repeat=ok")),
              Date(2024, 1, 1), Date(2024, 1, 3), _downloads);
    QVERIFY(finished.wait(10000));
    QCOMPARE(log, QStringLiteral("cs240101.puz ... OK\ncs240102.puz ... Skipped (exists)\ncs240103.puz ... OK\n"));
    const QList<qint64> times = server.ConnectionTimes();
    // One connection each for the 1st and the 3rd, all answered by the single scripted reply.
    QCOMPARE(times.size(), 2);
    // The first request is not delayed; the second comes at least the pause after the first answer.
    QVERIFY2(times.at(1) - times.at(0) >= 400, qPrintable(QString::number(times.at(1) - times.at(0))));
    QCOMPARE(waits.size(), 1);
    // Only one Waiting is reported, and the time already spent on the first transfer can shorten
    // it, so it lies above 0 and at most 400.
    QVERIFY(waits.first() > 0 && waits.first() <= 400);
}

void tst_RunOptions::notNowIsAskedAgain_data()
{
    QTest::addColumn<QByteArray>("busy");
    QTest::addColumn<qint64>("least"); // the least time between the two requests, in ms
    // Retry-After: 1 means one second, so the run must wait 1000 ms before asking again.
    QTest::newRow("429 with Retry-After")
        << QByteArray("HTTP/1.1 429 Too Many Requests\r\nRetry-After: 1\r\nContent-Length: 4\r\n\r\nbusy")
        << qint64(1000);
    // With no Retry-After the run falls back to a 5000 ms pause.
    QTest::newRow("503 without Retry-After")
        << QByteArray("HTTP/1.0 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy") << qint64(5000);
}

void tst_RunOptions::notNowIsAskedAgain()
{
    QFETCH(QByteArray, busy);
    QFETCH(qint64, least);
    ScriptedHttpServer server;
    server.AddReply(busy);
    // The second connection gets the file, so the repeated request succeeds.
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                    QStringLiteral("\t\tkind=any; wait=0"),
                                Date(2024, 1, 1), Date(2024, 1, 1));
    // The day's line says only how it ended.
    QCOMPARE(outcome.log, QStringLiteral("cs240101.puz ... OK\n"));
    // Exactly one pause is reported, equal to the expected delay.
    QCOMPARE(outcome.waits, QList<qint64>{least});
    const QList<qint64> times = server.ConnectionTimes();
    QCOMPARE(times.size(), 2);
    QVERIFY2(times.at(1) - times.at(0) >= least, qPrintable(QString::number(times.at(1) - times.at(0))));
    // The saved file holds the body of the successful second answer, not the busy reply.
    QCOMPARE(_downloads.Child(QStringLiteral("cs240101.puz")).ReadAll(), QByteArray("body"));
}

void tst_RunOptions::failureThatMayPassIsAskedAgain()
{
    // The first connection is broken off in the middle of the head, the second is held without a
    // word until the run gives up on it; the third is answered.
    ScriptedHttpServer server;
    server.AddReply(ScriptedHttpServer::Reply{{"HTTP/1.0 200 OK\r\nContent-Le"}, true, 2, true});
    ScriptedHttpServer::Reply silent;
    // answer = false keeps the connection open without replying, so only the 300 ms inactivity
    // timeout ends it.
    silent.answer = false;
    server.AddReply(silent);
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                    QStringLiteral("\t\tkind=any; wait=0"),
                                Date(2024, 1, 1), Date(2024, 1, 1), 300);
    QCOMPARE(outcome.log, QStringLiteral("cs240101.puz ... OK\n"));
    // Two repeats, after 2000 ms and then 8000 ms, so the pause grows between attempts.
    QCOMPARE(outcome.waits, (QList<qint64>{2000, 8000}));
    // One broken, one silent and one answered connection.
    QCOMPARE(server.Connections(), 3);

    // Asked again no more than the source allows: then the failure ends the run as ever.
    ScriptedHttpServer held;
    held.AddReply(silent);
    // retries=1 allows one attempt beyond the first, so the silent reply is met twice. The range's
    // second day is never tried, and the log has only the 1st.
    const Outcome last = Run(QStringLiteral("Daily\t") + DailyFiles::Template(held.Url(QString())) +
                                 QStringLiteral("\t\tkind=any; wait=0; retries=1"),
                             Date(2024, 1, 1), Date(2024, 1, 2), 300);
    QCOMPARE(last.log, QStringLiteral("cs240101.puz ... Error 3\n"));
    // Running out of repeats ends the whole run, not just the day.
    QCOMPARE(last.how, DownloadRun::Outcome::TransferError);
    QCOMPARE(held.Connections(), 2);
}

void tst_RunOptions::runThatOnlyFailsStops()
{
    // A backfill that runs past the archive's start: five 404s in a row end it.
    ScriptedHttpServer server;
    // Every request gets this 404. The run stops after five failures in a row, so 26 of the 31
    // days are never tried.
    server.AddReply("HTTP/1.0 404 Not Found\r\n\r\nno");
    const Outcome outcome =
        Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) + QStringLiteral("\t\twait=0"),
            Date(2024, 1, 1), Date(2024, 1, 31));
    QString expected;
    for (int day = 1; day <= 5; ++day) {
        expected += DailyFiles::Name(Date(2024, 1, day)) + QStringLiteral(" ... 404:Not Found\n");
    }
    expected += QStringLiteral("Stopped: 5 days in a row failed\n");
    QCOMPARE(outcome.log, expected);
    QCOMPARE(outcome.how, DownloadRun::Outcome::Stopped);
    // One connection per failed day and none after the stop.
    QCOMPARE(server.Connections(), 5);
}

void tst_RunOptions::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("requests");
    // Five redirects plus the final request make six connections. With six hops the sixth redirect
    // goes beyond what the run follows, so the run reports it after six connections and never asks
    // for the file.
    QTest::newRow("five hops followed") << 5 << "redirects=follow"
                                        << "OK" << 6;
    // The log shows a 302 as Moved Temporarily although these replies say Found, so the text
    // logged is not the server's reason phrase.
    QTest::newRow("a sixth hop is not") << 6 << "redirects=follow"
                                        << "302:Moved Temporarily" << 6;
    // Without redirects=follow the first 302 is reported as the day's result.
    QTest::newRow("not asked to follow") << 1 << ""
                                         << "302:Moved Temporarily" << 1;
}

void tst_RunOptions::redirects()
{
    QFETCH(int, hops);
    QFETCH(QString, options);
    ScriptedHttpServer server;
    // Odd hops send a path-only Location and even hops the full URL, so both forms are resolved.
    for (int hop = 1; hop <= hops; ++hop) {
        // Relative and absolute Locations alike.
        const QByteArray location = hop % 2 ? "/moved/" + QByteArray::number(hop) + ".bin"
                                            : server.Url(QStringLiteral("/moved/%1.bin").arg(hop)).toUtf8();
        server.AddReply("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
    }
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nthe file");
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                    QStringLiteral("\t\tkind=any; wait=0; ") + options,
                                Date(2024, 1, 1), Date(2024, 1, 1));
    QFETCH(QString, result);
    QFETCH(int, requests);
    QCOMPARE(outcome.log, QStringLiteral("cs240101.puz ... ") + result + QLatin1Char('\n'));
    QCOMPARE(server.Connections(), requests);
    const QList<QByteArray> asked = server.Requests();
    // Request i must be for /moved/i.bin, which shows each hop's Location was followed in order;
    // request 0 is the template's own URL.
    for (int i = 1; i < asked.size(); ++i) {
        QVERIFY2(asked.at(i).startsWith("GET /moved/" + QByteArray::number(i) + ".bin "), asked.at(i).constData());
    }
    // The file keeps the name its template gives it.
    QCOMPARE(_downloads.Child(QStringLiteral("cs240101.puz")).Exists(), result == QLatin1String("OK"));
    // Counting hidden files too checks that nothing else, such as a part file, is left beside the
    // result.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::Files | QDir::Hidden).size(),
             result == QLatin1String("OK") ? 1 : 0);
}

void tst_RunOptions::redirectFromHttpsToHttpIsNotFollowed()
{
    TestCertificates::Trust trust;
    ScriptedHttpServer plain;
    plain.AddReply("HTTP/1.0 200 OK\r\n\r\nin the clear");
    ScriptedHttpServer secure(TestCertificates::Server(QStringLiteral("server")));
    // The secure server's only answer is a redirect to the plain server's URL.
    secure.AddReply("HTTP/1.0 301 Moved Permanently\r\nLocation: " + plain.Url(QStringLiteral("/x.bin")).toUtf8() +
                    "\r\nContent-Length: 0\r\n\r\n");
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(secure.Url(QString())) +
                                    QStringLiteral("\t\tkind=any; wait=0; redirects=follow"),
                                Date(2024, 1, 1), Date(2024, 1, 1));
    QCOMPARE(outcome.log, QStringLiteral("cs240101.puz ... 301:Moved Permanently\n"));
    // The plain server was never contacted, so the move from https to http was refused before any
    // request.
    QCOMPARE(plain.Connections(), 0);
}

void tst_RunOptions::userAgentAndCookies()
{
    // A cookies.txt as a browser exports it: one cookie for the server's host and this path, one
    // for another path, one for another host, one expired.
    const QString cookies = _folders->Work().Path() + QStringLiteral("/cookies.txt");
    // Only the session cookie matches the server's host and the requested /puz path without having
    // expired, so it alone may be sent.
    TestFolders::WriteFile(FolderItem(cookies), "# Netscape HTTP Cookie File\n"
                                                "127.0.0.1\tFALSE\t/puz\tFALSE\t0\tsession\tabc\n"
                                                "127.0.0.1\tFALSE\t/elsewhere\tFALSE\t0\tother\tno\n"
                                                "example.org\tTRUE\t/\tFALSE\t0\tforeign\tno\n"
                                                "127.0.0.1\tFALSE\t/\tFALSE\t1000\told\tno\n");
    // Kept so the test can show, after the run, that the cookies file was not rewritten.
    const QByteArray before = FolderItem(cookies).ReadAll();
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const Outcome outcome = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                    QStringLiteral("\t\tkind=any; wait=0; agent=Tessaly test/1.0; cookies=") + cookies,
                                Date(2024, 1, 1), Date(2024, 1, 1));
    QCOMPARE(outcome.log, QStringLiteral("cs240101.puz ... OK\n"));
    // The first request the scripted server recorded, the one made by this run.
    const QByteArray request = server.Requests().value(0);
    QCOMPARE(ScriptedHttpServer::HeaderOf(request, "User-Agent"), QByteArray("Tessaly test/1.0"));
    QCOMPARE(ScriptedHttpServer::HeaderOf(request, "Cookie"), QByteArray("session=abc"));
    // The file is only read.
    QCOMPARE(FolderItem(cookies).ReadAll(), before);

    // Without the options, neither header is sent.
    const Outcome plain = Run(QStringLiteral("Daily\t") + DailyFiles::Template(server.Url(QString())) +
                                  QStringLiteral("\t\tkind=any; wait=0; repeat=ok"),
                              Date(2024, 1, 2), Date(2024, 1, 2));
    // This second run passes only because of repeat=ok, since the same body was already saved for
    // the 1st.
    QCOMPARE(plain.log, QStringLiteral("cs240102.puz ... OK\n"));
    // Checked on the lower-cased raw request, so neither header may appear under any
    // capitalization.
    QVERIFY(!server.Requests().value(1).toLower().contains("user-agent"));
    QVERIFY(!server.Requests().value(1).toLower().contains("cookie"));
}

QTEST_GUILESS_MAIN(tst_RunOptions)
#include "tst_RunOptions.moc"
