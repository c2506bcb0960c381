// tessaly-fetch run as a process, the way a scheduler or a script runs it.
#include "TessalyVersion.h"
#include "core/base/ErrorCodes.h"
#include "core/download/Schedule.h"
#include "core/fetch/RunSummary.h"
#include "core/history/History.h"
#include "core/settings/MainSettings.h"
#include "support/DailyFiles.h"
#include "support/FreePort.h"
#include "support/LocalServers.h"
#include "support/PuzFile.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The options of a source whose server is scripted: it gives every day one body that is no puzzle
// file, so any body but an empty one will do, the same on several days.
const QByteArray kScriptedOptions = "\t\tkind=any; repeat=ok\n";

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Sets "NAME=value" variables in `environment`; PROXY in a value stands for `proxyUrl`.
void SetVariables(QProcessEnvironment& environment, const QStringList& variables, const QString& proxyUrl = QString())
{
    for (const QString& variable : variables) {
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        QString value = variable.mid(equals + 1);
        if (!proxyUrl.isEmpty()) {
            value.replace(QStringLiteral("PROXY"), proxyUrl);
        }
        environment.insert(variable.left(equals), value);
    }
}

} // namespace

class tst_tessaly_fetch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void goodRange();
    void weekdaysOfASchedule();
    void todayOfASourceFarAway();
    void releaseTimeNotReached();
    void badBodiesKeepTheGoodFile_data();
    void badBodiesKeepTheGoodFile();
    void sameBodyTwoDaysRunning();
    void sourceOptionsThatCannotBeRead();
    void goodRangeOverHttps();
    void missingDay();
    void transferErrorEndsTheRun();
    void serverThatNeverAnswersTimesOut();
    void usageErrors_data();
    void usageErrors();
    void sourcesFileProblems_data();
    void sourcesFileProblems();
    void skipExistingRequestsOnlyMissingDays();
    void list();
    void urlTemplateWithItsOptions();
    void refererThatLooksLikeOptionsIsSaidOnce();
    void quietRunHasNoSummary();
    void helpAndVersion();
    void folderIsCreated();
    void folderCannotBeCreated();
    void proxyFromTheSettingsFileWhichStaysUntouched();
    void proxyFromTheEnvironment_data();
    void proxyFromTheEnvironment();
    void proxyFromTheEnvironmentWithAuthorisation_data();
    void proxyFromTheEnvironmentWithAuthorisation();
    void proxyPrecedence_data();
    void proxyPrecedence();
    void malformedProxy_data();
    void malformedProxy();
    void json_data();
    void json();
    void interruptCancels_data();
    void interruptCancels();
    void interruptDuringALongStretchOfSkippedDays();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void byteOrderMarkIsNoPartOfTheName();
    void unreadableSettingsAreOnlyRead();
    void twoRunsAtOnce_data();
    void twoRunsAtOnce();
    void runsWithoutADisplay();
    void recordsTheHistory();
    void historyThatCannotBeKeptIsSaidOnce();
    void twoRunnersWriteOneHistoryAtOnce();
    void allSourcesAtOnceOnePerServer();
    void allSourcesIntoTheirRememberedFolders();
    void missingFetchesOnlyWhatIsNotThere_data();
    void missingFetchesOnlyWhatIsNotThere();
    void missingLeavesOutDaysNotPublished();
    void allSourcesInterrupted();
    void namedFilesThatCannotBeRead_data();
    void namedFilesThatCannotBeRead();
    void strayAnswersAreNeverSaved_data();
    void strayAnswersAreNeverSaved();
    void interruptWhileTheHistoryIsLocked_data();
    void interruptWhileTheHistoryIsLocked();
    void timeZonesOfTheDatabase_data();
    void timeZonesOfTheDatabase();
    void chunkedBodyWithALyingLength();
    void nothingUnsafeReachesTheRequest();
    void lineThatIsNoUtf8IsKeptAndNamed();
    void optionValuesThatAreRefused_data();
    void optionValuesThatAreRefused();

private:
    // Writes a sources file holding `lines`; returns its path.
    QString WriteSources(const QByteArray& lines);
    QProcess* Start(const QStringList& arguments, const QProcessEnvironment& environment);
    Result Run(const QStringList& arguments);
    Result Run(const QStringList& arguments, const QProcessEnvironment& environment);
    QProcessEnvironment Environment() const;
    QStringList Fetch(const QString& source, const QStringList& days) const;
    // Serves 27 February to 1 March 2008 over http or https; a source "Daily" names them.
    std::unique_ptr<LocalProcessServer> ServeDays(bool https);
    QString HistoryPath() const { return _folders->Work().Path() + QStringLiteral("/data/tessaly/history.sqlite"); }

    std::unique_ptr<TestFolders> _folders;
    QString _www;
    QString _downloads;
    QString _sources;
    QHash<QString, QByteArray> _served;
};

void tst_tessaly_fetch::init()
{
    _folders = std::make_unique<TestFolders>();
    _www = _folders->Work().Path() + QStringLiteral("/www");
    QDir().mkpath(_www + QStringLiteral("/puz"));
    _downloads = _folders->Work().Path() + QStringLiteral("/downloads");
    QDir().mkpath(_downloads);
}

void tst_tessaly_fetch::cleanup()
{
    _folders.reset();
}

QString tst_tessaly_fetch::WriteSources(const QByteArray& lines)
{
    _sources = _folders->Work().Path() + QStringLiteral("/sources.txt");
    TestFolders::WriteFile(FolderItem(_sources), lines);
    return _sources;
}

QProcessEnvironment tst_tessaly_fetch::Environment() const
{
    // The runner finds the settings file in the configuration folder, here the test's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _folders->Prefs().Path());
    environment.insert(QStringLiteral("HOME"), _folders->Work().Path());
    // Proxies come only from the tests that set them, never from the machine the tests run on.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // ... and keeps its history in the data folder, here the test's own.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), HistoryPath().section(QLatin1Char('/'), 0, -3));
    return environment;
}

QStringList tst_tessaly_fetch::Fetch(const QString& source, const QStringList& days) const
{
    // No pause between files: the tests that are about pacing say so themselves.
    return QStringList{QStringLiteral("--delay"),
                       QStringLiteral("0"),
                       QStringLiteral("--sources"),
                       _sources,
                       QStringLiteral("-d"),
                       _downloads,
                       source} +
           days;
}

QProcess* tst_tessaly_fetch::Start(const QStringList& arguments, const QProcessEnvironment& environment)
{
    auto* process = new QProcess(this);
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(_folders->Work().Path());
    process->start(QStringLiteral(TESSALY_FETCH), arguments);
    return process;
}

Result tst_tessaly_fetch::Run(const QStringList& arguments)
{
    return Run(arguments, Environment());
}

Result tst_tessaly_fetch::Run(const QStringList& arguments, const QProcessEnvironment& environment)
{
    std::unique_ptr<QProcess> process(Start(arguments, environment));
    Result result;
    if (!process->waitForFinished(60000) || process->exitStatus() != QProcess::NormalExit) {
        qWarning("tessaly-fetch did not finish normally");
        return result;
    }
    result.exitCode = process->exitCode();
    result.out = process->readAllStandardOutput();
    result.err = process->readAllStandardError();
    return result;
}

void tst_tessaly_fetch::goodRange()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 3, 1));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");

    const Result result =
        Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("2008-03-01")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"
                                    "cs080228.puz ... OK\n"
                                    "cs080229.puz ... OK\n"
                                    "cs080301.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    // Standard error is no terminal here: no progress line.
    // Standard error gets no progress line, only the run's summary, its folder under the home one.
    QCOMPARE(result.err, QByteArray("4 days: 4 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"));
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + it.key()).ReadAll(), it.value());
    }
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_tessaly_fetch::weekdaysOfASchedule()
{
    // Two weeks of a Monday-to-Saturday source, from Monday 1 January 2024.
    DailyFiles::Serve(_www, Date(2024, 1, 1), Date(2024, 1, 14));
    const QString log = _folders->Work().Path() + QStringLiteral("/server.log");
    PythonHttpServer server(_www, log);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\t\tdays=mon-sat\n");
    const Result result =
        Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2024-01-01"), QStringLiteral("2024-01-14")}));
    QByteArray expected;
    for (int day = 1; day <= 14; ++day) {
        expected += DailyFiles::Name(Date(2024, 1, day)).toUtf8() +
                    (day % 7 == 0 ? " ... Skipped (not published on Sundays)\n" : " ... OK\n");
    }
    QCOMPARE(result.out, expected);
    // Skipped days are good days.
    QCOMPARE(result.exitCode, 0);
    const QByteArray requests = FolderItem(log).ReadAll();
    QCOMPARE(requests.count("GET /puz/"), 12);
    QVERIFY(!requests.contains("cs240107") && !requests.contains("cs240114"));
}

void tst_tessaly_fetch::todayOfASourceFarAway()
{
    // The computer lives west of the date line, the publisher east of it: the publisher's today is
    // a day or two ahead, and "today" names it.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Far\t" + DailyFiles::Template(server.Url(QString())).toUtf8() +
                 "\t\ttz=Pacific/Kiritimati; kind=any\n");
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Pacific/Pago_Pago"));
    SourceOptions options;
    options.timeZone = QStringLiteral("Pacific/Kiritimati");
    const QDate theirs = Schedule::LatestReleasedDay(options, QDateTime::currentDateTimeUtc());
    const Result result = Run(Fetch(QStringLiteral("Far"), {QStringLiteral("today")}), environment);
    QCOMPARE(result.exitCode, 0);
    const QString name = DailyFiles::Name(Date(theirs.year(), theirs.month(), theirs.day()));
    QCOMPARE(result.out, name.toUtf8() + " ... OK\n");
    QVERIFY2(server.Requests().value(0).startsWith("GET /puz/" + name.toUtf8() + " "),
             server.Requests().value(0).constData());
}

void tst_tessaly_fetch::releaseTimeNotReached()
{
    // The source releases each day three hours from now (UTC): its file for today is not out yet.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int minutes = now.time().hour() * 60 + now.time().minute() + 180;
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Later\t" + DailyFiles::Template(server.Url(QString())).toUtf8() +
                 "\t\ttz=UTC; at=" + FormatReleaseTime(minutes).toUtf8() + "; kind=any\n");
    const QString today = now.date().toString(Qt::ISODate);
    const Result result = Run(Fetch(QStringLiteral("Later"), {today}));
    QCOMPARE(result.out, DailyFiles::Name(Date(now.date().year(), now.date().month(), now.date().day())).toUtf8() +
                             " ... Skipped (not yet published)\n");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(server.Connections(), 0);
}

void tst_tessaly_fetch::badBodiesKeepTheGoodFile_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty body") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")
                                << QByteArray("cs080227.puz ... Rejected (empty file)\n");
    QTest::newRow("HTML page") << QByteArray("HTTP/1.0 200 OK\r\n\r\n<html><head><title>Sign in</title></head></html>")
                               << QByteArray("cs080227.puz ... Rejected (an HTML page, not a puz file)\n");
}

void tst_tessaly_fetch::badBodiesKeepTheGoodFile()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, line);
    const QByteArray good = PuzFile().Bytes();
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/cs080227.puz")), good);
    ScriptedHttpServer server;
    server.AddReply(reply);
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, line);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), good);
    // Skipping what exists keeps skipping a good file, never a bad one: none was saved.
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_tessaly_fetch::sameBodyTwoDaysRunning()
{
    const QByteArray puzzle = PuzFile::OfSize(3000, "repeated").Bytes();
    TestFolders::WriteFile(FolderItem(_www + QStringLiteral("/puz/cs080227.puz")), puzzle);
    TestFolders::WriteFile(FolderItem(_www + QStringLiteral("/puz/cs080228.puz")), puzzle);
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const Result result =
        Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27"), QStringLiteral("2008-02-28")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\ncs080228.puz ... Rejected (same as cs080227.puz)\n"));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(!FolderItem(_downloads + QStringLiteral("/cs080228.puz")).Exists());
}

void tst_tessaly_fetch::sourceOptionsThatCannotBeRead()
{
    WriteSources("Daily\thttp://127.0.0.1:9/cs<D>.puz\t\twait=soon\n"
                 "Odd\thttp://127.0.0.1:9/x<D>.puz\t\tcolour=blue; days=sat,sun\n");
    Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.exitCode, 64);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains("\"Daily\"") && result.err.contains("wait=soon") && result.err.count('\n') == 1,
             result.err.constData());
    // An option it does not know is named once and ignored; --list shows what each source carries.
    result = Run(Fetch(QStringLiteral("Odd"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, QByteArray("x27.puz ... Skipped (not published on Wednesdays)\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err.count("colour=blue"), 1);
    result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--list")});
    QCOMPARE(result.out, QByteArray("1\tDaily\thttp://127.0.0.1:9/cs<D>.puz\t\twait=soon\n"
                                    "2\tOdd\thttp://127.0.0.1:9/x<D>.puz\t\tdays=sat,sun; colour=blue\n"));

    // Header lines the engine writes itself are refused: the source does not run, and the runner
    // names the source and the key.
    for (const QByteArray& line :
         {QByteArray("header=Host: evil.test"), QByteArray("header=Content-Length: 0"),
          QByteArray("header=Transfer-Encoding: chunked"), QByteArray("header=Connection: close"),
          QByteArray("cookies=c.txt; header=Cookie: a=b")}) {
        WriteSources("Paged\thttp://127.0.0.1:9/p<D>.html\t\tlink=x; " + line + "\n");
        result = Run(Fetch(QStringLiteral("Paged"), {QStringLiteral("2008-02-27")}));
        QCOMPARE(result.exitCode, 64);
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.contains("\"Paged\"") && result.err.contains("header="), result.err.constData());
    }
    // --list shows the page options as they are read, each header line on its own.
    WriteSources("Paged\thttp://127.0.0.1:9/p<D>.html\t\theader=X-B: 2;link=href=\"([^\"]+)\"; header=X-A: 1; "
                 "name=p-<YYYY>.puz\n"
                 "Json\thttp://127.0.0.1:9/api/<D>\t\tjson=/puzzle/download\n");
    result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--list")});
    QCOMPARE(result.out,
             QByteArray("1\tPaged\thttp://127.0.0.1:9/p<D>.html\t\tlink=href=\"([^\"]+)\"; name=p-<YYYY>.puz; "
                        "header=X-B: 2; header=X-A: 1\n"
                        "2\tJson\thttp://127.0.0.1:9/api/<D>\t\tjson=/puzzle/download\n"));
}

void tst_tessaly_fetch::goodRangeOverHttps()
{
    // The runner trusts what the system trusts. A process of its own cannot be reached by the
    // tests' trust hook; it trusts the tests' authority through the standard OpenSSL variable,
    // as any OpenSSL program would, or not at all.
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 3, 1));
    PythonHttpsServer server(_www, QStringLiteral("server"));
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const QStringList arguments =
        Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("3/1/2008")});

    QProcessEnvironment untrusting = Environment();
    untrusting.remove(QStringLiteral("SSL_CERT_FILE"));
    Result result = Run(arguments, untrusting);
    QCOMPARE(result.out,
             QStringLiteral("cs080227.puz ... Error %1\n").arg(int(TlsError::UntrustedCertificate)).toUtf8());
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(QDir(_downloads).entryList(QDir::Files | QDir::Hidden), QStringList());

    QProcessEnvironment trusting = Environment();
    trusting.insert(QStringLiteral("SSL_CERT_FILE"), TestCertificates::Path(QStringLiteral("authority.pem")));
    result = Run(arguments, trusting);
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"
                                    "cs080228.puz ... OK\n"
                                    "cs080229.puz ... OK\n"
                                    "cs080301.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray("4 days: 4 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"));
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + it.key()).ReadAll(), it.value());
    }
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_tessaly_fetch::missingDay()
{
    DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    QFile::remove(_www + QStringLiteral("/puz/cs080228.puz"));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");

    // LAST defaults to FIRST; the source may be named in any case or by its number.
    Result result = Run(Fetch(QStringLiteral("daily"), {QStringLiteral("2/28/2008")}));
    QCOMPARE(result.out, QByteArray("cs080228.puz ... 404:Not Found\n"));
    QCOMPARE(result.exitCode, 1);
    result = Run(Fetch(QStringLiteral("1"), {QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\ncs080228.puz ... 404:Not Found\ncs080229.puz ... OK\n"));
    QCOMPARE(result.exitCode, 1);
}

void tst_tessaly_fetch::transferErrorEndsTheRun()
{
    // Nothing listens on the port: the first day's connection fails and the run ends there.
    WriteSources(QStringLiteral("Gone\thttp://127.0.0.1:%1/puz/cs<YY><MM><DD>.puz\n").arg(FreeLocalPort()).toUtf8());
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/cs080227.puz")), "earlier");
    const Result result =
        Run(Fetch(QStringLiteral("Gone"), {QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008")}));
    QVERIFY2(result.out.startsWith("cs080227.puz ... Error "), result.out.constData());
    QCOMPARE(result.out.count('\n'), 1);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), QByteArray("earlier"));
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_tessaly_fetch::serverThatNeverAnswersTimesOut()
{
    // The server takes the connection and then says nothing: --timeout ends the day, and the run.
    ScriptedHttpServer server;
    ScriptedHttpServer::Reply silent;
    silent.answer = false;
    server.AddReply(silent);
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    // Asked once: a silent server is not asked again here.
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008"),
                                                              QStringLiteral("--timeout"), QStringLiteral("1"),
                                                              QStringLiteral("--retries"), QStringLiteral("0")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... Error 3\n"));
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_tessaly_fetch::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --sources FILE -d FOLDER
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown source") << QStringList{"Weekly", "today"} << QByteArray("unknown source \"Weekly\"");
    QTest::newRow("source number too large") << QStringList{"2", "today"} << QByteArray("unknown source \"2\"");
    QTest::newRow("bad first day") << QStringList{"Daily", "2/30/2008"} << QByteArray("\"2/30/2008\" is no day");
    QTest::newRow("bad last day") << QStringList{"Daily", "today", "someday"} << QByteArray("\"someday\" is no day");
    QTest::newRow("first after last") << QStringList{"Daily", "today", "yesterday"}
                                      << QByteArray("the first day comes after the last");
    QTest::newRow("unknown option") << QStringList{"--fast", "Daily", "today"} << QByteArray("Unknown option 'fast'");
    QTest::newRow("no day") << QStringList{"Daily"} << QByteArray("missing the FIRST day");
    QTest::newRow("bad time-out") << QStringList{"--timeout", "-3", "Daily", "today"} << QByteArray("--timeout");
    QTest::newRow("empty sources file name")
        << QStringList{"--sources", "", "Daily", "today"} << QByteArray("the file of --sources is empty");
    QTest::newRow("every source, and a source named")
        << QStringList{"--all", "Daily", "today"} << QByteArray("--all takes no SOURCE, only FIRST [LAST]");
    QTest::newRow("every source, a bad last day")
        << QStringList{"--all", "today", "someday"} << QByteArray("\"someday\" is no day");
    QTest::newRow("an option for a named source")
        << QStringList{"--option", "days=sat", "Daily", "today"} << QByteArray("--option is for a URL template");
    QTest::newRow("an option that is no pair") << QStringList{"--option", "days", "http://127.0.0.1:9/<D>", "today"}
                                               << QByteArray("--option takes KEY=VALUE, not \"days\"");
    QTest::newRow("an option of a template that cannot be read")
        << QStringList{"--option", "wait=soon", "http://127.0.0.1:9/<D>.puz", "today"}
        << QByteArray("the options of source \"127.0.0.1\" cannot be read");
}

void tst_tessaly_fetch::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    const Result result =
        Run(QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), _downloads} + arguments);
    QCOMPARE(result.exitCode, 64);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.startsWith("tessaly-fetch: "), result.err.constData());
    QVERIFY2(result.err.contains(message), result.err.constData());
    QCOMPARE(result.err.count('\n'), 1);
    QCOMPARE(server.Connections(), 0);
    QCOMPARE(QDir(_downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void tst_tessaly_fetch::sourcesFileProblems_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("missing") << false << QByteArray() << QByteArray("cannot read the sources file");
    QTest::newRow("empty") << true << QByteArray() << QByteArray("holds no sources");
    QTest::newRow("no TAB anywhere") << true << QByteArray("Daily http://x/\n") << QByteArray("holds no sources");
}

void tst_tessaly_fetch::sourcesFileProblems()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, message);
    _sources = _folders->Work().Path() + QStringLiteral("/sources.txt");
    if (exists) {
        WriteSources(content);
    }
    const Result result = Run(Fetch(QStringLiteral("1"), {QStringLiteral("today")}));
    QCOMPARE(result.exitCode, 64);
    QVERIFY2(result.err.contains(message), result.err.constData());
    QCOMPARE(result.out, QByteArray());
}

void tst_tessaly_fetch::skipExistingRequestsOnlyMissingDays()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 3, 1));
    const QString log = _folders->Work().Path() + QStringLiteral("/server.log");
    PythonHttpServer server(_www, log);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/cs080227.puz")), "mine 27");
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/cs080229.puz")), "mine 29");

    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("3/1/2008"),
                                                              QStringLiteral("--skip-existing")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... Skipped (exists)\n"
                                    "cs080228.puz ... OK\n"
                                    "cs080229.puz ... Skipped (exists)\n"
                                    "cs080301.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), QByteArray("mine 27"));
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080228.puz")).ReadAll(), served.value("cs080228.puz"));
    // The server's log names exactly the two days that were missing.
    QByteArray requests;
    QTRY_VERIFY((requests = FolderItem(log).ReadAll()).count("GET ") >= 2);
    QCOMPARE(requests.count("GET "), 2);
    QVERIFY(requests.contains("GET /puz/cs080228.puz "));
    QVERIFY(requests.contains("GET /puz/cs080301.puz "));
}

void tst_tessaly_fetch::list()
{
    WriteSources("Daily\thttp://a.test/<YYYY>/d<MM><DD>.puz\thttp://a.test/\n"
                 "no tab here\n"
                 "Caf\xc3\xa9\thttp://b.test/<D>.puz\n"
                 "Opts\thttp://c.test/<D>.puz\t\tdays=mon-sat\n"
                 "Mixed\thttp://d.test/<D>.puz\tdays=mon-sat\n");
    const Result result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--list")});
    QCOMPARE(result.exitCode, 0);
    // Five fields, the empty ones too: number, name, URL template, referer, options.
    QCOMPARE(result.out, QByteArray("1\tDaily\thttp://a.test/<YYYY>/d<MM><DD>.puz\thttp://a.test/\t\n"
                                    "2\tCaf\xc3\xa9\thttp://b.test/<D>.puz\t\t\n"
                                    "3\tOpts\thttp://c.test/<D>.puz\t\tdays=mon-sat\n"
                                    "4\tMixed\thttp://d.test/<D>.puz\tdays=mon-sat\t\n"));
}

void tst_tessaly_fetch::urlTemplateWithItsOptions()
{
    // Saturday 6 and Sunday 7 January 2024 from a URL template that is in no list: the Sunday is
    // not asked for, by the template's own options.
    DailyFiles::Serve(_www, Date(2024, 1, 6), Date(2024, 1, 7));
    const QString log = _folders->Work().Path() + QStringLiteral("/server.log");
    PythonHttpServer server(_www, log);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    const QString urlTemplate = DailyFiles::Template(server.Url(QString()));
    const Result result =
        Run({QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("-d"), _downloads,
             QStringLiteral("--option"), QStringLiteral("days=mon-sat"), QStringLiteral("--option"),
             QStringLiteral(" kind = puz "), urlTemplate, QStringLiteral("2024-01-06"), QStringLiteral("2024-01-07")});
    QCOMPARE(result.out, QByteArray("cs240106.puz ... OK\ncs240107.puz ... Skipped (not published on Sundays)\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray("2 days: 1 OK, 1 skipped, 0 failed, 0 rejected, into ~/downloads\n"));
    QCOMPARE(FolderItem(log).ReadAll().count("GET /puz/"), 1);
    // In the history under the URL's host, as a source of that name.
    History h;
    QVERIFY2(h.Open(HistoryPath(), History::Mode::ReadOnly), qPrintable(h.Error()));
    QCOMPARE(h.RememberedFolder(QStringLiteral("127.0.0.1")), _downloads);
    QCOMPARE(h.Days(QStringLiteral("127.0.0.1"), _downloads, QDate(2024, 1, 6), QDate(2024, 1, 6)).size(), 1);
}

void tst_tessaly_fetch::refererThatLooksLikeOptionsIsSaidOnce()
{
    // Options typed into the third field: sent as the referer, as the line says, and said once.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\tkind=any; repeat=ok\n");
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    // A body that is no puzzle file, judged by its name's extension: the options were not read.
    QCOMPARE(result.out, QByteArray("cs080227.puz ... Rejected (not a puz file)\n"));
    QCOMPARE(result.err.count("the referer \"kind=any; repeat=ok\": this looks like options; options go in the "
                              "fourth field"),
             1);
    QVERIFY(server.Requests().value(0).contains("\r\nReferer: kind=any; repeat=ok\r\n"));
}

void tst_tessaly_fetch::quietRunHasNoSummary()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27"), QStringLiteral("-q")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.err, QByteArray());
}

void tst_tessaly_fetch::helpAndVersion()
{
    Result result = Run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith("Usage: tessaly-fetch [options] SOURCE FIRST [LAST]\n"), result.out.constData());
    for (const char* option : {"--dir", "--all", "--missing", "--sources", "--list", "--skip-existing", "--proxy",
                               "--no-proxy", "--json", "--quiet", "--timeout", "--option", "--notify"}) {
        QVERIFY2(result.out.contains(option), option);
    }
    // Where the program's sources.txt is, and how a line of it looks.
    // The build puts a sources.txt beside the program, which is used then; else the user's.
    const QString beside = QFileInfo(QStringLiteral(TESSALY_FETCH)).absolutePath() + QStringLiteral("/sources.txt");
    const QByteArray sourcesFile =
        (QFileInfo::exists(beside) ? beside : HistoryPath().section(QLatin1Char('/'), 0, -2) + "/sources.txt").toUtf8();
    QVERIFY2(result.out.contains("Sources: the program's list is " + sourcesFile), result.out.constData());
    QVERIFY(result.out.contains("Daily<TAB>https://example.com/daily/dp<YY><MM><DD>.puz<TAB><TAB>days=mon-sat"));
    result = Run({QStringLiteral("--version")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("tessaly-fetch " TESSALY_VERSION "\n"));
}

void tst_tessaly_fetch::folderIsCreated()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    // A relative folder is taken from the current folder.
    const Result result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--dir"),
                               QStringLiteral("new/deeper"), QStringLiteral("Daily"), QStringLiteral("2008-02-27")});
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(FolderItem(_folders->Work().Path() + QStringLiteral("/new/deeper/cs080227.puz")).ReadAll(),
             QByteArray("body"));
}

void tst_tessaly_fetch::folderCannotBeCreated()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    // A file stands where a folder on the way should be.
    const QString blocker = _folders->Work().Path() + QStringLiteral("/blocker");
    TestFolders::WriteFile(FolderItem(blocker), "a file");
    const Result result =
        Run({QStringLiteral("--sources"), _sources, QStringLiteral("-d"), blocker + QStringLiteral("/sub"),
             QStringLiteral("Daily"), QStringLiteral("2008-02-27"), QStringLiteral("2008-02-28")});
    QCOMPARE(result.out, QByteArray("cs080227.puz ... Error 1\n"));
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(server.Connections(), 0);
    QCOMPARE(FolderItem(blocker).ReadAll(), QByteArray("a file"));
}

void tst_tessaly_fetch::proxyFromTheSettingsFileWhichStaysUntouched()
{
    // The "proxy" is a scripted server: a request through a proxy names the whole URL.
    ScriptedHttpServer proxy;
    proxy.AddReply("HTTP/1.0 200 OK\r\n\r\nvia proxy");
    MainWindowSettings settings;
    settings.width = 287;
    settings.height = 441;
    settings.proxy.use = true;
    settings.proxy.address = QStringLiteral("127.0.0.1");
    settings.proxy.port = proxy.Port();
    settings.proxy.auth = true;
    settings.proxy.username = QStringLiteral("reader");
    settings.proxy.password = QStringLiteral("s3cret");
    WriteMainSettings(settings);
    const FolderItem settingsFile = _folders->Prefs().Child(MainSettingsFilename());
    const QByteArray before = settingsFile.ReadAll();
    const QDateTime modified = QFileInfo(settingsFile.Path()).lastModified();
    QVERIFY(!before.isEmpty());

    ScriptedHttpServer origin;
    origin.AddReply("HTTP/1.0 200 OK\r\n\r\ndirect");
    WriteSources("Daily\t" + DailyFiles::Template(origin.Url(QString())).toUtf8() + kScriptedOptions);
    Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(proxy.Requests().size(), 1);
    QVERIFY2(proxy.Requests().first().startsWith("GET " + origin.Url(QStringLiteral("/puz/cs080227.puz")).toUtf8() +
                                                 " HTTP/1.1\r\n"),
             proxy.Requests().first().constData());
    QVERIFY(proxy.Requests().first().contains("Proxy-Authorization: Basic " + QByteArray("reader:s3cret").toBase64()));
    QCOMPARE(origin.Connections(), 0);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), QByteArray("via proxy"));

    result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27"), QStringLiteral("--no-proxy")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(origin.Connections(), 1);
    QCOMPARE(proxy.Requests().size(), 1);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), QByteArray("direct"));

    QCOMPARE(settingsFile.ReadAll(), before);
    QCOMPARE(QFileInfo(settingsFile.Path()).lastModified(), modified);
}

std::unique_ptr<LocalProcessServer> tst_tessaly_fetch::ServeDays(bool https)
{
    _served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 3, 1));
    std::unique_ptr<LocalProcessServer> server;
    if (https) {
        server = std::make_unique<PythonHttpsServer>(_www, QStringLiteral("server"));
    } else {
        server = std::make_unique<PythonHttpServer>(_www);
    }
    const QString base = QStringLiteral("%1://127.0.0.1:%2")
                             .arg(https ? QStringLiteral("https") : QStringLiteral("http"))
                             .arg(server->Port());
    WriteSources("Daily\t" + DailyFiles::Template(base).toUtf8() + "\n");
    return server;
}

void tst_tessaly_fetch::proxyFromTheEnvironment_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<QStringList>("variables"); // PROXY stands for the proxy's URL
    QTest::addColumn<bool>("proxied");

    QTest::newRow("http_proxy carries http") << false << QStringList{"http_proxy=PROXY"} << true;
    QTest::newRow("https_proxy carries https") << true << QStringList{"https_proxy=PROXY"} << true;
    QTest::newRow("HTTPS_PROXY carries https") << true << QStringList{"HTTPS_PROXY=PROXY"} << true;
    QTest::newRow("HTTP_PROXY is not read") << false << QStringList{"HTTP_PROXY=PROXY"} << false;
    QTest::newRow("https_proxy is not for http")
        << false << QStringList{"https_proxy=PROXY", "HTTPS_PROXY=PROXY"} << false;
    QTest::newRow("http_proxy is not for https") << true << QStringList{"http_proxy=PROXY"} << false;
    QTest::newRow("no_proxy names the address")
        << false << QStringList{"http_proxy=PROXY", "no_proxy=example.com,127.0.0.1"} << false;
    QTest::newRow("NO_PROXY range holds the address")
        << true << QStringList{"https_proxy=PROXY", "NO_PROXY=10.0.0.0/8 127.0.0.0/8"} << false;
    QTest::newRow("no_proxy *") << true << QStringList{"https_proxy=PROXY", "no_proxy=*"} << false;
    QTest::newRow("no_proxy names other hosts")
        << false << QStringList{"http_proxy=PROXY", "no_proxy=localhost,127.0.0.2,::1"} << true;
    QTest::newRow("no_proxy wins over NO_PROXY")
        << true << QStringList{"https_proxy=PROXY", "no_proxy=example.com", "NO_PROXY=127.0.0.1"} << true;
}

void tst_tessaly_fetch::proxyFromTheEnvironment()
{
    QFETCH(bool, https);
    QFETCH(QStringList, variables);
    QFETCH(bool, proxied);
    const auto server = ServeDays(https);
    QVERIFY2(server->IsRunning(), qPrintable(server->Error()));
    Tinyproxy tinyproxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(tinyproxy.IsRunning(), qPrintable(tinyproxy.Error()));

    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("SSL_CERT_FILE"), TestCertificates::Path(QStringLiteral("authority.pem")));
    SetVariables(environment, variables, QStringLiteral("http://reader:s3cret@127.0.0.1:%1/").arg(tinyproxy.Port()));
    const Result result =
        Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("2/28/2008")}), environment);
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\ncs080228.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray("2 days: 2 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"));
    for (const QString name : {"cs080227.puz", "cs080228.puz"}) {
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + name).ReadAll(), _served.value(name));
    }
    const QByteArray target = "127.0.0.1:" + QByteArray::number(server->Port());
    const QByteArray request = https ? "CONNECT " + target : "GET http://" + target + "/puz/cs080228.puz";
    if (proxied) {
        QTRY_VERIFY2(tinyproxy.Log().contains(request), tinyproxy.Log().constData());
    } else {
        QVERIFY2(!tinyproxy.Log().contains(target), tinyproxy.Log().constData());
    }
}

void tst_tessaly_fetch::proxyFromTheEnvironmentWithAuthorisation_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("credentials"); // as the variable's URL gives them
    QTest::addColumn<QByteArray>("out");

    // The password is "p@ss:wörd", percent-encoded in the URL.
    QTest::newRow("http") << false << "reader:p%40ss%3Aw%C3%B6rd@" << QByteArray("cs080227.puz ... OK\n");
    QTest::newRow("https") << true << "reader:p%40ss%3Aw%C3%B6rd@" << QByteArray("cs080227.puz ... OK\n");
    QTest::newRow("http, an @ of the password not encoded")
        << false << "reader:p@ss:w%C3%B6rd@" << QByteArray("cs080227.puz ... OK\n");
    QTest::newRow("http, wrong password")
        << false << "reader:p%40ss@" << QByteArray("cs080227.puz ... 407:Proxy Authentication Required\n");
    QTest::newRow("https, no credentials")
        << true << "" << QByteArray("cs080227.puz ... 407:Proxy Authentication Required\n");
}

void tst_tessaly_fetch::proxyFromTheEnvironmentWithAuthorisation()
{
    QFETCH(bool, https);
    QFETCH(QString, credentials);
    QFETCH(QByteArray, out);
    const auto server = ServeDays(https);
    QVERIFY2(server->IsRunning(), qPrintable(server->Error()));
    Squid squid(QStringLiteral("reader"), QStringLiteral("p@ss:w\u00f6rd"));
    QVERIFY2(squid.IsRunning(), qPrintable(squid.Error()));

    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("SSL_CERT_FILE"), TestCertificates::Path(QStringLiteral("authority.pem")));
    environment.insert(https ? QStringLiteral("https_proxy") : QStringLiteral("http_proxy"),
                       QStringLiteral("http://") + credentials + QStringLiteral("127.0.0.1:%1").arg(squid.Port()));
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}), environment);
    QVERIFY2(result.out == out, result.out + result.err);
    const bool ok = out.endsWith("OK\n");
    QCOMPARE(result.exitCode, ok ? 0 : 1);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(),
             ok ? _served.value(QStringLiteral("cs080227.puz")) : QByteArray());
    // squid logs each request with the user it was let through for.
    const QByteArray target = "127.0.0.1:" + QByteArray::number(server->Port());
    const QByteArray line = (https ? "CONNECT " + target : "GET http://" + target + "/puz/cs080227.puz") + " reader ";
    if (ok) {
        QTRY_VERIFY2(squid.AccessLog().contains(line), squid.AccessLog().constData());
    } else {
        QTRY_VERIFY2(squid.AccessLog().contains("TCP_DENIED/407"), squid.AccessLog().constData());
    }
}

void tst_tessaly_fetch::proxyPrecedence_data()
{
    QTest::addColumn<bool>("settingsOn");
    QTest::addColumn<QString>("httpProxy");   // ENVIRONMENT stands for that proxy's URL
    QTest::addColumn<QStringList>("options"); // OPTION stands for that proxy's URL
    QTest::addColumn<QByteArray>("via");      // which server answered the day

    QTest::newRow("the environment alone") << false << "ENVIRONMENT" << QStringList{} << QByteArray("environment");
    QTest::newRow("the settings file wins over the environment")
        << true << "ENVIRONMENT" << QStringList{} << QByteArray("settings");
    QTest::newRow("--proxy wins over the settings file and the environment")
        << true << "ENVIRONMENT" << QStringList{"--proxy", "OPTION"} << QByteArray("option");
    QTest::newRow("--no-proxy ignores them all")
        << true << "ENVIRONMENT" << QStringList{"--no-proxy"} << QByteArray("origin");
    QTest::newRow("--no-proxy ignores the environment")
        << false << "ENVIRONMENT" << QStringList{"--no-proxy"} << QByteArray("origin");
    QTest::newRow("nothing names a proxy") << false << "" << QStringList{} << QByteArray("origin");
    // A variable that is not read cannot be wrong.
    QTest::newRow("a malformed variable under the settings file")
        << true << "http://127.0.0.1:port" << QStringList{} << QByteArray("settings");
    QTest::newRow("a malformed variable under --proxy")
        << false << "http://127.0.0.1:port" << QStringList{"--proxy", "OPTION"} << QByteArray("option");
    QTest::newRow("a malformed variable under --no-proxy")
        << false << "http://127.0.0.1:port" << QStringList{"--no-proxy"} << QByteArray("origin");
}

void tst_tessaly_fetch::proxyPrecedence()
{
    QFETCH(bool, settingsOn);
    QFETCH(QString, httpProxy);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, via);
    // Each "proxy" is a scripted server that answers with its own name: a request through a proxy
    // names the whole URL, which these servers do not mind.
    std::map<QByteArray, std::unique_ptr<ScriptedHttpServer>> servers;
    for (const QByteArray name : {"origin", "settings", "environment", "option"}) {
        servers[name] = std::make_unique<ScriptedHttpServer>();
        servers[name]->AddReply("HTTP/1.0 200 OK\r\n\r\nvia " + name);
    }
    const auto url = [&servers](const char* name) {
        return QStringLiteral("http://127.0.0.1:%1").arg(servers.at(name)->Port());
    };
    WriteSources("Daily\t" + DailyFiles::Template(url("origin")).toUtf8() + kScriptedOptions);
    MainWindowSettings settings;
    settings.proxy.use = settingsOn;
    settings.proxy.address = QStringLiteral("127.0.0.1");
    settings.proxy.port = servers.at("settings")->Port();
    WriteMainSettings(settings);
    QProcessEnvironment environment = Environment();
    if (!httpProxy.isEmpty()) {
        environment.insert(QStringLiteral("http_proxy"),
                           httpProxy.replace(QStringLiteral("ENVIRONMENT"), url("environment")));
    }
    options.replaceInStrings(QStringLiteral("OPTION"), url("option"));

    const Result result =
        Run(Fetch(QStringLiteral("Daily"), QStringList{QStringLiteral("2008-02-27")} + options), environment);
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), "via " + via);
    for (const auto& [name, server] : servers) {
        QCOMPARE(server->Connections(), name == via ? 1 : 0);
    }
}

void tst_tessaly_fetch::malformedProxy_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("http_proxy with a port out of range")
        << QStringList{"http_proxy=http://reader:s3cret@127.0.0.1:99999"} << QStringList{}
        << QByteArray("http_proxy: the proxy port \"99999\" is no number from 1 to 65535");
    QTest::newRow("https_proxy of a SOCKS proxy")
        << QStringList{"https_proxy=socks5://reader:s3cret@127.0.0.1:1080"} << QStringList{}
        << QByteArray("https_proxy: the proxy scheme \"socks5\" is not supported");
    QTest::newRow("HTTPS_PROXY without a host")
        << QStringList{"HTTPS_PROXY=http://reader:s3cret@:3128"} << QStringList{}
        << QByteArray("HTTPS_PROXY: the proxy URL names no host");
    // The source is plain http, but a proxy variable the runner reads is never passed over.
    QTest::newRow("https_proxy beside a good http_proxy")
        << QStringList{"http_proxy=127.0.0.1:3128", "https_proxy=http://reader:s3cret@127.0.0.1:x"} << QStringList{}
        << QByteArray("https_proxy: the proxy port \"x\"");
    QTest::newRow("http_proxy with a user name that is no escape")
        << QStringList{"http_proxy=http://%zz:s3cret@127.0.0.1:3128"} << QStringList{}
        << QByteArray("http_proxy: the proxy's user name is not valid percent-encoded UTF-8");
    QTest::newRow("--proxy with a password that is no UTF-8")
        << QStringList{} << QStringList{"--proxy", "http://reader:%FF@127.0.0.1:3128"}
        << QByteArray("--proxy: the proxy's password is not valid percent-encoded UTF-8");
    QTest::newRow("--proxy with a blank in the host")
        << QStringList{} << QStringList{"--proxy", "http://reader:s3cret@pro xy:3128"}
        << QByteArray("--proxy: the proxy host \"pro xy\" is no host name or address");
}

void tst_tessaly_fetch::malformedProxy()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, message);
    ScriptedHttpServer origin;
    origin.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(origin.Url(QString())).toUtf8() + kScriptedOptions);
    QProcessEnvironment environment = Environment();
    SetVariables(environment, variables);
    const QString folder = _downloads + QStringLiteral("/new");
    const Result result = Run(QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), folder,
                                          QStringLiteral("Daily"), QStringLiteral("2008-02-27")} +
                                  options,
                              environment);
    QCOMPARE(result.exitCode, 64);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.startsWith("tessaly-fetch: " + message), result.err.constData());
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(!result.err.contains("s3cret"), result.err.constData());
    QCOMPARE(origin.Connections(), 0);
    QVERIFY(!QFileInfo::exists(folder));
}

void tst_tessaly_fetch::json_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QByteArray>("days"); // what a JSON parser read, one day a line
    QTest::addColumn<int>("exitCode");

    QTest::newRow("saved, missing and skipped days")
        << true
        << QByteArray("Daily|2008-02-27|cs080227.puz|ok|200|None|OK|saved\n"
                      "Daily|2008-02-28|cs080228.puz|http-status|404|None|404:Not Found|-\n"
                      "Daily|2008-02-29|cs080229.puz|skipped|None|None|Skipped (exists)|-\n"
                      "Daily|2008-03-01|cs080301.puz|ok|200|None|OK|saved\n")
        << 1;
    QTest::newRow("a transfer error ends the run")
        << false << QByteArray("Daily|2008-02-27|cs080227.puz|error|None|104|Error 104|-\n") << 2;
}

void tst_tessaly_fetch::json()
{
    QFETCH(bool, reachable);
    QFETCH(QByteArray, days);
    QFETCH(int, exitCode);
    const auto server = ServeDays(false);
    QVERIFY2(server->IsRunning(), qPrintable(server->Error()));
    if (!reachable) {
        WriteSources(
            QStringLiteral("Daily\thttp://127.0.0.1:%1/puz/cs<YY><MM><DD>.puz\n").arg(FreeLocalPort()).toUtf8());
    }
    QFile::remove(_www + QStringLiteral("/puz/cs080228.puz"));
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/cs080229.puz")), "mine 29");
    const Result result =
        Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("3/1/2008"),
                                            QStringLiteral("--skip-existing"), QStringLiteral("--json")}));
    QCOMPARE(result.exitCode, exitCode);
    // Nothing on standard error but the summary, whatever the days came to.
    QVERIFY2(result.err.count('\n') == 1 && result.err.endsWith(" rejected, into ~/downloads\n"), result.err);

    // Python's own JSON parser reads every line and holds each day against the folder: a saved
    // file's size and SHA-256 must be those of the file there.
    static const char check[] = R"(
import hashlib, json, os, sys
folder = sys.argv[1]
data = sys.stdin.buffer.read()
assert data.endswith(b"\n"), "the last line has no line end"
keys = ["source", "date", "file", "path", "result", "log", "status", "error", "bytes", "sha256", "puzzle"]
for line in data.decode("utf-8").split("\n")[:-1]:
    day = json.loads(line)
    assert list(day) == keys, list(day)
    if day["path"] is None:
        assert day["sha256"] is None and day["puzzle"] is None, line
        on_disk = "-"
    else:
        assert os.path.dirname(day["path"]) == folder, day["path"]
        with open(day["path"], "rb") as f:
            content = f.read()
        assert hashlib.sha256(content).hexdigest() == day["sha256"], line
        assert len(content) == day["bytes"], line
        # What the saved puzzle says of itself, read from its header.
        puzzle = day["puzzle"]
        assert list(puzzle) == ["title", "author", "copyright", "width", "height"], line
        assert puzzle["width"] == content[0x2C] and puzzle["height"] == content[0x2D], line
        title_at = 0x34 + 2 * content[0x2C] * content[0x2D]
        assert puzzle["title"] == content[title_at:content.index(b"\0", title_at)].decode("latin-1"), line
        on_disk = "saved"
    print(day["source"], day["date"], day["file"], day["result"], day["status"], day["error"], day["log"], on_disk,
          sep="|")
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(check), _downloads});
    python.write(result.out);
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QCOMPARE(python.readAllStandardOutput(), days);
    if (reachable) {
        for (const QString name : {"cs080227.puz", "cs080301.puz"}) {
            QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + name).ReadAll(), _served.value(name));
        }
    }
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080229.puz")).ReadAll(), QByteArray("mine 29"));
}

void tst_tessaly_fetch::interruptCancels_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 130;
    QTest::newRow("terminal closed") << int(SIGHUP) << 129;
}

void tst_tessaly_fetch::interruptCancels()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    // The server sends the head and some of the body, then holds the connection open.
    ScriptedHttpServer server;
    server.AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial"}, false, 2});
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/cs080227.puz")), "earlier");

    std::unique_ptr<QProcess> process(Start(
        Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("3/5/2008")}), Environment()));
    QVERIFY(process->waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(DailyFiles::PartFiles(_downloads).size(), 1, 20000);
    ::kill(pid_t(process->processId()), signal);
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), exitCode);
    QCOMPARE(process->readAllStandardOutput(), QByteArray("cs080227.puz ... Cancelled\n"));
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), QByteArray("earlier"));
}

void tst_tessaly_fetch::interruptDuringALongStretchOfSkippedDays()
{
    // A million days, all with the same file, which is there: every day is skipped.
    WriteSources("Same\thttp://127.0.0.1:9/same.puz\n");
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/same.puz")), "kept");
    const QString log = _folders->Work().Path() + QStringLiteral("/skipped.log");
    std::unique_ptr<QProcess> process(new QProcess);
    process->setProcessEnvironment(Environment());
    process->setStandardOutputFile(log);
    process->start(QStringLiteral(TESSALY_FETCH),
                   Fetch(QStringLiteral("Same"), {QStringLiteral("--skip-existing"), QStringLiteral("1000-01-01"),
                                                  QStringLiteral("3737-11-27")}));
    QVERIFY(process->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(FolderItem(log).Size() > 100000, 20000);
    ::kill(pid_t(process->processId()), SIGINT);
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 130);
    const QByteArray out = FolderItem(log).ReadAll();
    QVERIFY2(out.count('\n') < 1000000, qPrintable(QString::number(out.count('\n'))));
    QCOMPARE(out.count("same.puz ... Skipped (exists)\n"), out.count('\n'));
    QVERIFY(out.endsWith('\n'));
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/same.puz")).ReadAll(), QByteArray("kept"));
}

void tst_tessaly_fetch::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --sources FILE
    QTest::addColumn<QString>("output");        // where standard output goes
    const QStringList twoDays{"-d", "DOWNLOADS", "Daily", "2008-02-27", "2008-02-28"};
    QTest::newRow("a run, to a full disk") << twoDays << "/dev/full";
    QTest::newRow("a run, to a pipe nobody reads") << twoDays << "closed pipe";
    QTest::newRow("every source, to a full disk")
        << QStringList{"-d", "DOWNLOADS", "--all", "2008-02-27", "2008-02-28"} << "/dev/full";
    QTest::newRow("the list, to a full disk") << QStringList{"--list"} << "/dev/full";
}

void tst_tessaly_fetch::outputThatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    // The first day comes whole; the second is held in flight until the run gives up.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nfirst");
    server.AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial"}, false, 2});
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    arguments.replaceInStrings(QStringLiteral("DOWNLOADS"), _downloads);
    std::unique_ptr<QProcess> process(new QProcess);
    process->setProcessEnvironment(Environment());
    int pipe[2] = {-1, -1};
    if (output == QLatin1String("closed pipe")) {
        // A pipe whose reading end is closed before the runner starts: every write to it fails.
        QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
        ::close(pipe[0]);
        const int writeEnd = pipe[1];
        process->setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    } else {
        process->setStandardOutputFile(output);
    }
    process->start(QStringLiteral(TESSALY_FETCH), QStringList{QStringLiteral("--sources"), _sources} + arguments);
    const bool finished = process->waitForFinished(30000);
    if (pipe[1] >= 0) {
        ::close(pipe[1]);
    }
    QVERIFY(finished);
    const QByteArray err = process->readAllStandardError();
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 2);
    QVERIFY2(err.startsWith("tessaly-fetch: cannot write to standard output: "), err.constData());
    // Said once; then, for a run, its summary, which standard error still takes.
    const QList<QByteArray> lines = err.trimmed().split('\n');
    QCOMPARE(lines.count(lines.constFirst()), 1);
    if (arguments.contains(QStringLiteral("--list"))) {
        QCOMPARE(lines.size(), 1);
    } else {
        QVERIFY2(lines.size() >= 2 && lines.constLast().contains(" rejected, into ~/downloads"), err.constData());
    }
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
    QCOMPARE(DailyFiles::PartFiles(_downloads + QStringLiteral("/Daily")), QStringList());
    QVERIFY(server.Connections() <= 2);
}

void tst_tessaly_fetch::byteOrderMarkIsNoPartOfTheName()
{
    // Some editors start a UTF-8 file with a byte order mark.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("\xef\xbb\xbfLocal\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    Result result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--list")});
    QCOMPARE(result.out, "1\tLocal\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    result = Run(Fetch(QStringLiteral("Local"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
}

void tst_tessaly_fetch::unreadableSettingsAreOnlyRead()
{
    // The window's settings file is there but no settings file at all. The runner says so, goes
    // on without a proxy, and leaves the file to the window.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\ndirect");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    const FolderItem settings = _folders->Prefs().Child(MainSettingsFilename());
    const QByteArray junk("\x89PNG\r\n\x1a\n not a property list");
    TestFolders::WriteFile(settings, junk);
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.startsWith("tessaly-fetch: The settings file "), result.err.constData());
    QVERIFY2(result.err.contains("cannot be read"), result.err.constData());
    QCOMPARE(settings.ReadAll(), junk);
    QCOMPARE(QDir(_folders->Prefs().Path()).entryList(QDir::Files | QDir::Hidden), QStringList{settings.Name()});
}

void tst_tessaly_fetch::twoRunsAtOnce_data()
{
    QTest::addColumn<bool>("rangeFirst");
    QTest::newRow("a range, then a skip run of its first day") << true;
    QTest::newRow("a skip run of a day, then a range from it") << false;
}

void tst_tessaly_fetch::twoRunsAtOnce()
{
    // A slow server: each day takes a few seconds, so the second run meets the first in the middle
    // of a day. The runner's crontab line (--skip-existing) against a run already going.
    QFETCH(bool, rangeFirst);
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2024, 1, 1), Date(2024, 1, 2), 200000);
    NginxServer server(_www, 50000);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Slow\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const QStringList range =
        Fetch(QStringLiteral("Slow"), {QStringLiteral("2024-01-01"), QStringLiteral("2024-01-02")});
    const QStringList skipRun =
        Fetch(QStringLiteral("Slow"), {QStringLiteral("--skip-existing"), QStringLiteral("2024-01-01")});

    std::unique_ptr<QProcess> first(Start(rangeFirst ? range : skipRun, Environment()));
    QVERIFY(first->waitForStarted(10000));
    // The first run is in the middle of its first day.
    QTRY_VERIFY_WITH_TIMEOUT(DailyFiles::DayInFlight(_downloads), 20000);
    std::unique_ptr<QProcess> second(Start(rangeFirst ? skipRun : range, Environment()));
    QVERIFY(second->waitForFinished(60000));
    QVERIFY(first->waitForFinished(60000));

    const QByteArray busy = "cs240101.puz ... Skipped (being fetched by another run)\n";
    const QByteArray rangeOut = (rangeFirst ? first : second)->readAllStandardOutput();
    const QByteArray skipOut = (rangeFirst ? second : first)->readAllStandardOutput();
    QCOMPARE(rangeOut,
             rangeFirst ? QByteArray("cs240101.puz ... OK\ncs240102.puz ... OK\n") : busy + "cs240102.puz ... OK\n");
    QCOMPARE(skipOut, rangeFirst ? busy : QByteArray("cs240101.puz ... OK\n"));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(second->exitCode(), 0);
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QVERIFY(FolderItem(_downloads + QLatin1Char('/') + it.key()).ReadAll() == it.value());
    }
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_tessaly_fetch::runsWithoutADisplay()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    QProcessEnvironment environment = Environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}), environment);
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray("1 day: 1 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"));
}

void tst_tessaly_fetch::recordsTheHistory()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    QFile::remove(_www + QStringLiteral("/puz/cs080228.puz"));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const QStringList days{QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008")};

    Result result = Run(Fetch(QStringLiteral("Daily"), days + QStringList{QStringLiteral("--no-history")}));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(!QFile::exists(HistoryPath()));

    result = Run(Fetch(QStringLiteral("Daily"), days));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("3 days: 2 OK, 0 skipped, 1 failed, 0 rejected, into ~/downloads\n"));
    History h;
    QVERIFY2(h.Open(HistoryPath(), History::Mode::ReadOnly), qPrintable(h.Error()));
    QCOMPARE(h.RememberedFolder(QStringLiteral("Daily")), _downloads);
    const QHash<QDate, DayHistory> recorded =
        h.Days(QStringLiteral("Daily"), _downloads, QDate(2008, 2, 27), QDate(2008, 2, 29));
    QCOMPARE(recorded.size(), 3);
    QCOMPARE(recorded[QDate(2008, 2, 28)].last.result, QStringLiteral("404:Not Found"));
    const QByteArray good = served.value(QStringLiteral("cs080229.puz"));
    QCOMPARE(recorded[QDate(2008, 2, 29)].last.bytes, good.size());
    QCOMPARE(recorded[QDate(2008, 2, 29)].last.sha256,
             QString::fromLatin1(QCryptographicHash::hash(good, QCryptographicHash::Sha256).toHex()));
}

void tst_tessaly_fetch::historyThatCannotBeKeptIsSaidOnce()
{
    DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 29));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const QByteArray corrupt(4096, '#');
    TestFolders::WriteFile(FolderItem(HistoryPath()), corrupt);

    const Result result =
        Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\ncs080228.puz ... OK\ncs080229.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    // One line, naming the file and what is wrong with it.
    // Once, then the summary.
    QCOMPARE(result.err.count('\n'), 2);
    QVERIFY2(result.err.endsWith("\n3 days: 3 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"), result.err);
    QVERIFY2(result.err.startsWith("tessaly-fetch: history is not kept: " + HistoryPath().toUtf8() + ": "), result.err);
    QVERIFY2(result.err.contains("file is not a database"), result.err);
    QCOMPARE(FolderItem(HistoryPath()).ReadAll(), corrupt);
}

void tst_tessaly_fetch::twoRunnersWriteOneHistoryAtOnce()
{
    // A scheduled runner and another (or the window) writing at the same moment lose nothing.
    DailyFiles::Serve(_www, Date(2008, 1, 1), Date(2008, 3, 31));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const QString other = _folders->Work().Path() + QStringLiteral("/other");
    const QStringList range{QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("Daily"),
                            QStringLiteral("2008-01-01"), QStringLiteral("2008-03-31")};
    std::unique_ptr<QProcess> a(Start(
        QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), _downloads} + range, Environment()));
    std::unique_ptr<QProcess> b(
        Start(QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), other} + range, Environment()));
    QVERIFY(a->waitForFinished(120000));
    QVERIFY(b->waitForFinished(120000));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);
    // Nothing on standard error but each run's summary.
    QCOMPARE(a->readAllStandardError(),
             QByteArray("91 days: 91 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"));
    QCOMPARE(b->readAllStandardError(), "91 days: 91 OK, 0 skipped, 0 failed, 0 rejected, into " +
                                            ShortFolder(other, _folders->Work().Path()).toUtf8() + "\n");

    History h;
    QVERIFY(h.Open(HistoryPath(), History::Mode::ReadOnly));
    for (const QString& folder : {_downloads, other}) {
        const QHash<QDate, DayHistory> days =
            h.Days(QStringLiteral("Daily"), folder, QDate(2008, 1, 1), QDate(2008, 3, 31));
        QCOMPARE(days.size(), 91);
        for (const DayHistory& day : days) {
            QCOMPARE(day.last.kind, QStringLiteral("ok"));
            QCOMPARE(day.last.sha256.size(), 64);
        }
    }
}

namespace {

// The lines of `out` that start with `source` and a TAB, without that prefix.
QByteArray LinesOf(const QByteArray& out, const QByteArray& source)
{
    QByteArray lines;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith(source + '\t')) {
            lines += line.mid(source.size() + 1) + '\n';
        }
    }
    return lines;
}

bool Overlap(const NginxServer::Request& a, const NginxServer::Request& b)
{
    return a.startMs < b.endMs && b.startMs < a.endMs;
}

} // namespace

void tst_tessaly_fetch::allSourcesAtOnceOnePerServer()
{
    // Two slow servers: a day takes long enough that a day of the other server's comes between.
    // "First" and "Second" share the first server; "Far/away" has the second; nothing listens for
    // "Down".
    const QString wwwB = _folders->Work().Path() + QStringLiteral("/www-b");
    const QHash<QString, QByteArray> servedA = DailyFiles::Serve(_www, Date(2024, 1, 1), Date(2024, 1, 3), 40000);
    const QHash<QString, QByteArray> servedB = DailyFiles::Serve(wwwB, Date(2024, 1, 1), Date(2024, 1, 3), 40000);
    NginxServer a(_www, 100000);
    NginxServer b(wwwB, 100000);
    QVERIFY2(a.IsRunning(), qPrintable(a.Error()));
    QVERIFY2(b.IsRunning(), qPrintable(b.Error()));
    const QByteArray templateA = DailyFiles::Template(a.Url(QString())).toUtf8();
    WriteSources("First\t" + templateA + "\nFar/away\t" + DailyFiles::Template(b.Url(QString())).toUtf8() +
                 "\nSecond\t" + templateA + "\nDown\t" +
                 DailyFiles::Template(QStringLiteral("http://127.0.0.1:%1").arg(FreeLocalPort())).toUtf8() + "\n");

    const Result result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("-d"), _downloads,
                               QStringLiteral("--all"), QStringLiteral("2024-01-01"), QStringLiteral("2024-01-03")});
    // The source whose server is down gives the worst status; the others still finish.
    QCOMPARE(result.exitCode, 2);
    // One summary per source, in the order of the sources file.
    QCOMPARE(result.err, QByteArray("First: 3 days: 3 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads/First\n"
                                    "Far/away: 3 days: 3 OK, 0 skipped, 0 failed, 0 rejected, into "
                                    "~/downloads/Far%2Faway\n"
                                    "Second: 3 days: 3 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads/Second\n"
                                    "Down: 1 day: 0 OK, 0 skipped, 1 failed, 0 rejected, into ~/downloads/Down\n"));
    const QByteArray good = "cs240101.puz ... OK\ncs240102.puz ... OK\ncs240103.puz ... OK\n";
    for (const char* source : {"First", "Far/away", "Second"}) {
        QCOMPARE(LinesOf(result.out, source), good);
    }
    QCOMPARE(LinesOf(result.out, "Down"), QByteArray("cs240101.puz ... Error 104\n"));
    QCOMPARE(result.out.count('\n'), 10);

    // Each source in a folder of its own, its name made safe for one.
    for (auto it = servedA.cbegin(); it != servedA.cend(); ++it) {
        QVERIFY(FolderItem(_downloads + QStringLiteral("/First/") + it.key()).ReadAll() == it.value());
        QVERIFY(FolderItem(_downloads + QStringLiteral("/Second/") + it.key()).ReadAll() == it.value());
    }
    for (auto it = servedB.cbegin(); it != servedB.cend(); ++it) {
        QVERIFY(FolderItem(_downloads + QStringLiteral("/Far%2Faway/") + it.key()).ReadAll() == it.value());
    }
    QCOMPARE(QDir(_downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"Down", "Far%2Faway", "First", "Second"}));

    // The servers' logs: the first server took its two sources' six days one after the other, the
    // second its three at the same time as some of them.
    QList<NginxServer::Request> requestsA, requestsB;
    QTRY_VERIFY((requestsA = a.Requests()).size() == 6 && (requestsB = b.Requests()).size() == 3);
    std::sort(requestsA.begin(), requestsA.end(), [](const auto& x, const auto& y) { return x.startMs < y.startMs; });
    for (qsizetype i = 1; i < requestsA.size(); ++i) {
        // Times are whole milliseconds.
        QVERIFY2(requestsA.at(i).startMs + 1 >= requestsA.at(i - 1).endMs, requestsA.at(i).line.constData());
    }
    bool overlap = false;
    for (const auto& x : std::as_const(requestsA)) {
        for (const auto& y : std::as_const(requestsB)) {
            overlap = overlap || Overlap(x, y);
        }
    }
    QVERIFY(overlap);
}

void tst_tessaly_fetch::allSourcesIntoTheirRememberedFolders()
{
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 2, 28));
    PythonHttpServer server(_www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    const QByteArray urlTemplate = DailyFiles::Template(server.Url(QString())).toUtf8();
    WriteSources("Kept\t" + urlTemplate + "\nNew/one\t" + urlTemplate + "\n");
    // "Kept" went to a folder of its own once.
    const QString kept = _folders->Work().Path() + QStringLiteral("/kept");
    Result result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("-d"), kept, QStringLiteral("Kept"),
                         QStringLiteral("2008-02-27")});
    QCOMPARE(result.exitCode, 0);

    // Without -d: "Kept" into that folder, "New/one" into the home folder's Tessaly/.
    result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--all"), QStringLiteral("--json"),
                  QStringLiteral("2008-02-27"), QStringLiteral("2008-02-28")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err,
             QByteArray("Kept: 2 days: 2 OK, 0 skipped, 0 failed, 0 rejected, into ~/kept\n"
                        "New/one: 2 days: 2 OK, 0 skipped, 0 failed, 0 rejected, into ~/Tessaly/New%2Fone\n"));
    const QString fresh = _folders->Work().Path() + QStringLiteral("/Tessaly/New%2Fone");
    QMultiHash<QString, QString> paths;
    // JSON lines are not prefixed: each is one object, naming its source.
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    for (const QByteArray& line : lines) {
        QJsonParseError error;
        const QJsonObject day = QJsonDocument::fromJson(line, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
        QCOMPARE(day.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
        paths.insert(day.value(QStringLiteral("source")).toString(), day.value(QStringLiteral("path")).toString());
    }
    for (const auto& [source, folder] :
         {std::pair{QStringLiteral("Kept"), kept}, std::pair{QStringLiteral("New/one"), fresh}}) {
        QStringList got = paths.values(source);
        got.sort();
        QCOMPARE(got,
                 (QStringList{folder + QStringLiteral("/cs080227.puz"), folder + QStringLiteral("/cs080228.puz")}));
        for (const QString& path : std::as_const(got)) {
            QVERIFY(FolderItem(path).ReadAll() == served.value(QFileInfo(path).fileName()));
        }
    }

    // Every source's days are in the history, and each folder is remembered.
    History h;
    QVERIFY2(h.Open(HistoryPath(), History::Mode::ReadOnly), qPrintable(h.Error()));
    QCOMPARE(h.RememberedFolder(QStringLiteral("Kept")), kept);
    QCOMPARE(h.RememberedFolder(QStringLiteral("New/one")), fresh);
    QCOMPARE(h.Days(QStringLiteral("Kept"), kept, QDate(2008, 2, 27), QDate(2008, 2, 28)).size(), 2);
    QCOMPARE(h.Days(QStringLiteral("New/one"), fresh, QDate(2008, 2, 27), QDate(2008, 2, 28)).size(), 2);
}

void tst_tessaly_fetch::missingFetchesOnlyWhatIsNotThere_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("one source") << false;
    QTest::newRow("every source") << true;
}

void tst_tessaly_fetch::missingFetchesOnlyWhatIsNotThere()
{
    QFETCH(bool, all);
    // The server lacks 28 February at first; the folder holds a 27 February that Tessaly did not
    // fetch.
    const QHash<QString, QByteArray> served = DailyFiles::Serve(_www, Date(2008, 2, 27), Date(2008, 3, 1));
    const QString late = _folders->Work().Path() + QStringLiteral("/cs080228.puz");
    QVERIFY(QFile::rename(_www + QStringLiteral("/puz/cs080228.puz"), late));
    const QString log = _folders->Work().Path() + QStringLiteral("/server.log");
    PythonHttpServer server(_www, log);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const QString folder = all ? _downloads + QStringLiteral("/Daily") : _downloads;
    TestFolders::WriteFile(FolderItem(folder + QStringLiteral("/cs080227.puz")), "mine 27");
    const QStringList arguments = QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), _downloads,
                                              QStringLiteral("--missing")} +
                                  (all ? QStringList{QStringLiteral("--all")} : QStringList{QStringLiteral("Daily")}) +
                                  QStringList{QStringLiteral("2/27/2008"), QStringLiteral("2008-03-01")};
    const QByteArray prefix = all ? "Daily\t" : "";

    Result result = Run(arguments);
    QCOMPARE(result.out, prefix + "cs080228.puz ... 404:Not Found\n" + prefix + "cs080229.puz ... OK\n" + prefix +
                             "cs080301.puz ... OK\n");
    QCOMPARE(result.exitCode, 1);

    // The day that failed left no file: it is missing still, and the only one asked for.
    QVERIFY(QFile::rename(late, _www + QStringLiteral("/puz/cs080228.puz")));
    result = Run(arguments);
    QCOMPARE(result.out, prefix + "cs080228.puz ... OK\n");
    QCOMPARE(result.exitCode, 0);
    QByteArray requests;
    QTRY_VERIFY((requests = FolderItem(log).ReadAll()).count("GET ") >= 4);
    QCOMPARE(requests.count("GET "), 4);
    QCOMPARE(requests.count("GET /puz/cs080228.puz "), 2);
    QVERIFY(!requests.contains("cs080227"));

    // Nothing missing: nothing asked for, nothing said.
    result = Run(arguments);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(FolderItem(folder + QStringLiteral("/cs080227.puz")).ReadAll(), QByteArray("mine 27"));
    for (const QString name : {"cs080228.puz", "cs080229.puz", "cs080301.puz"}) {
        QVERIFY(FolderItem(folder + QLatin1Char('/') + name).ReadAll() == served.value(name));
    }
}

void tst_tessaly_fetch::missingLeavesOutDaysNotPublished()
{
    // The source publishes Monday to Friday: the weekend between is not missing, as the calendar
    // does not offer it either.
    DailyFiles::Serve(_www, Date(2008, 2, 29), Date(2008, 3, 3));
    const QString log = _folders->Work().Path() + QStringLiteral("/server.log");
    PythonHttpServer server(_www, log);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    WriteSources("Weekdays\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\t\tdays=mon-fri\n");
    const Result result =
        Run(Fetch(QStringLiteral("Weekdays"),
                  {QStringLiteral("--missing"), QStringLiteral("2008-02-29"), QStringLiteral("2008-03-03")}));
    QCOMPARE(result.out, QByteArray("cs080229.puz ... OK\ncs080303.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QByteArray requests;
    QTRY_VERIFY((requests = FolderItem(log).ReadAll()).count("GET ") >= 2);
    QCOMPARE(requests.count("GET "), 2);
}

void tst_tessaly_fetch::allSourcesInterrupted()
{
    // Both servers send a day's head and some of its body, then hold their connections open.
    ScriptedHttpServer a;
    ScriptedHttpServer b;
    for (ScriptedHttpServer* server : {&a, &b}) {
        server->AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial"}, false, 2});
    }
    WriteSources("A\t" + DailyFiles::Template(a.Url(QString())).toUtf8() + "\nB\t" +
                 DailyFiles::Template(b.Url(QString())).toUtf8() + "\n");
    std::unique_ptr<QProcess> process(
        Start({QStringLiteral("--sources"), _sources, QStringLiteral("-d"), _downloads, QStringLiteral("--all"),
               QStringLiteral("2/27/2008"), QStringLiteral("3/5/2008")},
              Environment()));
    QVERIFY(process->waitForStarted(10000));
    const QString folderA = _downloads + QStringLiteral("/A");
    const QString folderB = _downloads + QStringLiteral("/B");
    QTRY_VERIFY_WITH_TIMEOUT(DailyFiles::DayInFlight(folderA) && DailyFiles::DayInFlight(folderB), 20000);
    ::kill(pid_t(process->processId()), SIGTERM);
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 130);
    const QByteArray out = process->readAllStandardOutput();
    QCOMPARE(LinesOf(out, "A"), QByteArray("cs080227.puz ... Cancelled\n"));
    QCOMPARE(LinesOf(out, "B"), QByteArray("cs080227.puz ... Cancelled\n"));
    QCOMPARE(out.count('\n'), 2);
    QCOMPARE(DailyFiles::PartFiles(folderA), QStringList());
    QCOMPARE(DailyFiles::PartFiles(folderB), QStringList());
}

void tst_tessaly_fetch::namedFilesThatCannotBeRead_data()
{
    // What stands where --sources or a source's cookies= points: the run never blocks, never
    // takes the memory of what is there, and says one line.
    QTest::addColumn<QString>("option"); // "sources" or "cookies"
    QTest::addColumn<QString>("what");   // "fifo", "/dev/zero" or "large"
    for (const char* option : {"sources", "cookies"}) {
        for (const char* what : {"fifo", "/dev/zero", "large"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 names %2").arg(QLatin1String(option), QLatin1String(what))))
                << QString::fromLatin1(option) << QString::fromLatin1(what);
        }
    }
}

void tst_tessaly_fetch::namedFilesThatCannotBeRead()
{
    QFETCH(QString, option);
    QFETCH(QString, what);
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    QString path = what;
    if (what == QLatin1String("fifo")) {
        path = _folders->Work().Path() + QStringLiteral("/named.fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == QLatin1String("large")) {
        // Over the 16 MiB either file may have; sparse, so it costs no disk.
        path = _folders->Work().Path() + QStringLiteral("/large.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(105LL * 1024 * 1024));
    }
    const QByteArray line = "Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() +
                            "\t\tkind=any; repeat=ok; cookies=" + QFile::encodeName(path) + "\n";
    WriteSources(line);
    if (option == QLatin1String("sources")) {
        _sources = path;
    }
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    // One line of the runner's own; a run that goes on sums itself up on a line of its own.
    QCOMPARE(result.err.count("tessaly-fetch: "), 1);
    if (option == QLatin1String("sources")) {
        QCOMPARE(result.exitCode, 64);
        QVERIFY2(result.err.startsWith("tessaly-fetch: cannot read the sources file"), result.err.constData());
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(server.Connections(), 0);
        return;
    }
    // The run goes on without the cookies, and says so once.
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.contains("Cookies are not sent: " + QFile::encodeName(path) + " cannot be read: "),
             result.err.constData());
    QCOMPARE(ScriptedHttpServer::HeaderOf(server.Requests().value(0), "Cookie"), QByteArray());
}

void tst_tessaly_fetch::strayAnswersAreNeverSaved_data()
{
    // A kept-alive server that also sends answers nobody asked for: no day is ever saved with one.
    QTest::addColumn<QList<QByteArray>>("pieces"); // of each reply, the stray marked "stray"
    QTest::addColumn<int>("pauseMs");              // between the pieces
    const QByteArray real = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nreal";
    const QByteArray stray = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstray";
    QTest::addColumn<QString>("delay"); // --delay, between one answer and the next request
    // The stray comes while no request is out: the connection goes.
    QTest::newRow("a stray answer 0.3 s after each real one, 0.6 s between files")
        << QList<QByteArray>{real, stray} << 300 << "0.6";
    // Two answers for one request: asked again on a new connection.
    QTest::newRow("a stray answer right behind each real one") << QList<QByteArray>{real + stray} << 2 << "0";
}

void tst_tessaly_fetch::strayAnswersAreNeverSaved()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, pauseMs);
    QFETCH(QString, delay);
    ScriptedHttpServer server;
    server.AddReply({pieces, false, pauseMs, false, true, true});
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    QStringList arguments =
        Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-03-01"), QStringLiteral("2008-03-06")});
    // Fetch() asks for no pause; this test says how long.
    QCOMPARE(arguments.at(0), QStringLiteral("--delay"));
    arguments[1] = delay;
    const Result result = Run(arguments);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.count(" ... OK\n"), 6);
    const QStringList saved = QDir(_downloads).entryList(QDir::Files);
    QCOMPARE(saved.size(), 6);
    for (const QString& name : saved) {
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + name).ReadAll(), QByteArray("real"));
    }
}

void tst_tessaly_fetch::interruptWhileTheHistoryIsLocked_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 130;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
}

void tst_tessaly_fetch::interruptWhileTheHistoryIsLocked()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    // Another writer holds the history for as long as the test runs; the day is in flight.
    {
        History history;
        QVERIFY2(history.Open(HistoryPath()), qPrintable(history.Error()));
    }
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(HistoryPath());
    QVERIFY(holder.open());
    QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
    ScriptedHttpServer server;
    server.AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial"}, false, 2});
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);

    std::unique_ptr<QProcess> process(Start(
        Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("3/5/2008")}), Environment()));
    QVERIFY(process->waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(DailyFiles::PartFiles(_downloads).size(), 1, 20000);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(process->processId()), signal);
    QVERIFY(process->waitForFinished(20000));
    const qint64 took = sinceSignal.elapsed();
    QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), exitCode);
    QCOMPARE(process->readAllStandardOutput(), QByteArray("cs080227.puz ... Cancelled\n"));
    // Half a second is the goal; the margin is for a loaded machine, well short of the history's
    // five-second wait for another writer.
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
}

void tst_tessaly_fetch::timeZonesOfTheDatabase_data()
{
    QTest::addColumn<QString>("zone");
    for (const char* zone : {"US/Eastern", "Asia/Calcutta", "Europe/Kiev", "Etc/UTC", "Etc/GMT-14", "EST5EDT", "GMT"}) {
        QTest::newRow(zone) << QString::fromLatin1(zone);
    }
}

void tst_tessaly_fetch::timeZonesOfTheDatabase()
{
    QFETCH(QString, zone);
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() +
                 "\t\tkind=any; tz=" + zone.toUtf8() + "\n");
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
}

void tst_tessaly_fetch::chunkedBodyWithALyingLength()
{
    // Transfer-Encoding decides where the body ends; the Content-Length beside it says nothing.
    QByteArray body;
    QByteArray chunks;
    for (int i = 0; i < 11; ++i) {
        const QByteArray piece = QByteArray::number(i).repeated(183);
        body += piece;
        chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 999999\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks +
                    "0\r\n\r\n");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + kScriptedOptions);
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), body);
}

void tst_tessaly_fetch::nothingUnsafeReachesTheRequest()
{
    // A template holding a blank, a control character and non-ASCII text; cookies for a domain
    // that an IP address merely ends like, and one whose value holds a CR.
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const QString cookies = _folders->Work().Path() + QStringLiteral("/cookies.txt");
    TestFolders::WriteFile(FolderItem(cookies), ".0.0.1\tTRUE\t/\tFALSE\t0\tleak\tL\n"
                                                "127.0.0.1\tFALSE\t/\tFALSE\t0\tcr\ta\rX-Injected: yes\n"
                                                "127.0.0.1\tFALSE\t/\tFALSE\t0\tgood\tg\n");
    WriteSources("Odd\t" + server.Url(QStringLiteral("/d/")).toUtf8() +
                 "sp ace\x01"
                 "caf\xc3\xa9<DD>.puz\t\t" +
                 "kind=any; cookies=" + QFile::encodeName(cookies) + "\n");
    const Result result = Run(Fetch(QStringLiteral("Odd"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.count(" ... OK\n"), 1);
    const QByteArray request = server.Requests().value(0);
    QVERIFY2(request.startsWith("GET /d/sp%20ace%01caf%C3%A927.puz HTTP/1."), request.constData());
    QCOMPARE(ScriptedHttpServer::HeaderOf(request, "Cookie"), QByteArray("good=g"));
    QVERIFY(!request.contains("X-Injected"));
    QVERIFY(!request.contains("leak"));
    // Every line of the request ends in CR LF, and no byte before the body is a control but those.
    const QByteArray head = request.left(request.indexOf("\r\n\r\n") + 4);
    for (const char c : head) {
        QVERIFY2(c == '\r' || c == '\n' || (quint8(c) >= 0x20 && quint8(c) != 0x7f), head.toHex().constData());
    }
    QCOMPARE(head.count('\r'), head.count('\n'));
    QCOMPARE(result.err.count("are not sent"), 1);
    QVERIFY2(result.err.contains("1 of them hold control characters"), result.err.constData());
}

void tst_tessaly_fetch::lineThatIsNoUtf8IsKeptAndNamed()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const QByteArray url = DailyFiles::Template(server.Url(QString())).toUtf8();
    WriteSources("Caf\xe9\t" + url + kScriptedOptions + "Good\t" + url + kScriptedOptions);
    Result result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--list")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out,
             "1\tCaf\xef\xbf\xbd\t" + url + "\t\tkind=any; repeat=ok\n2\tGood\t" + url + "\t\tkind=any; repeat=ok\n");
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.contains("source 1 \"Caf\xef\xbf\xbd\"") && result.err.contains("not valid UTF-8"),
             result.err.constData());
    // The sources after it keep their numbers.
    result = Run(Fetch(QStringLiteral("2"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
}

void tst_tessaly_fetch::optionValuesThatAreRefused_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("until with a sign") << QByteArray("until=-2024-01-01") << QByteArray("until");
    QTest::newRow("from with a longer year") << QByteArray("from=02024-01-01") << QByteArray("from");
    QTest::newRow("a zone that is a path") << QByteArray("tz=../../../etc/passwd") << QByteArray("tz");
}

void tst_tessaly_fetch::optionValuesThatAreRefused()
{
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, key);
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\t\t" + options + "\n");
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.exitCode, 64);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.contains("\"Daily\"") && result.err.contains(key), result.err.constData());
    QCOMPARE(server.Connections(), 0);
}

QTEST_GUILESS_MAIN(tst_tessaly_fetch)
#include "tst_tessaly_fetch.moc"
