// tessaly-fetch --notify against a real session bus (a dbus-daemon the test starts) and a
// notification service of the test's own that records what it is sent and answers as a desktop
// would: the action chosen, the notification closed, or no service at all.
#include "support/DailyFiles.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// What the service does once a notification has come.
enum class Answer
{
    ChooseAction,
    Close,
};

} // namespace

// The service the desktop would give: records each notification and answers it.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationService(QDBusConnection bus, Answer answer) : _bus(bus), _answer(answer) {}

    struct Notice
    {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Notice> notices;
    QList<uint> closed;

public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    Q_SCRIPTABLE uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap&, int)
    {
        notices.append({app, summary, body, actions});
        const uint id = uint(notices.size()) + 40;
        // As a person would, a moment after it shows.
        QTimer::singleShot(50, this, [this, id] {
            if (_answer == Answer::ChooseAction) {
                Emit(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
            } else {
                Emit(QStringLiteral("NotificationClosed"), {id, uint(2)});
            }
        });
        return id;
    }
    Q_SCRIPTABLE void CloseNotification(uint id) { closed.append(id); }
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("test");
    }

private:
    void Emit(const QString& name, const QList<QVariant>& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
        signal.setArguments(arguments);
        _bus.send(signal);
    }

    QDBusConnection _bus;
    Answer _answer;
};

class tst_fetch_notify : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void notifies_data();
    void notifies();
    void nothingWithoutASessionBus();
    void findsItsModule_data();
    void findsItsModule();

private:
    // Runs the runner copy, --notify, over the days; gives its exit status.
    int Run(const QStringList& days, const QString& busAddress);
    QString ServiceConnection();
    QString _connection;
    int _connections = 0;

    std::unique_ptr<TestFolders> _folders;
    QString _bin;
    QString _module;
    QString _opened;
    QProcess _bus;
    QString _address;
    QByteArray _err;
    std::unique_ptr<ScriptedHttpServer> _server;
};

void tst_fetch_notify::init()
{
    _folders = std::make_unique<TestFolders>();
    // A copy of the runner beside a "tessaly" of the test's own, which writes down how it was
    // started: the runner starts the window program it finds beside itself. Its notification
    // module goes beside it too, as the build has it.
    _bin = _folders->Work().Path() + QStringLiteral("/" TESSALY_INSTALL_BINDIR);
    QDir().mkpath(_bin);
    QVERIFY(QFile::copy(QStringLiteral(TESSALY_FETCH), _bin + QStringLiteral("/tessaly-fetch")));
    _module = QFileInfo(QStringLiteral(TESSALY_NOTICE_MODULE)).fileName();
    QVERIFY(QFile::copy(QStringLiteral(TESSALY_NOTICE_MODULE), _bin + QLatin1Char('/') + _module));
    _opened = _folders->Work().Path() + QStringLiteral("/opened.txt");
    TestFolders::WriteFile(FolderItem(_bin + QStringLiteral("/tessaly")),
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + _opened.toUtf8() + ".part'\nmv '" +
                               _opened.toUtf8() + ".part' '" + _opened.toUtf8() + "'\n");
    QFile::setPermissions(_bin + QStringLiteral("/tessaly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        QFAIL("dbus-daemon is missing (Debian package dbus-daemon)");
    }
    _bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY(_bus.waitForStarted());
    QTRY_VERIFY(_bus.canReadLine());
    _address = QString::fromUtf8(_bus.readLine()).trimmed();
    QVERIFY(!_address.isEmpty());

    // One day a good file, the next a 404.
    _server = std::make_unique<ScriptedHttpServer>();
    _server->AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
}

QString tst_fetch_notify::ServiceConnection()
{
    // A bus of each test's own: a name of its own for the connection to it.
    _connection = QStringLiteral("service%1").arg(++_connections);
    return _connection;
}

void tst_fetch_notify::cleanup()
{
    if (!_connection.isEmpty()) {
        QDBusConnection::disconnectFromBus(_connection);
        _connection.clear();
    }
    _bus.terminate();
    _bus.waitForFinished();
    _server.reset();
    _folders.reset();
}

int tst_fetch_notify::Run(const QStringList& days, const QString& busAddress)
{
    const QString sources = _folders->Work().Path() + QStringLiteral("/sources.txt");
    TestFolders::WriteFile(FolderItem(sources), "Daily\t" + DailyFiles::Template(_server->Url(QString())).toUtf8() +
                                                    "\t\tkind=any; repeat=ok\n");
    QProcess runner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), _folders->Work().Path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _folders->Prefs().Path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), _folders->UserData().Path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    runner.setProcessEnvironment(environment);
    runner.start(_bin + QStringLiteral("/tessaly-fetch"),
                 QStringList{QStringLiteral("--notify"), QStringLiteral("--delay"), QStringLiteral("0"),
                             QStringLiteral("--sources"), sources, QStringLiteral("-d"),
                             _folders->Work().Path() + QStringLiteral("/downloads"), QStringLiteral("Daily")} +
                     days);
    // The test's service answers on this thread: the runner is waited for with the events going.
    QSignalSpy finished(&runner, &QProcess::finished);
    if (!finished.wait(30000)) {
        runner.kill();
        runner.waitForFinished();
        return -1;
    }
    _err = runner.readAllStandardError();
    return runner.exitCode();
}

void tst_fetch_notify::notifies_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("opens");

    const QByteArray ok = "HTTP/1.0 200 OK\r\n\r\nbody";
    const QByteArray missing = "HTTP/1.0 404 Not Found\r\n\r\n";
    QTest::newRow("new files, the action chosen")
        << QList<QByteArray>{ok} << int(Answer::ChooseAction) << 0 << "Daily: 2 new puzzles" << true;
    QTest::newRow("a day failed, the notification closed")
        << QList<QByteArray>{ok, missing} << int(Answer::Close) << 1
        << "Daily: 1 new puzzle, 1 day failed \u2014 open the calendar" << false;
    QTest::newRow("only failures") << QList<QByteArray>{missing} << int(Answer::ChooseAction) << 1
                                   << "Daily: 2 days failed \u2014 open the calendar" << true;
}

void tst_fetch_notify::notifies()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, answer);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    QFETCH(bool, opens);
    _server = std::make_unique<ScriptedHttpServer>();
    for (const QByteArray& reply : replies) {
        _server->AddReply(reply);
    }
    QDBusConnection bus = QDBusConnection::connectToBus(_address, ServiceConnection());
    QVERIFY(bus.isConnected());
    NotificationService service(bus, Answer(answer));
    QVERIFY(bus.registerObject(kPath, &service, QDBusConnection::ExportScriptableSlots));
    QVERIFY(bus.registerService(kInterface));

    const int status = Run({QStringLiteral("2008-02-27"), QStringLiteral("2008-02-28")}, _address);
    QVERIFY2(status == exitCode, _err.constData());
    QCOMPARE(service.notices.size(), 1);
    const NotificationService::Notice& notice = service.notices.constFirst();
    QCOMPARE(notice.app, QStringLiteral("tessaly-fetch"));
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open the calendar")}));
    if (opens) {
        // The window program, started for the calendar of the source.
        QTRY_VERIFY(QFile::exists(_opened));
        QFile file(_opened);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("--calendar\nDaily\n"));
    } else {
        QTest::qWait(200);
        QVERIFY(!QFile::exists(_opened));
    }
}

void tst_fetch_notify::nothingWithoutASessionBus()
{
    // No bus at the address, then a bus without the service, then nothing new to tell: each run
    // ends as it would without --notify, and nothing is started.
    const QString nowhere = QStringLiteral("unix:path=") + _folders->Work().Path() + QStringLiteral("/no-bus");
    QCOMPARE(Run({QStringLiteral("2008-02-27")}, nowhere), 0);
    QCOMPARE(_err, QByteArray("1 day: 1 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"));
    QCOMPARE(Run({QStringLiteral("2008-02-28")}, _address), 0);
    QCOMPARE(_err, QByteArray("1 day: 1 OK, 0 skipped, 0 failed, 0 rejected, into ~/downloads\n"));

    QDBusConnection bus = QDBusConnection::connectToBus(_address, ServiceConnection());
    QVERIFY(bus.isConnected());
    NotificationService service(bus, Answer::ChooseAction);
    QVERIFY(bus.registerObject(kPath, &service, QDBusConnection::ExportScriptableSlots));
    QVERIFY(bus.registerService(kInterface));
    // The day is there already: skipped, nothing new.
    QCOMPARE(Run({QStringLiteral("2008-02-28"), QStringLiteral("--skip-existing")}, _address), 0);
    QCOMPARE(service.notices.size(), 0);
    QVERIFY(!QFile::exists(_opened));
}

void tst_fetch_notify::findsItsModule_data()
{
    // Where the notification module is, under the folder that holds the runner's bin/ as a prefix
    // does: beside the runner (as the build tree has it), in the folder an installation keeps it
    // in, nowhere, or a file of its name that is no module.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("shown");
    const QString bin = QStringLiteral(TESSALY_INSTALL_BINDIR);
    QTest::newRow("beside the runner") << bin << QByteArray() << true;
    QTest::newRow("installed") << QStringLiteral(TESSALY_MODULE_DIR) << QByteArray() << true;
    QTest::newRow("nowhere") << QString() << QByteArray() << false;
    QTest::newRow("not a module") << bin << QByteArray("not a shared object\n") << false;
}

void tst_fetch_notify::findsItsModule()
{
    QFETCH(QString, place);
    QFETCH(QByteArray, contents);
    QFETCH(bool, shown);
    const QString beside = _bin + QLatin1Char('/') + _module;
    if (!place.isEmpty()) {
        const QString folder = _folders->Work().Path() + QLatin1Char('/') + place;
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QLatin1Char('/') + _module;
        if (file != beside) {
            QVERIFY(QFile::rename(beside, file));
        }
        if (!contents.isEmpty()) {
            TestFolders::WriteFile(FolderItem(file), contents);
        }
    } else {
        QVERIFY(QFile::remove(beside));
    }
    // One day saved, one failed: the run's own exit status is 1 whatever becomes of the notification.
    _server = std::make_unique<ScriptedHttpServer>();
    _server->AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    _server->AddReply("HTTP/1.0 404 Not Found\r\n\r\n");
    QDBusConnection bus = QDBusConnection::connectToBus(_address, ServiceConnection());
    QVERIFY(bus.isConnected());
    NotificationService service(bus, Answer::Close);
    QVERIFY(bus.registerObject(kPath, &service, QDBusConnection::ExportScriptableSlots));
    QVERIFY(bus.registerService(kInterface));

    QVERIFY2(Run({QStringLiteral("2008-02-27"), QStringLiteral("2008-02-28")}, _address) == 1, _err.constData());
    QCOMPARE(service.notices.size(), shown ? 1 : 0);
    const QList<QByteArray> lines = _err.trimmed().split('\n');
    const QByteArray unavailable = "tessaly-fetch: desktop notifications are not available: ";
    QCOMPARE(lines.constLast().startsWith(unavailable), !shown);
    QCOMPARE(_err.count(unavailable), shown ? 0 : 1);
    if (!shown) {
        // The reason names the module.
        QVERIFY2(lines.constLast().contains(_module.toUtf8()), lines.constLast().constData());
    }
}

QTEST_GUILESS_MAIN(tst_fetch_notify)
#include "tst_fetch_notify.moc"
