/*
 * Checks the text VersionString builds from major, minor, revision, stage and a non-release count,
 * and checks that AppVersionRecord carries the numbers the build was configured with. The rows
 * show how each stage is written. Stage 0 adds "Dev." before the count, 1 and 2 append a and b,
 * and 3 is plain. Any other stage, negative included, drops the parenthesised count entirely.
 */
#include "TessalyVersion.h"
#include "core/base/VersionString.h"

#include <QTest>

class tst_VersionString : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionString_data();
    void versionString();
    void thisBuild();
};

void tst_VersionString::versionString_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("nonRelease");
    QTest::addColumn<QString>("text");
    // The non-release count 7 goes in parentheses after the dotted version, here with the "Dev."
    // marker in front of it.
    QTest::newRow("development") << 1 << 2 << 0 << 0 << 7 << "1.2.0 (Dev. 7)";
    QTest::newRow("alpha") << 1 << 2 << 0 << 1 << 7 << "1.2.0a (7)";
    QTest::newRow("beta") << 1 << 2 << 0 << 2 << 7 << "1.2.0b (7)";
    QTest::newRow("beta 2.0.1") << 2 << 0 << 1 << 2 << 3 << "2.0.1b (3)";
    QTest::newRow("final") << 1 << 2 << 0 << 3 << 7 << "1.2.0 (7)";
    QTest::newRow("unknown stage") << 1 << 2 << 0 << 4 << 7 << "1.2.0";
    QTest::newRow("negative stage") << 1 << 2 << 0 << -1 << 7 << "1.2.0";
    // Numbers are printed as plain decimals, so 10, 0, 12 and 100 appear without padding or
    // leading zeros.
    QTest::newRow("no leading zeros") << 10 << 0 << 12 << 3 << 100 << "10.0.12 (100)";
}

void tst_VersionString::versionString()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(int, stage);
    QFETCH(int, nonRelease);
    QFETCH(QString, text);
    QCOMPARE(VersionString({major, minor, revision, stage, nonRelease}), text);
}

void tst_VersionString::thisBuild()
{
    // The numbers the build was configured with reach the record unchanged.
    const VersionRecord version = AppVersionRecord();
    // TESSALY_VERSION is a dotted string, so the record's three numbers joined by dots must
    // reproduce it exactly.
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision),
             QStringLiteral(TESSALY_VERSION));
    QCOMPARE(version.stage, TESSALY_VERSION_STAGE);
    QCOMPARE(version.nonRelease, TESSALY_VERSION_NONRELEASE);
}

QTEST_GUILESS_MAIN(tst_VersionString)
#include "tst_VersionString.moc"
