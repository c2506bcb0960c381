// tessaly-fetch run as a process, the way a scheduler or a script runs it.
#include "core/base/ErrorCodes.h"
#include "core/history/History.h"
#include "core/settings/MainSettings.h"
#include "support/DailyFiles.h"
#include "support/FreePort.h"
#include "support/LocalServers.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class tst_tessaly_fetch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void goodRange();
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
    void helpAndVersion();
    void folderIsCreated();
    void folderCannotBeCreated();
    void proxyFromTheSettingsFileWhichStaysUntouched();
    void interruptCancels();
    void runsWithoutADisplay();
    void recordsTheHistory();
    void historyThatCannotBeKeptIsSaidOnce();
    void twoRunnersWriteOneHistoryAtOnce();

private:
    // Writes a sources file holding `lines`; returns its path.
    QString WriteSources(const QByteArray& lines);
    QProcess* Start(const QStringList& arguments, const QProcessEnvironment& environment);
    Result Run(const QStringList& arguments);
    Result Run(const QStringList& arguments, const QProcessEnvironment& environment);
    QProcessEnvironment Environment() const;
    QStringList Fetch(const QString& source, const QStringList& days) const;
    QString HistoryPath() const { return _folders->Work().Path() + QStringLiteral("/data/tessaly/history.sqlite"); }

    std::unique_ptr<TestFolders> _folders;
    QString _www;
    QString _downloads;
    QString _sources;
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
    // ... and keeps its history in the data folder, here the test's own.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), HistoryPath().section(QLatin1Char('/'), 0, -3));
    return environment;
}

QStringList tst_tessaly_fetch::Fetch(const QString& source, const QStringList& days) const
{
    return QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), _downloads, source} + days;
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
    QCOMPARE(result.err, QByteArray());
    for (auto it = served.cbegin(); it != served.cend(); ++it) {
        QCOMPARE(FolderItem(_downloads + QLatin1Char('/') + it.key()).ReadAll(), it.value());
    }
    QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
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
    QCOMPARE(result.err, QByteArray());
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
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("2/29/2008"),
                                                              QStringLiteral("--timeout"), QStringLiteral("1")}));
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
}

void tst_tessaly_fetch::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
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
    QTest::newRow("not UTF-8") << true << QByteArray("Caf\xe9\thttp://127.0.0.1:9/a.puz\n")
                               << QByteArray("holds no sources");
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
                 "Caf\xc3\xa9\thttp://b.test/<D>.puz\n");
    const Result result = Run({QStringLiteral("--sources"), _sources, QStringLiteral("--list")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("1\tDaily\thttp://a.test/<YYYY>/d<MM><DD>.puz\n"
                                    "2\tCaf\xc3\xa9\thttp://b.test/<D>.puz\n"));
}

void tst_tessaly_fetch::helpAndVersion()
{
    Result result = Run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith("Usage: tessaly-fetch [options] SOURCE FIRST [LAST]\n"), result.out.constData());
    for (const char* option :
         {"--dir", "--sources", "--list", "--skip-existing", "--no-proxy", "--quiet", "--timeout"}) {
        QVERIFY2(result.out.contains(option), option);
    }
    result = Run({QStringLiteral("--version")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("tessaly-fetch " TESSALY_VERSION "\n"));
}

void tst_tessaly_fetch::folderIsCreated()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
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
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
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
    WriteSources("Daily\t" + DailyFiles::Template(origin.Url(QString())).toUtf8() + "\n");
    Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}));
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(proxy.Requests().size(), 1);
    QVERIFY2(proxy.Requests().first().startsWith("GET " + origin.Url(QStringLiteral("/puz/cs080227.puz")).toUtf8() +
                                                 " HTTP/1.0\r\n"),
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

void tst_tessaly_fetch::interruptCancels()
{
    // The server sends the head and some of the body, then holds the connection open.
    ScriptedHttpServer server;
    server.AddReply({{"HTTP/1.0 200 OK\r\n\r\npartial"}, false, 2});
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    TestFolders::WriteFile(FolderItem(_downloads + QStringLiteral("/cs080227.puz")), "earlier");

    for (const int signal : {SIGINT, SIGTERM}) {
        std::unique_ptr<QProcess> process(Start(
            Fetch(QStringLiteral("Daily"), {QStringLiteral("2/27/2008"), QStringLiteral("3/5/2008")}), Environment()));
        QVERIFY(process->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(DailyFiles::PartFiles(_downloads).size(), 1, 20000);
        ::kill(pid_t(process->processId()), signal);
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 130);
        QCOMPARE(process->readAllStandardOutput(), QByteArray("cs080227.puz ... Cancelled\n"));
        QCOMPARE(DailyFiles::PartFiles(_downloads), QStringList());
        QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080227.puz")).ReadAll(), QByteArray("earlier"));
        server.CloseConnections();
    }
}

void tst_tessaly_fetch::runsWithoutADisplay()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    WriteSources("Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\n");
    QProcessEnvironment environment = Environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const Result result = Run(Fetch(QStringLiteral("Daily"), {QStringLiteral("2008-02-27")}), environment);
    QCOMPARE(result.out, QByteArray("cs080227.puz ... OK\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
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
    QCOMPARE(result.err, QByteArray());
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
    QCOMPARE(result.err.count('\n'), 1);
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
    const QStringList range{QStringLiteral("Daily"), QStringLiteral("2008-01-01"), QStringLiteral("2008-03-31")};
    std::unique_ptr<QProcess> a(Start(
        QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), _downloads} + range, Environment()));
    std::unique_ptr<QProcess> b(
        Start(QStringList{QStringLiteral("--sources"), _sources, QStringLiteral("-d"), other} + range, Environment()));
    QVERIFY(a->waitForFinished(120000));
    QVERIFY(b->waitForFinished(120000));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);
    QCOMPARE(a->readAllStandardError(), QByteArray());
    QCOMPARE(b->readAllStandardError(), QByteArray());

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

QTEST_GUILESS_MAIN(tst_tessaly_fetch)
#include "tst_tessaly_fetch.moc"
