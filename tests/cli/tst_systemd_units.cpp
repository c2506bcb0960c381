// The systemd user units that run tessaly-fetch every morning, checked by systemd-analyze verify
// as the user manager would load them: an instance per source, the escaped name of a source with a
// blank, and the "all" instance with its drop-in.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_systemd_units : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verify_data();
    void verify();
};

void tst_systemd_units::verify_data()
{
    QTest::addColumn<QStringList>("units");
    QTest::newRow("a source") << QStringList{"tessaly-fetch@Daily.timer", "tessaly-fetch@Daily.service"};
    // systemd-escape "Daily Puzzle"
    QTest::newRow("a source with a blank")
        << QStringList{"tessaly-fetch@Daily\\x20Puzzle.timer", "tessaly-fetch@Daily\\x20Puzzle.service"};
    QTest::newRow("all sources") << QStringList{"tessaly-fetch@all.timer", "tessaly-fetch@all.service"};
}

void tst_systemd_units::verify()
{
    QFETCH(QStringList, units);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString folder = QStringLiteral(TESSALY_SHARE "/systemd/user/");
    QStringList arguments{QStringLiteral("--user"), QStringLiteral("verify")};
    for (const QString& unit : units) {
        arguments.append(folder + unit);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A user manager's own folder, and man to check Documentation=man:tessaly-fetch(1) with.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("MANPATH"), QStringLiteral(TESSALY_SHARE "/man"));
    QProcess analyze;
    analyze.setProcessEnvironment(environment);
    analyze.setProcessChannelMode(QProcess::MergedChannels);
    analyze.start(QStringLiteral("systemd-analyze"), arguments);
    QVERIFY(analyze.waitForFinished(60000));
    const QByteArray said = analyze.readAll();
    // Any warning (an unknown key, a program that is missing, a page man cannot find) fails.
    QVERIFY2(analyze.exitCode() == 0 && said.isEmpty(), said.constData());
}

QTEST_GUILESS_MAIN(tst_systemd_units)
#include "tst_systemd_units.moc"
