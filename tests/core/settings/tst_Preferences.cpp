/*
 * Tests Preferences, a key-value store that writes an XML property list with each value as a
 * string element. It reads the file back through PropertyListScan, which scans bytes for key and
 * string markers. The tests fix the exact bytes written and check that Python's plistlib can load
 * them. They show how reading merges into the store, which files count as unreadable and which
 * dialog messages appear. They also show that SafeSave keeps the old file and leaves no temporary
 * file when a write fails. A separate page-preferences text file, file permissions, and the
 * scanner's behaviour on damaged or very large input are covered too.
 */
#include "core/base/Dialogs.h"
#include "core/settings/Preferences.h"
#include "core/settings/PropertyListScan.h"
#include "core/settings/SafeSave.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using Entries = QList<PropertyListScan::Entry>;

class tst_Preferences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void exactBytes();
    void loadsWithPlistlib();
    void getRemembersDefault();
    void readMergesIntoStore();
    void readWithoutPairs_data();
    void readWithoutPairs();
    void messages();
    void emptyStoreKeepsOldFile();
    void failedWriteKeepsOldFile();
    void ownerOnlyMode();
    void pagePrefs();
    void scan_data();
    void scan();
    void scanBigInput();
    void nestedOpenStringsInBoundedMemory();

private:
    // The file's bytes exactly as they lie on disk.
    static QByteArray ReadBytes(const FolderItem& item) { return item.ReadAll(); }
};

namespace {
const QString kName = QStringLiteral("TestPrefs.plist");

// The fixed start of every file the writer produces, up to the opening of the dictionary.
QByteArray Header()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>";
}
} // namespace

void tst_Preferences::roundTrip()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    // On a fresh account the preferences folder may not exist yet.
    QVERIFY(QDir().rmdir(folders.Prefs().Path()));
    {
        Preferences prefs;
        prefs.Filename = kName;
        // Every value is written as a string, so a number comes back as its text: Get returns
        // "640", and toInt restores 640.
        prefs.Put(QStringLiteral("Width"), qint32(640));
        prefs.Put(QStringLiteral("Negative"), qint32(-20));
        prefs.Put(QStringLiteral("Empty"), QString());
        prefs.Put(QStringLiteral("On"), true);
        prefs.Put(QStringLiteral("Off"), false);
        prefs.Put(QStringLiteral("Markup"), QStringLiteral("a & b < c > d"));
        prefs.Put(QStringLiteral("Unicode"), QStringLiteral("Zürich €"));
        prefs.Put(QStringLiteral("Replaced"), QStringLiteral("old"));
        // A second Put on a key replaces the first.
        prefs.Put(QStringLiteral("Replaced"), QStringLiteral("new"));
        prefs.WriteFile();
    }
    Preferences prefs;
    prefs.Filename = kName;
    QVERIFY(prefs.ReadFile());
    // The default differs from every stored value, so a key missing after the read would show.
    const QVariant none = QStringLiteral("absent");
    QCOMPARE(prefs.Get(QStringLiteral("Width"), none), QVariant(QStringLiteral("640")));
    QCOMPARE(prefs.Get(QStringLiteral("Width"), none).toInt(), 640);
    QCOMPARE(prefs.Get(QStringLiteral("Negative"), none).toInt(), -20);
    QCOMPARE(prefs.Get(QStringLiteral("Empty"), none), QVariant(QString()));
    QCOMPARE(prefs.Get(QStringLiteral("On"), none).toBool(), true);
    QCOMPARE(prefs.Get(QStringLiteral("Off"), none).toBool(), false);
    QCOMPARE(prefs.Get(QStringLiteral("Markup"), none).toString(), QStringLiteral("a & b < c > d"));
    QCOMPARE(prefs.Get(QStringLiteral("Unicode"), none).toString(), QStringLiteral("Zürich €"));
    QCOMPARE(prefs.Get(QStringLiteral("Replaced"), none).toString(), QStringLiteral("new"));
    QVERIFY(dialogs.messages.isEmpty());
}

void tst_Preferences::exactBytes()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    Preferences prefs;
    prefs.Filename = kName;
    // MainLeft comes before Proxy_IP although it is put second, and an empty string still gets its
    // own string element.
    prefs.Put(QStringLiteral("Proxy_IP"), QString());
    prefs.Put(QStringLiteral("MainLeft"), qint32(10));
    prefs.WriteFile();
    // Keys come out sorted; each entry leaves a TAB at the start of the next line.
    const QByteArray expected = Header() + "\n\t<key>MainLeft</key>\n\t"
                                           "\n\t<string>10</string>\n\t"
                                           "\n\t<key>Proxy_IP</key>\n\t"
                                           "\n\t<string></string>\n\t"
                                           "</dict>\n"
                                           "</plist>\n"
                                           "\n";
    QCOMPARE(ReadBytes(folders.Prefs().Child(kName)), expected);
    QVERIFY(dialogs.messages.isEmpty());
}

void tst_Preferences::loadsWithPlistlib()
{
    // Depends on a python3 found on PATH and skips without one.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        QSKIP("python3 is not installed");
    }
    TestFolders folders;
    Preferences prefs;
    prefs.Filename = kName;
    prefs.Put(QStringLiteral("MainWidth"), qint32(287));
    prefs.Put(QStringLiteral("Proxy"), true);
    prefs.Put(QStringLiteral("Proxy_IP"), QStringLiteral("proxy.example"));
    prefs.Put(QStringLiteral("ProxyUsername"), QString());
    prefs.WriteFile();

    QProcess process;
    // The script loads the file with plistlib and prints it as JSON, so the check goes through a
    // reader other than PropertyListScan.
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import json, plistlib, sys\n"
                                          "with open(sys.argv[1], 'rb') as f: print(json.dumps(plistlib.load(f)))\n"),
                           folders.Prefs().Child(kName).Path()});
    // Allows up to 30 s for the interpreter to finish.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonObject loaded = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    QJsonObject expected;
    expected.insert(QStringLiteral("MainWidth"), QStringLiteral("287"));
    // The boolean loads as the string "true", not as a plist boolean, because every value is
    // written as a string.
    expected.insert(QStringLiteral("Proxy"), QStringLiteral("true"));
    expected.insert(QStringLiteral("Proxy_IP"), QStringLiteral("proxy.example"));
    expected.insert(QStringLiteral("ProxyUsername"), QString());
    QCOMPARE(loaded, expected);
}

void tst_Preferences::getRemembersDefault()
{
    TestFolders folders;
    Preferences prefs;
    prefs.Filename = kName;
    // Get on a missing key stores the default, so the default also lands in the file written
    // below.
    QCOMPARE(prefs.Get(QStringLiteral("MainTop"), qint32(50)), QVariant(qint32(50)));
    // The stored default wins over a later, different default.
    QCOMPARE(prefs.Get(QStringLiteral("MainTop"), qint32(7)), QVariant(qint32(50)));
    prefs.WriteFile();
    QVERIFY(ReadBytes(folders.Prefs().Child(kName)).contains("<key>MainTop</key>\n\t\n\t<string>50</string>"));
}

void tst_Preferences::readMergesIntoStore()
{
    TestFolders folders;
    // A hand-written file with CR LF line ends, no space between some markers, and key A twice.
    TestFolders::WriteFile(folders.Prefs().Child(kName), Header() +
                                                             "\r\n\t<key>A</key>\r\n\t<string>first</string>\r\n"
                                                             "\t<key>B</key><string>b</string>"
                                                             "<key>A</key><string>second</string></dict></plist>\r\n");
    Preferences prefs;
    prefs.Filename = kName;
    prefs.Put(QStringLiteral("A"), QStringLiteral("mine"));
    prefs.Put(QStringLiteral("Kept"), qint32(3));
    // ReadFile merges into the store. A takes the file's last value, replacing the one put before.
    // Kept is absent from the file, so it stays, still a qint32 and not text.
    QVERIFY(prefs.ReadFile());
    QCOMPARE(prefs.Get(QStringLiteral("A"), QString()).toString(), QStringLiteral("second"));
    QCOMPARE(prefs.Get(QStringLiteral("B"), QString()).toString(), QStringLiteral("b"));
    QCOMPARE(prefs.Get(QStringLiteral("Kept"), QString()), QVariant(qint32(3)));
}

void tst_Preferences::readWithoutPairs_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the file's place: "file", "none", "folder" or "pipe"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("missing file") << "none" << QByteArray() << false;
    QTest::newRow("empty file") << "file" << QByteArray() << false;
    // The rows marked unreadable hold text that yields no pairs, are too big, or are not a regular
    // file. A missing or empty file only means that no settings exist yet.
    QTest::newRow("no key marker") << "file" << QByteArray("<string>x</string>") << true;
    QTest::newRow("key without end") << "file" << QByteArray("<key>A<string>x</string>") << true;
    QTest::newRow("end before key") << "file" << QByteArray("</key><key>A<string>x</string>") << true;
    // MaxFileSize bytes of filler plus the 29 bytes of markers put this file over the limit.
    QTest::newRow("larger than any settings file")
        << "file" << QByteArray("<key>A</key><string>" + QByteArray(Preferences::MaxFileSize, 'x') + "</string>")
        << true;
    QTest::newRow("a folder") << "folder" << QByteArray() << true;
    QTest::newRow("a pipe") << "pipe" << QByteArray() << true;
}

void tst_Preferences::readWithoutPairs()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, unreadable);
    TestFolders folders;
    ScriptedDialogs dialogs;
    const FolderItem file = folders.Prefs().Child(kName);
    if (kind == QLatin1String("file")) {
        TestFolders::WriteFile(file, content);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file.Path()));
    } else if (kind == QLatin1String("pipe")) {
        // Nobody writes to it: a read that waited for a writer would never end.
        QCOMPARE(::mkfifo(QFile::encodeName(file.Path()).constData(), 0600), 0);
    }
    Preferences prefs;
    prefs.Filename = kName;
    // No row yields pairs, so ReadFile returns false each time; FileUnreadable separates the
    // absent cases from the damaged ones.
    QVERIFY(!prefs.ReadFile());
    QCOMPARE(prefs.FileUnreadable(), unreadable);
    // Reading never raises a dialog, whatever lies at the path.
    QVERIFY(dialogs.messages.isEmpty());
    // The write is tried only where a file or nothing lies at the path; the test does not write
    // over a folder or a pipe.
    if (kind != QLatin1String("file") && kind != QLatin1String("none")) {
        return;
    }
    // A failed read adds no pairs, so the store is still empty and the write is refused with a
    // message.
    prefs.WriteFile();
    QCOMPARE(dialogs.messages, QStringList{QStringLiteral("can't write preferences because none have been set")});
}

void tst_Preferences::messages()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    Preferences prefs;
    QVERIFY(!prefs.ReadFile());
    prefs.WriteFile(); // the file name is checked before the dictionary
    prefs.Put(QStringLiteral("A"), qint32(1));
    prefs.WriteFile();
    prefs.WritePagePrefsFile(QStringLiteral("data"));
    // Without a page file name the read returns an empty string and adds no message, as the list
    // below shows.
    QCOMPARE(prefs.ReadPagePrefsFile(), QString());
    // Names that climb out of the preferences folder are refused.
    prefs.Filename = QStringLiteral("../escape.plist");
    prefs.PagePrefsFilename = QStringLiteral("..");
    // A file name containing ".." gets the missing-name message when reading, but a write failure
    // when writing.
    QVERIFY(!prefs.ReadFile());
    prefs.WriteFile();
    prefs.WritePagePrefsFile(QStringLiteral("data"));
    // One message for each failed call above, in call order; ReadPagePrefsFile adds none.
    QCOMPARE(dialogs.messages, (QStringList{
                                   QStringLiteral("Can't read preferences because no filename has been set"),
                                   QStringLiteral("can't write preferences because no filename has been set"),
                                   QStringLiteral("can't write preferences because no filename has been set"),
                                   QStringLiteral("can't write page preferences because no filename has been set"),
                                   QStringLiteral("Can't read preferences because no filename has been set"),
                                   QStringLiteral("couldn't write preferences File"),
                                   QStringLiteral("couldn't write page preferences File"),
                               }));
    // The refused name created nothing outside the preferences folder.
    QVERIFY(!QFile::exists(folders.Prefs().Parent().Child(QStringLiteral("escape.plist")).Path()));
}

void tst_Preferences::emptyStoreKeepsOldFile()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    const FolderItem file = folders.Prefs().Child(kName);
    TestFolders::WriteFile(file, "old content");
    Preferences prefs;
    prefs.Filename = kName;
    // With nothing put, WriteFile refuses before touching the existing file.
    prefs.WriteFile();
    QCOMPARE(dialogs.messages, QStringList{QStringLiteral("can't write preferences because none have been set")});
    QCOMPARE(ReadBytes(file), QByteArray("old content"));
}

void tst_Preferences::failedWriteKeepsOldFile()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    Preferences prefs;
    prefs.Filename = kName;
    prefs.PagePrefsFilename = QStringLiteral("page.txt");
    prefs.Put(QStringLiteral("A"), QStringLiteral("old"));
    prefs.WriteFile();
    prefs.WritePagePrefsFile(QStringLiteral("old page"));
    const FolderItem file = folders.Prefs().Child(kName);
    const QByteArray before = ReadBytes(file);
    QVERIFY(before.contains("<string>old</string>"));

    prefs.Put(QStringLiteral("A"), QStringLiteral("new"));
    // Makes SafeSave fail just before its rename, for both the settings file and the page file.
    SafeSave::SetFailBeforeRenameForTesting(true);
    prefs.WriteFile();
    prefs.WritePagePrefsFile(QStringLiteral("new page"));
    // Switched off before the checks, so a failing check cannot leave it on for the tests that
    // follow.
    SafeSave::SetFailBeforeRenameForTesting(false);

    QCOMPARE(dialogs.messages, (QStringList{QStringLiteral("couldn't write preferences File"),
                                            QStringLiteral("couldn't write page preferences File")}));
    QCOMPARE(ReadBytes(file), before);
    // The page file still holds its old text, with the trailing newline that the writer adds.
    QCOMPARE(prefs.ReadPagePrefsFile(), QStringLiteral("old page\n"));
    // No temporary file is left behind next to the settings.
    QCOMPARE(QDir(folders.Prefs().Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("TestPrefs.plist"), QStringLiteral("page.txt")}));
}

void tst_Preferences::ownerOnlyMode()
{
    TestFolders folders;
    const FolderItem file = folders.Prefs().Child(kName);
    // The mask leaves out owner execute and Qt's separate user bits. Among the bits it covers,
    // only owner read and owner write may be set.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    Preferences prefs;
    prefs.Filename = kName;
    prefs.Put(QStringLiteral("ProxyPassword"), QStringLiteral("c2VjcmV0"));
    prefs.WriteFile();
    QVERIFY(file.Exists());
    QCOMPARE(QFile::permissions(file.Path()) & (ownerOnly | others), ownerOnly);

    // A file left readable by an earlier version is tightened by the next write.
    QVERIFY(QFile::setPermissions(file.Path(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    prefs.WriteFile();
    QCOMPARE(QFile::permissions(file.Path()) & (ownerOnly | others), ownerOnly);
}

void tst_Preferences::pagePrefs()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    Preferences prefs;
    prefs.PagePrefsFilename = QStringLiteral("page.txt");
    // A missing page file reads as an empty string, without a message.
    QCOMPARE(prefs.ReadPagePrefsFile(), QString());
    prefs.WritePagePrefsFile(QStringLiteral("free <form> text\nsecond line"));
    // The text is stored as it stands, markup included, with one newline added at the end.
    QCOMPARE(prefs.ReadPagePrefsFile(), QStringLiteral("free <form> text\nsecond line\n"));
    prefs.WritePagePrefsFile(QString());
    // An empty text is written as a single newline.
    QCOMPARE(prefs.ReadPagePrefsFile(), QStringLiteral("\n"));
    QVERIFY(dialogs.messages.isEmpty());
}

void tst_Preferences::scan_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<Entries>("entries");

    QTest::newRow("written layout") << QByteArray(
                                           Header() +
                                           "\n\t<key>MainLeft</key>\n\t\n\t<string>10</string>\n\t"
                                           "\n\t<key>Proxy_IP</key>\n\t\n\t<string></string>\n\t</dict>\n</plist>\n\n")
                                    << true << Entries{{"MainLeft", "10"}, {"Proxy_IP", ""}};
    QTest::newRow("CR LF lines") << QByteArray("<dict>\r\n\t<key>A</key>\r\n\t<string>1</string>\r\n</dict>\r\n")
                                 << true << Entries{{"A", "1"}};
    // Markers are matched as bytes, and their contents are neither unescaped nor trimmed.
    QTest::newRow("taken as they stand") << QByteArray("<key> a&amp;b </key><string>x < y & z</string>") << true
                                         << Entries{{" a&amp;b ", "x < y & z"}};
    QTest::newRow("same key twice") << QByteArray("<key>A</key><string>1</string><key>A</key><string>2</string>")
                                    << true << Entries{{"A", "1"}, {"A", "2"}};
    // found is false only when no key marker is both opened and closed. A key whose string never
    // comes still counts as found, with no entries.
    QTest::newRow("empty") << QByteArray() << false << Entries{};
    QTest::newRow("no markers") << QByteArray("just text") << false << Entries{};
    QTest::newRow("key never closed") << QByteArray("<key>A<string>1</string>") << false << Entries{};
    QTest::newRow("key without string") << QByteArray("<key>A</key>") << true << Entries{};
    QTest::newRow("string never closed") << QByteArray("<key>A</key><string>1") << true << Entries{};
    QTest::newRow("cut inside marker") << QByteArray("<key>A</key><string>1</str") << true << Entries{};
    QTest::newRow("cut after good pair") << QByteArray("<key>A</key><string>1</string><key>B</ke") << true
                                         << Entries{{"A", "1"}};
    // Key A takes the next string after it, which is B's, so B is lost.
    QTest::newRow("value taken from next pair")
        << QByteArray("<key>A</key><key>B</key><string>2</string>") << true << Entries{{"A", "2"}};
    static const char junk[] = "\0\xff<key>\0K\x80</key>\x01<string>\0V\0</string>\xfe";
    // NUL and high bytes pass through; sizeof minus one drops the array's terminating NUL.
    QTest::newRow("binary junk") << QByteArray(junk, sizeof(junk) - 1) << true
                                 << Entries{{QByteArray("\0K\x80", 3), QByteArray("\0V\0", 3)}};
    // An empty key and an empty value at the very end of the input still make a pair.
    QTest::newRow("markers at the very end") << QByteArray("<key></key><string></string>") << true << Entries{{"", ""}};
    // A's value runs to the first closing string marker and swallows pair B; scanning resumes
    // after that marker and finds C.
    QTest::newRow("a pair inside a value left open")
        << QByteArray("<key>A</key><string>1<key>B</key><string>2</string><key>C</key><string>3</string>") << true
        << Entries{{"A", "1<key>B</key><string>2"}, {"C", "3"}};
}

void tst_Preferences::scan()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, found);
    QFETCH(Entries, entries);
    // A detached copy with no spare room, so reading past the end shows up under the sanitizer.
    const QByteArray exact(text.constData(), text.size());
    const auto result = PropertyListScan::Scan(exact);
    QCOMPARE(result.has_value(), found);
    if (found) {
        QCOMPARE(*result, entries);
    }
}

void tst_Preferences::scanBigInput()
{
    QByteArray text = Header();
    // Roughly 6 MB of pairs in the written layout, followed by 4 MiB of '<' and a key that never
    // closes, as damage at the end.
    const int pairs = 100000;
    for (int i = 0; i < pairs; ++i) {
        text += "\n\t<key>K" + QByteArray::number(i) + "</key>\n\t\n\t<string>" + QByteArray(20, 'v') + "</string>\n\t";
    }
    text += QByteArray(4 * 1024 * 1024, '<');
    text += "<key>open";
    // The unclosed key at the end is dropped, and every earlier pair is kept.
    const auto result = PropertyListScan::Scan(text);
    QVERIFY(result);
    QCOMPARE(result->size(), pairs);
    QCOMPARE(result->last().first, QByteArray("K99999"));

    TestFolders folders;
    TestFolders::WriteFile(folders.Prefs().Child(kName), text);
    Preferences prefs;
    prefs.Filename = kName;
    // ReadFile accepts this file of about 10 MB, so the size limit lies above it.
    QVERIFY(prefs.ReadFile());
    QCOMPARE(prefs.Get(QStringLiteral("K4711"), QString()).toString(), QString(20, QLatin1Char('v')));
}

void tst_Preferences::nestedOpenStringsInBoundedMemory()
{
    // A damaged file: a megabyte of pairs whose strings never close, all but the last. Each value
    // would run to the end of the file, and a scan that took each from there would need memory
    // growing with the square of the size (a few hundred KiB took gigabytes).
    QByteArray text;
    // 50,000 copies of the 20-byte opener give exactly 1,000,000 bytes, followed by a single
    // closing string marker.
    while (text.size() < 1000000) {
        text += "<key>a</key><string>";
    }
    text += "</string>";
    TestFolders folders;
    TestFolders::WriteFile(folders.Prefs().Child(kName), text);

    // The peak memory of this process, from here on.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    QVERIFY(clear.open(QIODevice::WriteOnly));
    // On Linux, writing 5 to clear_refs resets the process's VmHWM peak, so the figure read next
    // counts only from here.
    QCOMPARE(clear.write("5"), 1);
    clear.close();
    // Parses the VmHWM line of /proc/self/status, e.g. "VmHWM:   123456 kB" gives 123456; -1 when
    // the line is missing.
    const auto peakKiB = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').first().toLongLong();
            }
        }
        return qint64(-1);
    };
    const qint64 before = peakKiB();
    QVERIFY(before > 0);

    const auto entries = PropertyListScan::Scan(text);
    Preferences prefs;
    prefs.Filename = kName;
    QVERIFY(prefs.ReadFile());
    QVERIFY(!prefs.FileUnreadable());

    const qint64 grown = peakKiB() - before;
    // Allows 64 MiB of growth for handling the 1 MB file twice, once by Scan and once by ReadFile.
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grown)));
    QVERIFY(entries);
    // Only one entry: the first key's value runs to the only closing marker, so every later key
    // lies inside it.
    QCOMPARE(entries->size(), 1);
    QCOMPARE(entries->first().first, QByteArray("a"));
    // The value is everything between the first opener and the closing marker: 1,000,009 bytes,
    // minus 12 for the key element, 8 for the string opener and 9 for its closer, gives 999,980.
    QCOMPARE(entries->first().second.size(), text.size() - 12 - 8 - 9);
    QCOMPARE(prefs.Get(QStringLiteral("a"), QString()).toString().size(), text.size() - 12 - 8 - 9);
}

QTEST_GUILESS_MAIN(tst_Preferences)
#include "tst_Preferences.moc"
