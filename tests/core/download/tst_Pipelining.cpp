// Days asked for before the answer of the day in flight has come (HTTP/1.1 pipelining), against a
// server that answers in order and one that breaks off in every way a server does: each day's file
// must still be its own, each day logged once and in order.
#include "core/download/DownloadRun.h"
#include "support/DailyFiles.h"
#include "support/LocalServers.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class tst_Pipelining : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyDayGetsItsOwnAnswer_data();
    void everyDayGetsItsOwnAnswer();
    void cancelLogsNoDayOnlyAskedFor();
    void overNginx();

private:
    // Runs `source` over 2008-02-01 .. 2008-02-20 into the downloads and waits for the end.
    void Run(DownloadRun& run, const Source& source);
    static Source Daily(const QString& baseUrl, const QString& options);
    // The most requests one connection had unanswered at once, and the connections used.
    static int MostOutstanding(const QStringList& events, int connection = 0);
    static int Connections(const QStringList& events);

    std::unique_ptr<TestFolders> _folders;
    QString _www;
    QString _downloads;
    QHash<QString, QByteArray> _served;
    const Date _first{2008, 2, 1};
    const Date _last{2008, 2, 20};
};

void tst_Pipelining::init()
{
    _folders = std::make_unique<TestFolders>();
    _www = _folders->Work().Path() + QStringLiteral("/www");
    _downloads = _folders->Work().Path() + QStringLiteral("/downloads");
    QDir().mkpath(_www + QStringLiteral("/puz"));
    QDir().mkpath(_downloads);
    _served = DailyFiles::Serve(_www, _first, _last);
}

void tst_Pipelining::cleanup()
{
    _folders.reset();
}

Source tst_Pipelining::Daily(const QString& baseUrl, const QString& options)
{
    Source source(QStringLiteral("Daily"), DailyFiles::Template(baseUrl));
    source.SetOptionsField(options);
    return source;
}

void tst_Pipelining::Run(DownloadRun& run, const Source& source)
{
    QVERIFY(source.OptionsOk());
    QSignalSpy finished(&run, &DownloadRun::Finished);
    run.Start(source, _first, _last, FolderItem(_downloads));
    QVERIFY(finished.size() == 1 || finished.wait(60000));
}

int tst_Pipelining::MostOutstanding(const QStringList& events, int connection)
{
    static const QRegularExpression request(QStringLiteral("^req (\\d+) \\S+ (\\d+)$"));
    int most = 0;
    for (const QString& event : events) {
        const QRegularExpressionMatch m = request.match(event);
        if (m.hasMatch() && (connection == 0 || m.captured(1).toInt() == connection)) {
            most = qMax(most, m.captured(2).toInt());
        }
    }
    return most;
}

int tst_Pipelining::Connections(const QStringList& events)
{
    return int(events.filter(QRegularExpression(QStringLiteral("^conn "))).size());
}

void tst_Pipelining::everyDayGetsItsOwnAnswer_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("serverOptions");
    // The most requests out at once on the first connection (at least), and on any later one (at
    // most); the connections the run needed.
    QTest::addColumn<int>("firstAtLeast");
    QTest::addColumn<int>("laterAtMost");
    QTest::addColumn<int>("connections");
    QTest::newRow("in order on one connection") << "wait=0" << QStringList{"--hold", "4"} << 4 << 0 << 1;
    QTest::newRow("pipeline=1 asks one at a time") << "wait=0; pipeline=1" << QStringList{"--hold", "4"} << 1 << 0 << 1;
    QTest::newRow("a pause between files asks one at a time")
        << "wait=0.001" << QStringList{"--hold", "4"} << 1 << 0 << 1;
    QTest::newRow("closed with requests unanswered")
        << "wait=0; retries=0" << QStringList{"--hold", "4", "--close-after", "3"} << 2 << 1 << 2;
    QTest::newRow("an answer says Connection: close")
        << "wait=0; retries=0" << QStringList{"--hold", "4", "--connection-close-at", "3"} << 2 << 1 << 2;
    // As nginx does after its keepalive_requests: answers already sent, the last saying
    // Connection: close, then the close, all before the run has read them.
    QTest::newRow("answers and the close come together")
        << "wait=0; retries=0" << QStringList{"--hold", "8", "--connection-close-at", "6"} << 2 << 1 << 2;
    // The day asked again after the 429 goes on a new connection: the answers owed on the first
    // one are not waited for.
    QTest::newRow("429 ends pipelining") << "wait=0" << QStringList{"--hold", "4", "--status-at", "10:429"} << 4 << 1
                                         << 2;
}

void tst_Pipelining::everyDayGetsItsOwnAnswer()
{
    QFETCH(QString, options);
    QFETCH(QStringList, serverOptions);
    QFETCH(int, firstAtLeast);
    QFETCH(int, laterAtMost);
    QFETCH(int, connections);
    PipelineServer server(_www, serverOptions);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));

    DownloadRun run;
    QStringList log;
    connect(&run, &DownloadRun::Log, [&log](const QString& text) { log.append(text); });
    Run(run, Daily(server.Url(QString()), options));

    QString expected;
    for (Date day = _first; !(_last < day); day.SetDay(day.Day() + 1)) {
        const QString name = DailyFiles::Name(day);
        expected += name + QStringLiteral(" ... OK\n");
        // The day's own file, never another day's answer.
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + name).ReadAll(), _served.value(name));
    }
    QCOMPARE(log.join(QString()), expected);
    QCOMPARE(run.DaysNotOk(), 0);

    const QStringList events = server.Events();
    QVERIFY2(MostOutstanding(events, 1) >= firstAtLeast, qPrintable(events.join(QLatin1Char('\n'))));
    if (firstAtLeast == 1) {
        QCOMPARE(MostOutstanding(events), 1);
    }
    QVERIFY2(Connections(events) == connections, qPrintable(events.join(QLatin1Char('\n'))));
    for (int c = 2; c <= connections; ++c) {
        // After a connection let requests go unanswered, the run asks one day at a time.
        QVERIFY2(MostOutstanding(events, c) <= laterAtMost, qPrintable(events.join(QLatin1Char('\n'))));
    }
    if (serverOptions.contains(QStringLiteral("--status-at"))) {
        QCOMPARE(events.filter(QRegularExpression(QStringLiteral("^ans \\d+ \\S+ 429$"))).size(), 1);
    }
}

void tst_Pipelining::cancelLogsNoDayOnlyAskedFor()
{
    PipelineServer server(_www, {QStringLiteral("--hold"), QStringLiteral("8")});
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    DownloadRun run;
    QStringList log;
    int started = 0;
    connect(&run, &DownloadRun::Log, [&log](const QString& text) { log.append(text); });
    connect(&run, &DownloadRun::DayStarted, [&started] { ++started; });
    connect(&run, &DownloadRun::DayDone, &run, [&run](const DayReport& report) {
        if (report.day == Date(2008, 2, 6)) {
            QMetaObject::invokeMethod(&run, &DownloadRun::Cancel, Qt::QueuedConnection);
        }
    });
    Run(run, Daily(server.Url(QString()), QStringLiteral("wait=0")));
    const QStringList lines = log.join(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every day that started has one line, the last one cancelled; none for days only asked for.
    QCOMPARE(lines.size(), started);
    QVERIFY(lines.size() < 20);
    QVERIFY2(lines.last().endsWith(QLatin1String(" ... Cancelled")), qPrintable(lines.last()));
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        QVERIFY2(line.endsWith(QLatin1String(" ... OK")), qPrintable(line));
    }
    QVERIFY(MostOutstanding(server.Events()) > 1);
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_Pipelining::overNginx()
{
    // A real server that keeps connections and answers pipelined requests in order.
    NginxServer server(_www, 0);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    DownloadRun run;
    Run(run, Daily(server.Url(QString()), QStringLiteral("wait=0")));
    QCOMPARE(run.DaysNotOk(), 0);
    for (auto it = _served.cbegin(); it != _served.cend(); ++it) {
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + it.key()).ReadAll(), it.value());
    }
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(server.Requests().size(), 20);
}

QTEST_GUILESS_MAIN(tst_Pipelining)
#include "tst_Pipelining.moc"
