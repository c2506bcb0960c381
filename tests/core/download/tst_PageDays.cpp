/*
 * Drives DownloadRun against scripted HTTP servers and a local web server for sources whose day
 * URL names a page rather than the file: the options field's link= regular expression or json=
 * path picks the file's address out of that page. Each test scripts the replies in order, runs the
 * days through RunToEnd, then checks the log text, the day reports, the request lines the server
 * received and what is left in the downloads folder. init turns pacing waits off and makes a fresh
 * downloads folder for every test; cleanup restores the pacing and removes the folders.
 */
#include "core/download/DownloadRun.h"
#include "core/fetch/Fetcher.h"
#include "core/history/History.h"
#include "support/LocalServers.h"
#include "support/PuzFile.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// Days whose file is found on the day's page or in its JSON: the run asks for the page, then for
// the file, over one kept connection; header lines, names and what each file holds.
class tst_PageDays : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pageThenFile_data();
    void pageThenFile();
    void fileOnAnotherServer();
    void sameFileAsTheDayBefore_data();
    void sameFileAsTheDayBefore();
    void cancelWhileThePageIsAsked_data();
    void cancelWhileThePageIsAsked();
    void skipExistingAsksOnlyForThePage_data();
    void skipExistingAsksOnlyForThePage();
    void headerLinesOnEveryRequest();
    void headerLinesOfAnEarlierSourceGo();
    void puzzleDetailsAndServerTime_data();
    void puzzleDetailsAndServerTime();
    void onlyMissingDays_data();
    void onlyMissingDays();

private:
    // What one run left behind: the Log text joined in order, every DayDone report in order, and
    // the Finished outcome. how stays Cancelled when Finished never came, so such a run fails the
    // outcome checks.
    struct Outcome
    {
        QString log;
        QList<DayReport> reports;
        DownloadRun::Outcome how = DownloadRun::Outcome::Cancelled;
    };
    Outcome RunToEnd(DownloadRun& run, const Source& source, const Date& first, const Date& last);
    // Builds a whole 200 response whose Content-Length is the body's byte count; extra must be
    // complete header lines ending in CRLF, since it goes before the blank line. Answer("PUZ")
    // gives a length of 3.
    static QByteArray Answer(const QByteArray& body, const QByteArray& extra = QByteArray())
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
    }
    // Wraps one complete response as a reply and keeps its connection open, so a page and its file
    // can come over one connection and Connections() can be checked as 1.
    static ScriptedHttpServer::Reply Kept(const QByteArray& whole)
    {
        ScriptedHttpServer::Reply reply{{whole}};
        reply.keepAlive = true;
        return reply;
    }
    // The requests of every connection, one by one.
    static QList<QByteArray> EachRequest(const ScriptedHttpServer& server);

    // Owns the work folders; reset in cleanup so each test starts with new ones.
    std::unique_ptr<TestFolders> _folders;
    // The folder every run saves into, made by init.
    FolderItem _downloads;
};

void tst_PageDays::init()
{
    // With no wait between days, runs of two days finish quickly. The hook is static, so cleanup
    // sets it back to empty.
    DownloadRun::SetPacingForTesting([](RunPacing& pacing) { pacing.waitMilliseconds = 0; });
    _folders = std::make_unique<TestFolders>();
    _downloads = _folders->Work().Child(QStringLiteral("downloads"));
    QDir().mkpath(_downloads.Path());
}

void tst_PageDays::cleanup()
{
    DownloadRun::SetPacingForTesting({});
    _folders.reset();
}

// Collects Log and DayDone through lambdas that capture the local outcome by reference; both
// connections are dropped before returning, so a run used twice, as in
// headerLinesOfAnEarlierSourceGo, never writes into an Outcome that has gone out of scope.
tst_PageDays::Outcome tst_PageDays::RunToEnd(DownloadRun& run, const Source& source, const Date& first,
                                             const Date& last)
{
    Outcome outcome;
    const QMetaObject::Connection logging =
        connect(&run, &DownloadRun::Log, this, [&outcome](const QString& text) { outcome.log += text; });
    const QMetaObject::Connection reporting = connect(
        &run, &DownloadRun::DayDone, this, [&outcome](const DayReport& report) { outcome.reports.append(report); });
    QSignalSpy finished(&run, &DownloadRun::Finished);
    run.Start(source, first, last, _downloads);
    // Finished may already have come inside Start, for example when name= and skip existing need
    // no request at all; waiting then would only time out after 30 seconds.
    if (finished.isEmpty()) {
        finished.wait(30000);
    }
    disconnect(logging);
    disconnect(reporting);
    // Only exactly one Finished counts; none or more than one leaves how at Cancelled.
    if (finished.size() == 1) {
        outcome.how = finished.first().at(0).value<DownloadRun::Outcome>();
    }
    return outcome;
}

// Splits each connection's received bytes at every CRLF CRLF, keeping that end in each piece, and
// drops bytes after the last one. This counts header blocks only, which is enough for GET requests
// without a body: two GETs on one kept connection give two entries.
QList<QByteArray> tst_PageDays::EachRequest(const ScriptedHttpServer& server)
{
    QList<QByteArray> requests;
    for (const QByteArray& connection : server.Requests()) {
        qsizetype at = 0;
        while (at < connection.size()) {
            const qsizetype end = connection.indexOf("\r\n\r\n", at);
            if (end < 0) {
                break;
            }
            requests.append(connection.mid(at, end + 4 - at));
            at = end + 4;
        }
    }
    return requests;
}

// Builds a source named Pages from a URL template and an options string.
Source PageSource(const QString& urlTemplate, const QString& options)
{
    Source source(QStringLiteral("Pages"), urlTemplate);
    source.SetOptionsField(options);
    return source;
}

void tst_PageDays::pageThenFile_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QList<QByteArray>>("replies"); // in order; %PORT% is the server's port
    QTest::addColumn<QString>("log");
    QTest::addColumn<QList<QByteArray>>("requestLines");
    QTest::addColumn<QString>("saved"); // the file the day saved, holding "PUZ"; empty: none
    // The group captures an href value containing .puz, with any query after it; the run resolves
    // it against the page's address and asks for it next.
    const QString link = QStringLiteral("kind=any; link=href=\"([^\"]+\\.puz[^\"]*)\"");
    const QByteArray file = Answer("PUZ");
    // Relative to the page: /day/20240304.html with files/7f3a9c.puz is asked as
    // /day/files/7f3a9c.puz, and the saved name is the last path part.
    QTest::newRow("relative link") << link << QList<QByteArray>{Answer("<a href=\"files/7f3a9c.puz\">x</a>"), file}
                                   << "7f3a9c.puz ... OK\n"
                                   << QList<QByteArray>{"GET /day/20240304.html", "GET /day/files/7f3a9c.puz"}
                                   << "7f3a9c.puz";
    // %PORT% is filled in by the test body, as the port is known only once the server exists.
    QTest::newRow("absolute link") << link
                                   << QList<QByteArray>{Answer("<a href=\"http://127.0.0.1:%PORT%/a/b.puz\">"), file}
                                   << "b.puz ... OK\n"
                                   << QList<QByteArray>{"GET /day/20240304.html", "GET /a/b.puz"} << "b.puz";
    // &amp; in the page becomes & in the request, and the query is not part of the saved name,
    // which is just get.puz.
    QTest::newRow("ampersand entity in the link")
        << link << QList<QByteArray>{Answer("<a href=\"/get.puz?id=7&amp;day=4\">"), file} << "get.puz ... OK\n"
        << QList<QByteArray>{"GET /day/20240304.html", "GET /get.puz?id=7&day=4"} << "get.puz";
    // json= is a path of keys from the top object; its string value is used like a matched link,
    // here /f/j.puz.
    QTest::newRow("JSON page") << "kind=any; json=/puzzle/download"
                               << QList<QByteArray>{Answer(R"({"puzzle": {"download": "/f/j.puz"}})"), file}
                               << "j.puz ... OK\n"
                               << QList<QByteArray>{"GET /day/20240304.html", "GET /f/j.puz"} << "j.puz";
    // name= gives the saved name from the day's date, whatever the link's own name.
    QTest::newRow("name= names the file")
        << link + QStringLiteral("; name=cw-<YYYY>-<MM>-<DD>.puz")
        << QList<QByteArray>{Answer("<a href=\"/f/7f3a9c.puz\">"), file} << "cw-2024-03-04.puz ... OK\n"
        << QList<QByteArray>{"GET /day/20240304.html", "GET /f/7f3a9c.puz"} << "cw-2024-03-04.puz";
    // With no file found the log line names the page, 20240304.html, and the day counts as not OK.
    QTest::newRow("page without a match") << link << QList<QByteArray>{Answer("<p>No puzzle today</p>")}
                                          << "20240304.html ... Rejected (no link on the day's page)\n"
                                          << QList<QByteArray>{"GET /day/20240304.html"} << "";
    // A match that is not an http address is treated like no match at all.
    QTest::newRow("match that is no web address") << link << QList<QByteArray>{Answer("<a href=\"mailto:x@y.puz\">")}
                                                  << "20240304.html ... Rejected (no link on the day's page)\n"
                                                  << QList<QByteArray>{"GET /day/20240304.html"} << "";
    // A number at the JSON path does not count as a link; only a string does.
    QTest::newRow("JSON value no string")
        << "kind=any; json=/puzzle/download" << QList<QByteArray>{Answer(R"({"puzzle": {"download": 17}})")}
        << "20240304.html ... Rejected (no such value in the day's JSON)\n"
        << QList<QByteArray>{"GET /day/20240304.html"} << "";
    // With name= even a failed day is logged under that name: <D> gives 4 for the 4th.
    QTest::newRow("name= and no match") << link + QStringLiteral("; name=cw-<D>.puz")
                                        << QList<QByteArray>{Answer("nothing")}
                                        << "cw-4.puz ... Rejected (no link on the day's page)\n"
                                        << QList<QByteArray>{"GET /day/20240304.html"} << "";
    // An HTTP error on the page is logged as code:reason, and no file is asked for.
    QTest::newRow("page not found") << link << QList<QByteArray>{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}
                                    << "20240304.html ... 404:Not Found\n"
                                    << QList<QByteArray>{"GET /day/20240304.html"} << "";
    // With redirects=follow the 302 is followed and the link resolved against the new address
    // /moved/today.html, giving /moved/p.puz.
    QTest::newRow("redirect of the page followed")
        << link + QStringLiteral("; redirects=follow")
        << QList<QByteArray>{"HTTP/1.1 302 Found\r\nLocation: /moved/today.html\r\nContent-Length: 0\r\n\r\n",
                             Answer("<a href=\"p.puz\">"), file}
        << "p.puz ... OK\n"
        << QList<QByteArray>{"GET /day/20240304.html", "GET /moved/today.html", "GET /moved/p.puz"} << "p.puz";
    // A 9 MiB page is over the 8 MiB limit, so the day is rejected though the page holds nothing
    // else wrong.
    QTest::newRow("page larger than 8 MiB") << link << QList<QByteArray>{Answer(QByteArray(9 * 1024 * 1024, 'a'))}
                                            << "20240304.html ... Rejected (the day's page is larger than 8 MiB)\n"
                                            << QList<QByteArray>{"GET /day/20240304.html"} << "";
    // A failed file request is logged under the file's name, not the page's.
    QTest::newRow("file not found") << link
                                    << QList<QByteArray>{Answer("<a href=\"/f/gone.puz\">"),
                                                         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}
                                    << "gone.puz ... 404:Not Found\n"
                                    << QList<QByteArray>{"GET /day/20240304.html", "GET /f/gone.puz"} << "";
}

void tst_PageDays::pageThenFile()
{
    QFETCH(QString, options);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QString, log);
    QFETCH(QList<QByteArray>, requestLines);
    QFETCH(QString, saved);
    ScriptedHttpServer server;
    // reply is a copy, so replacing %PORT% leaves the data row as it was.
    for (QByteArray reply : replies) {
        if (reply.contains("%PORT%")) {
            // Only the body is kept and Answer rebuilds the head, because putting in the port
            // changes the body's length and so its Content-Length.
            const qsizetype head = reply.indexOf("\r\n\r\n") + 4;
            reply = Answer(reply.mid(head).replace("%PORT%", QByteArray::number(server.Port())));
        }
        server.AddReply(Kept(reply));
    }
    // A file named like the day's page sits in the downloads folder: the page must never be saved
    // there, and this file must keep its bytes.
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("20240304.html")), "not to be touched");
    DownloadRun run;
    const Outcome outcome = RunToEnd(run, PageSource(server.Url(QStringLiteral("/day/<YYYY><MM><DD>.html")), options),
                                     Date(2024, 3, 4), Date(2024, 3, 4));
    QCOMPARE(outcome.log, log);
    QCOMPARE(outcome.how, DownloadRun::Outcome::AllDaysDone);
    // A day with no saved file counts as not OK, even though the run still ends with all days
    // done.
    QCOMPARE(run.DaysNotOk(), saved.isEmpty() ? 1 : 0);
    const QList<QByteArray> requests = EachRequest(server);
    QCOMPARE(requests.size(), requestLines.size());
    for (int i = 0; i < requests.size(); ++i) {
        // " HTTP/1.1" and CRLF are appended, so a longer path that only starts the same way does
        // not pass; on failure the whole request is shown.
        QVERIFY2(requests.at(i).startsWith(requestLines.at(i) + " HTTP/1.1\r\n"), requests.at(i).constData());
    }
    // The page and its file come over one kept connection.
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(outcome.reports.size(), 1);
    // Hidden files are listed too, so any hidden file left behind would make the list differ.
    const QStringList files = QDir(_downloads.Path()).entryList(QDir::Files | QDir::Hidden);
    if (saved.isEmpty()) {
        QCOMPARE(files, QStringList{"20240304.html"});
        QCOMPARE(outcome.reports.first().savedPath, QString());
    } else {
        QCOMPARE(files, (QStringList{"20240304.html", saved}));
        QCOMPARE(_downloads.Child(saved).ReadAll(), QByteArray("PUZ"));
        QCOMPARE(outcome.reports.first().fileName, saved);
        QCOMPARE(outcome.reports.first().savedPath, _downloads.Child(saved).Path());
        // No puzzle, so nothing said of one; no Last-Modified, so no server time.
        QVERIFY(!outcome.reports.first().puzzle);
        QVERIFY(!outcome.reports.first().lastModified.isValid());
    }
    QCOMPARE(_downloads.Child(QStringLiteral("20240304.html")).ReadAll(), QByteArray("not to be touched"));
}

void tst_PageDays::fileOnAnotherServer()
{
    ScriptedHttpServer pages;
    ScriptedHttpServer files;
    // The link is an absolute address on a second server, so the file is asked there and the pages
    // server gets only the page request.
    pages.AddReply(Kept(Answer("<a href=\"" + files.Url(QStringLiteral("/cdn/x.puz")).toUtf8() + "\">")));
    files.AddReply(Kept(Answer("PUZ")));
    DownloadRun run;
    const Outcome outcome = RunToEnd(
        run, PageSource(pages.Url(QStringLiteral("/<YYYY>.html")), QStringLiteral("kind=any; link=href=\"([^\"]+)\"")),
        Date(2024, 3, 4), Date(2024, 3, 4));
    QCOMPARE(outcome.log, QStringLiteral("x.puz ... OK\n"));
    QCOMPARE(EachRequest(pages).size(), 1);
    QCOMPARE(EachRequest(files).size(), 1);
    QVERIFY(EachRequest(files).first().startsWith("GET /cdn/x.puz HTTP/1.1\r\n"));
    QCOMPARE(_downloads.Child(QStringLiteral("x.puz")).ReadAll(), QByteArray("PUZ"));
}

void tst_PageDays::skipExistingAsksOnlyForThePage_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("log");
    // With name= the file is known before asking: nothing is asked. Without, the page says which
    // file it is, and only the file is not asked for.
    QTest::newRow("name=") << "kind=any; link=href=\"([^\"]+)\"; name=have.puz" << 0
                           << "have.puz ... Skipped (exists)\n";
    QTest::newRow("no name=") << "kind=any; link=href=\"([^\"]+)\"" << 1 << "have.puz ... Skipped (exists)\n";
}

// With skip existing set, the have.puz already in the folder keeps its contents, and a skipped day
// counts as OK.
void tst_PageDays::skipExistingAsksOnlyForThePage()
{
    QFETCH(QString, options);
    QFETCH(int, requests);
    QFETCH(QString, log);
    ScriptedHttpServer server;
    server.AddReply(Kept(Answer("<a href=\"/f/have.puz\">")));
    // NEW would be sent only if the file were asked for; the request count and the unchanged
    // contents show that it was not.
    server.AddReply(Kept(Answer("NEW")));
    TestFolders::WriteFile(_downloads.Child(QStringLiteral("have.puz")), "mine");
    DownloadRun run;
    run.SetSkipExisting(true);
    const Outcome outcome = RunToEnd(run, PageSource(server.Url(QStringLiteral("/<YYYY>.html")), options),
                                     Date(2024, 3, 4), Date(2024, 3, 4));
    QCOMPARE(outcome.log, log);
    QCOMPARE(run.DaysNotOk(), 0);
    QCOMPARE(EachRequest(server).size(), requests);
    QCOMPARE(_downloads.Child(QStringLiteral("have.puz")).ReadAll(), QByteArray("mine"));
}

void tst_PageDays::cancelWhileThePageIsAsked_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("log");
    // Before the page answers, the file's name is unknown, so without name= the cancelled day is
    // logged under the page's name.
    QTest::newRow("no name=") << "link=x"
                              << "20240304.html ... Cancelled\n";
    QTest::newRow("name=") << "link=x; name=n<D>.puz"
                           << "n4.puz ... Cancelled\n";
}

// The server takes the connection but never answers, so the run is held on the first day's page
// when Cancel is called.
void tst_PageDays::cancelWhileThePageIsAsked()
{
    QFETCH(QString, options);
    QFETCH(QString, log);
    ScriptedHttpServer server;
    ScriptedHttpServer::Reply silent;
    silent.answer = false;
    server.AddReply(silent);
    DownloadRun run;
    QString written;
    connect(&run, &DownloadRun::Log, this, [&written](const QString& text) { written += text; });
    QSignalSpy started(&run, &DownloadRun::DayStarted);
    QSignalSpy finished(&run, &DownloadRun::Finished);
    run.Start(PageSource(server.Url(QStringLiteral("/day/<YYYY><MM><DD>.html")), options), Date(2024, 3, 4),
              Date(2024, 3, 5), _downloads);
    // Waits for the first page request; the 5th has not started, as DayStarted came only once.
    QTRY_COMPARE(server.Connections(), 1);
    QCOMPARE(started.size(), 1);
    run.Cancel();
    // Finished is checked with no wait, so it must come during Cancel itself.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<DownloadRun::Outcome>(), DownloadRun::Outcome::Cancelled);
    QCOMPARE(written, log);
    // Nothing is left in the folder, not even a partly written file.
    QCOMPARE(QDir(_downloads.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_PageDays::sameFileAsTheDayBefore_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("log");
    const QString link = QStringLiteral("kind=any; link=href=\"([^\"]+)\"");
    // A day whose file holds the same bytes as the day before is rejected, naming that earlier
    // file.
    QTest::newRow("rejected") << link << "a.puz ... OK\nb.puz ... Rejected (same as a.puz)\n";
    // repeat=ok lets the same bytes be saved again under the new name.
    QTest::newRow("repeat=ok") << link + QStringLiteral("; repeat=ok") << "a.puz ... OK\nb.puz ... OK\n";
}

void tst_PageDays::sameFileAsTheDayBefore()
{
    // The second day's page links to a file of another name that holds the first day's bytes.
    QFETCH(QString, options);
    QFETCH(QString, log);
    // Four replies on one connection, page, file, page, file; with <D> the pages are /4.html and
    // /5.html.
    ScriptedHttpServer server;
    server.AddReply(Kept(Answer("<a href=\"/f/a.puz\">")));
    server.AddReply(Kept(Answer("SAME")));
    server.AddReply(Kept(Answer("<a href=\"/f/b.puz\">")));
    server.AddReply(Kept(Answer("SAME")));
    DownloadRun run;
    const Outcome outcome =
        RunToEnd(run, PageSource(server.Url(QStringLiteral("/<D>.html")), options), Date(2024, 3, 4), Date(2024, 3, 5));
    QCOMPARE(outcome.log, log);
}

void tst_PageDays::headerLinesOnEveryRequest()
{
    ScriptedHttpServer server;
    server.AddReply(Kept(Answer("<a href=\"/f/a.puz\">")));
    server.AddReply(Kept(Answer("PUZ")));
    DownloadRun run;
    // header= lines go on the page request and the file request alike; a value may hold = and
    // spaces, as a=b c does.
    const Outcome outcome = RunToEnd(
        run,
        PageSource(
            server.Url(QStringLiteral("/<YYYY>.html")),
            QStringLiteral("kind=any; link=href=\"([^\"]+)\"; header=X-Token: a=b c; header=Accept: application/json; "
                           "agent=Tester/1; header=User-Agent: Override/2")),
        Date(2024, 3, 4), Date(2024, 3, 4));
    QCOMPARE(outcome.log, QStringLiteral("a.puz ... OK\n"));
    const QList<QByteArray> requests = EachRequest(server);
    QCOMPARE(requests.size(), 2);
    for (const QByteArray& request : requests) {
        QCOMPARE(ScriptedHttpServer::HeaderOf(request, "X-Token"), QByteArray("a=b c"));
        QCOMPARE(ScriptedHttpServer::HeaderOf(request, "Accept"), QByteArray("application/json"));
        // A header line of the source wins over the agent= option.
        QCOMPARE(ScriptedHttpServer::HeaderOf(request, "User-Agent"), QByteArray("Override/2"));
        // Each request carries X-Token exactly once.
        QCOMPARE(request.count("\r\nX-Token:"), 1);
    }
}

// One DownloadRun is used for two sources in a row; header lines from the first source's options
// must not be sent for the second.
void tst_PageDays::headerLinesOfAnEarlierSourceGo()
{
    ScriptedHttpServer server;
    server.AddReply(Kept(Answer("PUZ")));
    DownloadRun run;
    Source first(QStringLiteral("A"), server.Url(QStringLiteral("/a<D>.puz")));
    first.SetOptionsField(QStringLiteral("kind=any; header=X-Secret: for A only"));
    Source second(QStringLiteral("B"), server.Url(QStringLiteral("/b<D>.puz")));
    second.SetOptionsField(QStringLiteral("kind=any"));
    // These URLs name the file itself, with no page: /a<D>.puz gives a4.puz for the 4th.
    QCOMPARE(RunToEnd(run, first, Date(2024, 3, 4), Date(2024, 3, 4)).log, QStringLiteral("a4.puz ... OK\n"));
    QCOMPARE(RunToEnd(run, second, Date(2024, 3, 4), Date(2024, 3, 4)).log, QStringLiteral("b4.puz ... OK\n"));
    const QList<QByteArray> requests = EachRequest(server);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(ScriptedHttpServer::HeaderOf(requests.at(0), "X-Secret"), QByteArray("for A only"));
    QVERIFY2(!requests.at(1).contains("X-Secret"), requests.at(1).constData());
}

void tst_PageDays::puzzleDetailsAndServerTime_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("title"); // as the file holds it
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("kind");
    // A 1.3 file's title is read as Latin-1, so the single byte E9 becomes é.
    QTest::newRow("1.3, Latin-1") << QByteArray("1.3") << QByteArray("Caf\xe9 Monday")
                                  << QStringLiteral("Caf\u00e9 Monday") << "";
    // A 2.0 file's title is read as UTF-8, multi-byte sequences included.
    QTest::newRow("2.0, UTF-8") << QByteArray("2.0") << QByteArray("Caf\xc3\xa9 \xe2\x80\x94 Monday")
                                << QStringLiteral("Caf\u00e9 \u2014 Monday") << "";
    // kind is appended to the link option, so with kind=any the saved file is still read for its
    // details.
    QTest::newRow("2.0, kind=any") << QByteArray("2.0") << QByteArray("Zo\xc3\xab") << QStringLiteral("Zo\u00eb")
                                   << "; kind=any";
}

void tst_PageDays::puzzleDetailsAndServerTime()
{
    // nginx serves the day's page and the file it links to, on one kept connection, with the
    // file's Last-Modified time.
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, title);
    QFETCH(QString, expected);
    QFETCH(QString, kind);
    // The folder the local web server serves: the day's page at its top and the file under files.
    const QString www = _folders->Work().Path() + QStringLiteral("/www");
    QDir().mkpath(www + QStringLiteral("/files"));
    PuzFile puz;
    puz.version = version;
    puz.title = title;
    puz.author = "A. Setter";
    const FolderItem served(www + QStringLiteral("/files/7f3a9c.puz"));
    TestFolders::WriteFile(served, puz.Bytes());
    TestFolders::WriteFile(FolderItem(www + QStringLiteral("/20240304.html")),
                           "<html><a href=\"files/7f3a9c.puz\">Today's puzzle</a></html>");
    // The served file's modification time is set before the server starts; the report must give it
    // back as the server's Last-Modified time.
    const QDateTime serverTime(QDate(2024, 3, 3), QTime(22, 15, 7), Qt::UTC);
    {
        QFile file(served.Path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(serverTime, QFileDevice::FileModificationTime));
    }
    NginxServer server(www, 0);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    DownloadRun run;
    const Outcome outcome = RunToEnd(
        run,
        PageSource(server.Url(QStringLiteral("/<YYYY><MM><DD>.html")), QStringLiteral("link=href=\"([^\"]+)\"") + kind),
        Date(2024, 3, 4), Date(2024, 3, 4));
    QCOMPARE(outcome.log, QStringLiteral("7f3a9c.puz ... OK\n"));
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(outcome.reports.size(), 1);
    const DayReport& report = outcome.reports.first();
    QVERIFY(report.puzzle);
    QCOMPARE(report.puzzle->title, expected);
    QCOMPARE(report.puzzle->author, QStringLiteral("A. Setter"));
    QCOMPARE(report.puzzle->width, 3);
    QCOMPARE(report.puzzle->height, 3);
    QCOMPARE(report.lastModified, serverTime);
    // The saved file's own modification time is set to that server time as well.
    QCOMPARE(QFileInfo(report.savedPath).lastModified().toUTC(), serverTime);
}

void tst_PageDays::onlyMissingDays_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("secondRunRequests");
    // Without name= the file's name is known from the history only: the day fetched before is not
    // missing; the day not fetched is. With name= the folder says it.
    QTest::newRow("no name=") << "kind=any; link=href=\"([^\"]+)\"" << QStringList{"GET /day/5.html", "GET /f/5.puz"};
    QTest::newRow("name=") << "kind=any; link=href=\"([^\"]+)\"; name=n<D>.puz"
                           << QStringList{"GET /day/5.html", "GET /f/5.puz"};
}

void tst_PageDays::onlyMissingDays()
{
    QFETCH(QString, options);
    QFETCH(QStringList, secondRunRequests);
    const QString www = _folders->Work().Path() + QStringLiteral("/www");
    QDir().mkpath(www + QStringLiteral("/day"));
    QDir().mkpath(www + QStringLiteral("/f"));
    // Pages /day/4.html and /day/5.html each link to /f/<n>.puz, and the files hold different
    // bytes, PUZ4 and PUZ5, so the second day is not rejected as the same file.
    for (int day : {4, 5}) {
        TestFolders::WriteFile(FolderItem(www + QStringLiteral("/day/%1.html").arg(day)),
                               QStringLiteral("<a href=\"/f/%1.puz\">").arg(day).toUtf8());
        TestFolders::WriteFile(FolderItem(www + QStringLiteral("/f/%1.puz").arg(day)), "PUZ" + QByteArray::number(day));
    }
    NginxServer server(www, 0);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // Both fetches share this history file, which is what tells the second run that the 4th was
    // already fetched.
    const QString history = _folders->Work().Path() + QStringLiteral("/history.sqlite");
    Source source = PageSource(server.Url(QStringLiteral("/day/<D>.html")), options);
    // Runs one Fetcher job with onlyMissing set; each call makes a new Fetcher, so only the
    // history and the folder carry over between runs.
    const auto fetch = [&](const Date& first, const Date& last) {
        FetchRequest request;
        request.jobs.append(FetchJob{source, _downloads.Path(), first, last, {}});
        request.onlyMissing = true;
        request.historyPath = history;
        Fetcher fetcher;
        QSignalSpy finished(&fetcher, &Fetcher::Finished);
        fetcher.Start(request);
        // finished.size() == 1 covers a Finished already sent inside Start.
        QVERIFY(finished.size() == 1 || finished.wait(30000));
    };
    fetch(Date(2024, 3, 4), Date(2024, 3, 4));
    // The first run asks for the 4th's page and file: two request lines.
    QTRY_COMPARE(server.RequestLines().size(), 2);
    fetch(Date(2024, 3, 4), Date(2024, 3, 5));
    // The second run over the 4th and 5th adds only two more, the 5th's page and file; the 4th is
    // not asked again.
    QTRY_COMPARE(server.RequestLines().size(), 4);
    QList<QByteArray> second = server.RequestLines().mid(2);
    // Each of the second run's request lines must start with the expected method and path followed
    // by a space.
    for (int i = 0; i < secondRunRequests.size(); ++i) {
        QVERIFY2(second.at(i).startsWith(secondRunRequests.at(i).toUtf8() + ' '), second.at(i).constData());
    }
    // The history keeps what each day was saved as.
    History read;
    QVERIFY(read.Open(history, History::Mode::ReadOnly));
    const QHash<QDate, DayHistory> days =
        read.Days(source.name, _downloads.Path(), QDate(2024, 3, 4), QDate(2024, 3, 5));
    QCOMPARE(days.size(), 2);
    // The 5th, fetched only in the second run, is recorded as having succeeded.
    QVERIFY(days.value(QDate(2024, 3, 5)).everOk);
}

QTEST_GUILESS_MAIN(tst_PageDays)
#include "tst_PageDays.moc"
