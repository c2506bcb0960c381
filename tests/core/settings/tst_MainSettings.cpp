/*
 * Tests how the main window's position, size and proxy settings are read from and written to the
 * settings file. TestFolders provides a temporary preferences folder and ScriptedDialogs captures
 * any message boxes. Each test writes with WriteMainSettings or Preferences. It then checks either
 * the raw pairs on disk through StoredPairs or what ReadMainSettings puts back into a
 * MainWindowSettings. The rules covered: a missing or negative position falls back to 10 and 50,
 * width and height are kept when absent, the proxy password is stored encoded in lines, and an
 * unreadable file is either left alone or renamed aside with a notice.
 */
#include "core/base/Dialogs.h"
#include "core/settings/MainSettings.h"
#include "core/settings/Preferences.h"
#include "core/settings/PropertyListScan.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolders.h"

#include <QTest>

#include <algorithm>

class tst_MainSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStart();
    void storedPosition_data();
    void storedPosition();
    void negativePositionIsNotWritten_data();
    void negativePositionIsNotWritten();
    void password_data();
    void password();
    void roundTrip();
    void unreadableFile();

private:
    // The pairs of the settings file as it lies on disk, keyed by name.
    static QMap<QByteArray, QByteArray> StoredPairs(const TestFolders& folders);
};

// Scans the file as raw bytes. A file that yields no pairs gives an empty map, and when a key is
// stored twice the later value wins through insert.
QMap<QByteArray, QByteArray> tst_MainSettings::StoredPairs(const TestFolders& folders)
{
    QMap<QByteArray, QByteArray> pairs;
    const auto entries = PropertyListScan::Scan(folders.Prefs().Child(MainSettingsFilename()).ReadAll());
    if (entries) {
        for (const auto& entry : *entries) {
            pairs.insert(entry.first, entry.second);
        }
    }
    return pairs;
}

// The fields start with stale values. A read without a file must reset the position and every
// proxy field, and must leave width and height alone.
void tst_MainSettings::firstStart()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    MainWindowSettings settings;
    settings.left = -1;
    settings.top = -1;
    settings.width = 287;
    settings.height = 441;
    settings.proxy.use = true;
    settings.proxy.port = 99;
    settings.proxy.password = QStringLiteral("stale");
    ReadMainSettings(settings);
    QCOMPARE(settings.left, 10);
    QCOMPARE(settings.top, 50);
    QCOMPARE(settings.width, 287);
    QCOMPARE(settings.height, 441);
    QCOMPARE(settings.proxy.use, false);
    QCOMPARE(settings.proxy.address, QString());
    QCOMPARE(settings.proxy.port, 0);
    QCOMPARE(settings.proxy.auth, false);
    QCOMPARE(settings.proxy.username, QString());
    QCOMPARE(settings.proxy.password, QString());
    QVERIFY(dialogs.messages.isEmpty());
    // Reading alone creates no file.
    QVERIFY(!folders.Prefs().Child(MainSettingsFilename()).Exists());
}

void tst_MainSettings::storedPosition_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::addColumn<int>("expectedLeft");
    QTest::addColumn<int>("expectedTop");
    // The values are written as text, so a non-number can be stored as well.
    QTest::newRow("both kept") << "30"
                               << "40" << 30 << 40;
    QTest::newRow("zero kept") << "0"
                               << "0" << 0 << 0;
    // A negative value in either coordinate resets both of them to the defaults 10 and 50.
    QTest::newRow("negative left resets both") << "-20"
                                               << "100" << 10 << 50;
    QTest::newRow("negative top resets both") << "100"
                                              << "-1" << 10 << 50;
    // A left value that is not a number reads as 0 and does not reset top, unlike a negative one.
    QTest::newRow("not a number") << "left"
                                  << "40" << 0 << 40;
}

void tst_MainSettings::storedPosition()
{
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(int, expectedLeft);
    QFETCH(int, expectedTop);
    TestFolders folders;
    Preferences prefs;
    prefs.Filename = MainSettingsFilename();
    prefs.Put(QStringLiteral("MainLeft"), left);
    prefs.Put(QStringLiteral("MainTop"), top);
    // Height is left out of the file, so the value already in settings (441) must survive the
    // read.
    prefs.Put(QStringLiteral("MainWidth"), QStringLiteral("500"));
    prefs.WriteFile();

    MainWindowSettings settings;
    settings.width = 287;
    settings.height = 441;
    ReadMainSettings(settings);
    QCOMPARE(settings.left, expectedLeft);
    QCOMPARE(settings.top, expectedTop);
    QCOMPARE(settings.width, 500);
    QCOMPARE(settings.height, 441);
}

void tst_MainSettings::negativePositionIsNotWritten_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("positionWritten");
    // 0 counts as on screen; only a negative coordinate keeps both MainLeft and MainTop out of the
    // file.
    QTest::newRow("on screen") << 30 << 40 << true;
    QTest::newRow("at the origin") << 0 << 0 << true;
    QTest::newRow("negative top") << 30 << -5 << false;
    QTest::newRow("negative left") << -5 << 30 << false;
}

void tst_MainSettings::negativePositionIsNotWritten()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(bool, positionWritten);
    TestFolders folders;
    ScriptedDialogs dialogs;
    MainWindowSettings settings;
    settings.left = left;
    settings.top = top;
    settings.width = 287;
    settings.height = 441;
    WriteMainSettings(settings);
    QVERIFY(dialogs.messages.isEmpty());

    // Every other key is written each time, the proxy ones included, even when they are empty or
    // switched off.
    QList<QByteArray> keys = {"MainHeight",    "MainWidth",     "Proxy",    "ProxyAuth",
                              "ProxyPassword", "ProxyUsername", "Proxy_IP", "Proxy_Port"};
    if (positionWritten) {
        keys += {"MainLeft", "MainTop"};
    }
    // QMap returns its keys in sorted order, so the expected list is sorted the same way.
    std::sort(keys.begin(), keys.end());
    const auto pairs = StoredPairs(folders);
    QCOMPARE(pairs.keys(), keys);

    MainWindowSettings readBack;
    ReadMainSettings(readBack);
    // A position that was left out reads back as the defaults 10 and 50.
    QCOMPARE(readBack.left, positionWritten ? left : 10);
    QCOMPARE(readBack.top, positionWritten ? top : 50);
}

void tst_MainSettings::password_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("lineLengths");
    // The lengths match base64 wrapped at 76 characters: 57 bytes make exactly 76 characters, 60
    // bytes make 76 plus 4, 6 bytes make 8, and the 14 UTF-8 bytes of the non-ASCII row make 20.
    QTest::newRow("60 bytes") << QString(60, QLatin1Char('p')) << QList<int>{76, 4};
    QTest::newRow("57 bytes fill one line") << QString(57, QLatin1Char('p')) << QList<int>{76};
    QTest::newRow("short") << QStringLiteral("secret") << QList<int>{8};
    QTest::newRow("not ASCII") << QStringLiteral("pässwörd €") << QList<int>{20};
    // An empty password still writes the key, with no lines. A missing key would give "missing",
    // one line of 7.
    QTest::newRow("empty") << QString() << QList<int>{};
}

void tst_MainSettings::password()
{
    QFETCH(QString, password);
    QFETCH(QList<int>, lineLengths);
    TestFolders folders;
    MainWindowSettings settings;
    settings.proxy.password = password;
    WriteMainSettings(settings);

    // Blank pieces from the split are skipped, so a trailing line break does not count as a line.
    const QByteArray stored = StoredPairs(folders).value("ProxyPassword", "missing");
    QList<int> lengths;
    for (const QByteArray& line : stored.split('\n')) {
        if (!line.isEmpty()) {
            lengths.append(line.size());
        }
    }
    QCOMPARE(lengths, lineLengths);
    // The stored form never holds the password as plain UTF-8.
    QVERIFY(!stored.contains(password.toUtf8()) || password.isEmpty());

    MainWindowSettings readBack;
    // Starting from a stale value means that an empty password read back proves the read overwrote
    // it.
    readBack.proxy.password = QStringLiteral("stale");
    ReadMainSettings(readBack);
    QCOMPARE(readBack.proxy.password, password);
    // Whatever line break an earlier writer used, the decoder skips it.
    QCOMPARE(DecodeStoredPassword(QString::fromLatin1(stored).replace(QLatin1Char('\n'), QLatin1String("\r\n"))),
             password);
}

void tst_MainSettings::roundTrip()
{
    TestFolders folders;
    MainWindowSettings settings;
    settings.left = 120;
    settings.top = 80;
    settings.width = 300;
    settings.height = 460;
    settings.proxy.use = true;
    settings.proxy.address = QStringLiteral("proxy.example");
    settings.proxy.port = 8080;
    settings.proxy.auth = true;
    settings.proxy.username = QStringLiteral("ann");
    settings.proxy.password = QStringLiteral("secret");
    WriteMainSettings(settings);
    // The port is stored as decimal text.
    QCOMPARE(StoredPairs(folders).value("Proxy_Port"), QByteArray("8080"));

    MainWindowSettings readBack;
    ReadMainSettings(readBack);
    QCOMPARE(readBack.left, 120);
    QCOMPARE(readBack.top, 80);
    QCOMPARE(readBack.width, 300);
    QCOMPARE(readBack.height, 460);
    QCOMPARE(readBack.proxy.use, true);
    QCOMPARE(readBack.proxy.address, QStringLiteral("proxy.example"));
    QCOMPARE(readBack.proxy.port, 8080);
    QCOMPARE(readBack.proxy.auth, true);
    QCOMPARE(readBack.proxy.username, QStringLiteral("ann"));
    QCOMPARE(readBack.proxy.password, QStringLiteral("secret"));

    // With both flags switched off and written again, the read must give false, not the true still
    // held in readBack.
    settings.proxy.use = false;
    settings.proxy.auth = false;
    WriteMainSettings(settings);
    ReadMainSettings(readBack);
    QCOMPARE(readBack.proxy.use, false);
    QCOMPARE(readBack.proxy.auth, false);
}

void tst_MainSettings::unreadableFile()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    const FolderItem file = folders.Prefs().Child(MainSettingsFilename());
    const FolderItem aside = folders.Prefs().Child(MainSettingsFilename() + QStringLiteral(".unreadable"));
    // A settings file in a format this program does not write.
    static const char bplist[] = "bplist00\xd1\x01\x02\x55"
                                 "Proxy\x09\x08\x0b\x11";
    // sizeof counts the array's terminating NUL, so minus one keeps only the bytes of the literal.
    const QByteArray binary(bplist, sizeof bplist - 1);
    TestFolders::WriteFile(file, binary);

    // Only read: the defaults, a word about it, and the file as it was.
    MainWindowSettings settings;
    settings.width = 287;
    settings.height = 441;
    QString notice;
    // With Leave, the notice comes back through the out parameter, not through a dialog.
    ReadMainSettings(settings, UserFiles::Unreadable::Leave, &notice);
    QCOMPARE(notice,
             QStringLiteral("The settings file %1 cannot be read. The default settings are used.").arg(file.Path()));
    QCOMPARE(settings.left, 10);
    QCOMPARE(settings.proxy.use, false);
    QCOMPARE(file.ReadAll(), binary);

    // Set aside: renamed, so the next save cannot replace it and its owner can still look into it.
    notice.clear();
    // SetAside renames the file by appending ".unreadable" and says so in the notice.
    ReadMainSettings(settings, UserFiles::Unreadable::SetAside, &notice);
    QCOMPARE(notice, QStringLiteral("The settings file %1 could not be read. It has been renamed to "
                                    "TessalyPrefs.plist.unreadable. The default settings are used.")
                         .arg(file.Path()));
    QVERIFY(!file.Exists());
    QCOMPARE(aside.ReadAll(), binary);
    // Neither mode raised a dialog.
    QVERIFY(dialogs.messages.isEmpty());

    // Once: with the file out of the way there is nothing more to say, also after the next save.
    WriteMainSettings(settings);
    notice.clear();
    ReadMainSettings(settings, UserFiles::Unreadable::SetAside, &notice);
    // The fresh file reads without complaint, so the notice stays empty.
    QCOMPARE(notice, QString());
    QCOMPARE(aside.ReadAll(), binary);
}

QTEST_GUILESS_MAIN(tst_MainSettings)
#include "tst_MainSettings.moc"
