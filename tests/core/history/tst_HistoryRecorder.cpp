// The history of real runs from local servers, as the fetch entry tells it about each day: what
// is written for each day, the hash of a file read along while it grew, and a history that cannot
// be kept.
#include "core/base/Clock.h"
#include "core/download/DownloadRun.h"
#include "core/download/Source.h"
#include "core/fetch/Fetcher.h"
#include "core/history/HistoryRecorder.h"
#include "support/DailyFiles.h"
#include "support/LocalServers.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

QString Sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs `source` over the days into `folder`, keeping the history at `db`, and waits for the end
// (by then the history is written).
bool RunDays(Fetcher& fetcher, const QString& db, const Source& source, const Date& first, const Date& last,
             const QString& folder)
{
    QSignalSpy finished(&fetcher, &Fetcher::Finished);
    FetchRequest request;
    request.jobs = {FetchJob{source, folder, first, last, {}}};
    request.historyPath = db;
    fetcher.Start(request);
    return finished.size() == 1 || finished.wait(60000);
}

} // namespace

class tst_HistoryRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void recordsEveryDay();
    void hashesAFileWhileItGrows_data();
    void hashesAFileWhileItGrows();
    void historyThatCannotBeKeptIsSaidOncePerRun_data();
    void historyThatCannotBeKeptIsSaidOncePerRun();

private:
    std::unique_ptr<TestFolders> _folders;
    QString _www;
    QString _downloads;
    QString _db;
};

void tst_HistoryRecorder::init()
{
    // No pause between files: the tests that are about pacing say so themselves.
    DownloadRun::SetPacingForTesting([](RunPacing& pacing) { pacing.waitMilliseconds = 0; });
    Clock::SetNowForTesting(QDateTime(QDate(2008, 3, 4), QTime(9, 0)));
    _folders = std::make_unique<TestFolders>();
    _www = _folders->Work().Path() + QStringLiteral("/www");
    _downloads = _folders->Work().Path() + QStringLiteral("/downloads");
    QDir().mkpath(_www + QStringLiteral("/puz"));
    QDir().mkpath(_downloads);
    _db = History::DefaultPath();
}

void tst_HistoryRecorder::cleanup()
{
    DownloadRun::SetPacingForTesting({});
    _folders.reset();
    Clock::ResetForTesting();
}

void tst_HistoryRecorder::recordsEveryDay()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    QFile::remove(_www + QStringLiteral("/puz/cs080228.puz"));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    const Source source(QStringLiteral("Daily"), DailyFiles::Template(server.Url(QString())));

    Fetcher fetcher;
    QSignalSpy unavailable(&fetcher, &Fetcher::HistoryUnavailable);
    QSignalSpy bodies(&fetcher, &Fetcher::BodyStarted);
    QVERIFY(RunDays(fetcher, _db, source, Date(2008, 2, 27), Date(2008, 2, 29), _downloads));
    QCOMPARE(unavailable.size(), 0);
    // The days' files are small: they are hashed from memory, and no file is followed for them.
    QCOMPARE(bodies.size(), 0);
    QCOMPARE(_db, _folders->UserData().Path() + QStringLiteral("/history.sqlite"));

    History h;
    QVERIFY2(h.Open(_db, History::Mode::ReadOnly), qPrintable(h.Error()));
    QCOMPARE(h.RememberedFolder(QStringLiteral("Daily")), _downloads);
    const QHash<QDate, DayHistory> days =
        h.Days(QStringLiteral("Daily"), _downloads, QDate(2008, 2, 1), QDate(2008, 3, 31));
    QCOMPARE(days.size(), 3);
    for (const QDate& d : {QDate(2008, 2, 27), QDate(2008, 2, 29)}) {
        const HistoryEntry& e = days[d].last;
        QCOMPARE(e.kind, QStringLiteral("ok"));
        QCOMPARE(e.result, QStringLiteral("OK"));
        QCOMPARE(e.status, 200);
        QCOMPARE(e.source, QStringLiteral("Daily"));
        QCOMPARE(e.urlTemplate, source.urlTemplate);
        QCOMPARE(e.bytes, served.value(e.fileName).size());
        QCOMPARE(e.sha256, Sha(served.value(e.fileName)));
        QCOMPARE(e.at, Clock::CurrentDateTime());
    }
    const HistoryEntry& missing = days[QDate(2008, 2, 28)].last;
    QCOMPARE(missing.fileName, QStringLiteral("cs080228.puz"));
    QCOMPARE(missing.kind, QStringLiteral("http-status"));
    QCOMPARE(missing.result, QStringLiteral("404:Not Found"));
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.sha256, QString());
}

void tst_HistoryRecorder::hashesAFileWhileItGrows_data()
{
    // Sent in pieces with pauses between them. A body the run holds in memory is hashed from
    // there when it ends; a larger one is read from its temporary file as each piece lands. Either
    // way the hash must be the whole file's.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    QTest::addColumn<bool>("followed"); // in its file, as it grows
    QTest::newRow("40 KiB, held") << (40 << 10) << (8 << 10) << false;
    QTest::newRow("300 KiB, past what is held") << (300 << 10) << (64 << 10) << true;
    QTest::newRow("12 MiB") << (12 << 20) << (1 << 20) << true;
}

void tst_HistoryRecorder::hashesAFileWhileItGrows()
{
    QFETCH(int, size);
    QFETCH(int, piece);
    QFETCH(bool, followed);
    QByteArray body(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(body.data()), body.size() / 4);
    ScriptedHttpServer server;
    ScriptedHttpServer::Reply reply;
    reply.pieces << "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    for (int at = 0; at < body.size(); at += piece) {
        reply.pieces << body.mid(at, piece);
    }
    reply.pauseMilliseconds = 20;
    server.AddReply(reply);
    const Source source(QStringLiteral("Big"), server.Url(QStringLiteral("/big.bin")));

    Fetcher fetcher;
    QSignalSpy bodies(&fetcher, &Fetcher::BodyStarted);
    QSignalSpy reports(&fetcher, &Fetcher::DayDone);
    QVERIFY(RunDays(fetcher, _db, source, Date(2008, 3, 4), Date(2008, 3, 4), _downloads));
    QCOMPARE(!bodies.isEmpty(), followed);
    // The day's report carries the hash the history keeps: computed once.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(1).value<DayReport>().sha256, Sha(body));
    // A body held in memory is not carried on once hashed.
    QVERIFY(reports.at(0).at(1).value<DayReport>().content.isEmpty());
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/big.bin")).Size(), body.size());

    History h;
    QVERIFY(h.Open(_db, History::Mode::ReadOnly));
    const DayHistory day =
        h.Days(QStringLiteral("Big"), _downloads, QDate(2008, 3, 4), QDate(2008, 3, 4)).value(QDate(2008, 3, 4));
    QCOMPARE(day.last.bytes, body.size());
    QCOMPARE(day.last.sha256, Sha(body));
}

void tst_HistoryRecorder::historyThatCannotBeKeptIsSaidOncePerRun_data()
{
    QTest::addColumn<QString>("problem");
    QTest::newRow("corrupt file") << "corrupt";
    QTest::newRow("data folder is a file") << "no folder";
}

void tst_HistoryRecorder::historyThatCannotBeKeptIsSaidOncePerRun()
{
    QFETCH(QString, problem);
    QByteArray corrupt;
    QString db = _db;
    if (problem == QLatin1String("corrupt")) {
        corrupt = QByteArray(8192, 'x');
        TestFolders::WriteFile(FolderItem(db), corrupt);
    } else {
        TestFolders::WriteFile(FolderItem(_folders->Work().Path() + QStringLiteral("/file")), "x");
        db = _folders->Work().Path() + QStringLiteral("/file/history.sqlite");
    }
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    const Source source(QStringLiteral("Daily"), DailyFiles::Template(server.Url(QString())));

    Fetcher fetcher;
    QSignalSpy unavailable(&fetcher, &Fetcher::HistoryUnavailable);
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(RunDays(fetcher, db, source, Date(2008, 2, 27), Date(2008, 2, 29), _downloads));
        QCOMPARE(fetcher.DaysNotOk(), 0);
        QTest::qWait(20); // a second report, were there one, would be queued by now
        QCOMPARE(unavailable.size(), round);
        QVERIFY2(unavailable.last().at(0).toString().startsWith(db + QStringLiteral(": ")),
                 qPrintable(unavailable.last().at(0).toString()));
    }
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + it.key()).ReadAll(), it.value());
    }
    if (!corrupt.isEmpty()) {
        QCOMPARE(FolderItem(db).ReadAll(), corrupt);
    }
}

QTEST_GUILESS_MAIN(tst_HistoryRecorder)
#include "tst_HistoryRecorder.moc"
