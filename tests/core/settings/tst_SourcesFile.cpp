/*
 * Tests reading and writing the sources list, a text file of TAB-separated lines. ParseSources and
 * FormatSources convert between bytes and lines, and ReadSourcesFileAt checks a named path before
 * reading it. LoadSourcesFile and SaveSourcesFile choose the file location, copy the installed
 * defaults and replace the file through SafeSave. Each test first builds a TestFolders object,
 * whose program, user-data and work folders are the ones SourcesFileLocation resolves against.
 * SafeSave's failure hook is turned off again right after the one save it breaks.
 */
#include "core/base/SpecialFolders.h"
#include "core/base/TextUtils.h"
#include "core/settings/SafeSave.h"
#include "core/settings/SourcesFile.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

class tst_SourcesFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void loadAbsentOrUnreadable();
    void readWithReplacementIsTold();
    void namedFileIsCheckedBeforeItIsRead_data();
    void namedFileIsCheckedBeforeItIsRead();
    void saveThenLoad();
    void failedSaveKeepsOldFile();
    void installedProgramKeepsSourcesForItsUser();
    void byteOrderMarkRoundTrip();
    void unreadableListIsSetAside_data();
    void unreadableListIsSetAside();
};

namespace {
// Name of the list both beside the program and in the user-data folder, while the installed
// defaults are named default-sources.txt.
const QString kFile = QStringLiteral("sources.txt");
}

void tst_SourcesFile::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("sources");

    // Expected result of most rows: two sources, the second with a third field, which every
    // line-ending style below must give exactly.
    const QStringList two = {QStringLiteral("A\thttp://a/<D>"), QStringLiteral("B\thttp://b/<DD>\thttp://ref/")};
    QTest::newRow("LF") << QByteArray("A\thttp://a/<D>\nB\thttp://b/<DD>\thttp://ref/") << two;
    QTest::newRow("CR") << QByteArray("A\thttp://a/<D>\rB\thttp://b/<DD>\thttp://ref/\r") << two;
    QTest::newRow("CR LF") << QByteArray("A\thttp://a/<D>\r\nB\thttp://b/<DD>\thttp://ref/\r\n") << two;
    // Empty lines from runs of CR and LF at the start, middle and end yield no entries.
    QTest::newRow("mixed") << QByteArray("\r\nA\thttp://a/<D>\n\r\rB\thttp://b/<DD>\thttp://ref/\n\r\n") << two;
    QTest::newRow("final line ending") << QByteArray("A\thttp://a/<D>\n") << QStringList{two.first()};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("only line endings") << QByteArray("\n\r\n\r") << QStringList{};
    // Only lines containing a TAB are sources, so other lines are dropped, while a line that is
    // only a TAB or has empty fields is kept whole.
    QTest::newRow("lines without TAB dropped")
        << QByteArray("comment line\nA\thttp://a/<D>\n\nno tab either") << QStringList{two.first()};
    QTest::newRow("empty third field") << QByteArray("A\thttp://a/\t") << QStringList{QStringLiteral("A\thttp://a/\t")};
    QTest::newRow("starts with TAB") << QByteArray("\thttp://a/") << QStringList{QStringLiteral("\thttp://a/")};
    QTest::newRow("only a TAB") << QByteArray("\t") << QStringList{QStringLiteral("\t")};
    QTest::newRow("four fields kept whole")
        << QByteArray("A\tu\tr\textra\tmore") << QStringList{QStringLiteral("A\tu\tr\textra\tmore")};
    // No trimming takes place, so blanks around fields survive parsing.
    QTest::newRow("blanks kept") << QByteArray(" A \t u ") << QStringList{QStringLiteral(" A \t u ")};
    QTest::newRow("UTF-8 kept") << QByteArray("Zürich\thttp://z/€")
                                << QStringList{QStringLiteral("Zürich\thttp://z/€")};
    // Kept, so that no source goes missing and none takes another's number.
    QTest::newRow("invalid UTF-8 lines kept with U+FFFD")
        << QByteArray("Bad\xff\thttp://x/\nA\thttp://a/<D>\nCut\xe2\x82\thttp://y/")
        << QStringList{QStringLiteral("Bad\uFFFD\thttp://x/"), two.first(),
                       QStringLiteral("Cut\uFFFD\uFFFD\thttp://y/")};
    // ParseSources keeps a leading byte order mark as U+FEFF in the first line, whereas
    // ParseSourcesFile strips one.
    QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbf"
                                                        "A\thttp://a/")
                                          << QStringList{QString(QChar(0xfeff)) + QStringLiteral("A\thttp://a/")};
}

void tst_SourcesFile::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, sources);
    QCOMPARE(ParseSources(QByteArray(content.constData(), content.size())), sources);
}

void tst_SourcesFile::format_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QByteArray>("content");
    // The line ending goes between lines but never after the last one, as the three-line row
    // shows.
    const QByteArray eol = EndOfLineBytes();
    QTest::newRow("none") << QStringList{} << QByteArray();
    QTest::newRow("one") << QStringList{QStringLiteral("A\tu")} << QByteArray("A\tu");
    QTest::newRow("three") << QStringList{QStringLiteral("A\tu"), QStringLiteral("B\tv\tr"), QStringLiteral("C\tw")}
                           << QByteArray("A\tu" + eol + "B\tv\tr" + eol + "C\tw");
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("Zürich\tu")} << QByteArray("Z\xc3\xbcrich\tu");
}

void tst_SourcesFile::format()
{
    QFETCH(QStringList, sources);
    QFETCH(QByteArray, content);
    QCOMPARE(FormatSources(sources), content);
    // Every row must also parse back to the same list, so for these inputs formatting and parsing
    // undo each other.
    QCOMPARE(ParseSources(content), sources);
}

void tst_SourcesFile::readWithReplacementIsTold()
{
    // The second line holds an invalid byte, so it is read with a replacement character, which
    // ReadWithReplacement later reports as true, while the valid line reports false.
    const QStringList lines = ParseSources("Good\thttp://g/\nBad\xff\thttp://b/\n");
    QCOMPARE(lines.size(), 2);
    QVERIFY(!ReadWithReplacement(lines.at(0)));
    QVERIFY(ReadWithReplacement(lines.at(1)));
}

void tst_SourcesFile::namedFileIsCheckedBeforeItIsRead_data()
{
    // What stands at the path --sources names: only a regular file within the limit is read, and
    // nothing blocks or takes memory beyond the limit.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("readable");
    // Text expected inside the explanation returned through why; it is only checked when the read
    // is refused.
    QTest::addColumn<QString>("reason");
    QTest::newRow("a regular file") << "regular" << true << "";
    QTest::newRow("a link to a regular file") << "link" << true << "";
    QTest::newRow("exactly at the limit") << "at limit" << true << "";
    // One byte over MaxSourcesFileSize is refused and the list stays untouched.
    QTest::newRow("one byte over the limit") << "over limit" << false << "larger than 16 MiB";
    QTest::newRow("nothing there") << "missing" << false << "there is no such file";
    QTest::newRow("a link to nothing") << "dangling" << false << "No such file";
    QTest::newRow("a folder") << "folder" << false << "it is a folder";
    // Opening a FIFO with no writer would block, so it has to be refused by its type before it is
    // opened.
    QTest::newRow("a FIFO nobody writes") << "fifo" << false << "not a regular file";
    QTest::newRow("a link to a FIFO") << "link to fifo" << false << "not a regular file";
    // /dev/zero never ends, so it also has to be refused as not a regular file.
    QTest::newRow("/dev/zero") << "/dev/zero" << false << "not a regular file";
}

void tst_SourcesFile::namedFileIsCheckedBeforeItIsRead()
{
    QFETCH(QString, what);
    QFETCH(bool, readable);
    QFETCH(QString, reason);
    TestFolders folders;
    const QString dir = folders.Work().Path();
    QString path = dir + QStringLiteral("/list.txt");
    const QByteArray line = "A\thttp://a/";
    // Both link rows need the target file; the link itself is made further down, once every kind
    // of target exists.
    if (what == QLatin1String("regular") || what == QLatin1String("link")) {
        TestFolders::WriteFile(FolderItem(path), line);
    }
    if (what == QLatin1String("at limit") || what == QLatin1String("over limit")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(line + '\n') > 0);
        // Resizing after the write pads with zero bytes up to exactly the limit, or one over it,
        // so the valid source stays the first line.
        QVERIFY(file.resize(MaxSourcesFileSize + (what == QLatin1String("over limit") ? 1 : 0)));
    }
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    // Matches both FIFO rows; for the link row the FIFO becomes the link's target.
    if (what.contains(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // In the dangling row nothing was created at path, so the link points at nothing.
    if (what.startsWith(QLatin1String("link")) || what == QLatin1String("dangling")) {
        const QString link = dir + QStringLiteral("/link.txt");
        QVERIFY(QFile::link(path, link));
        path = link;
    }
    // A system path such as /dev/zero replaces the test file outright.
    if (what.startsWith(QLatin1Char('/'))) {
        path = what;
    }
    // Filled in advance so that a refused read can be seen to leave the list as it was.
    QStringList sources{QStringLiteral("untouched\tx")};
    QString why;
    QCOMPARE(ReadSourcesFileAt(FolderItem(path), sources, &why), readable);
    if (readable) {
        // The zero padding of the at-limit row holds no TAB and adds no source, so checking the
        // first entry is enough.
        QCOMPARE(sources.first(), QString::fromLatin1(line));
    } else {
        QCOMPARE(sources, QStringList{QStringLiteral("untouched\tx")});
        QVERIFY2(why.contains(reason), qPrintable(why));
    }
}

void tst_SourcesFile::loadAbsentOrUnreadable()
{
    TestFolders folders;
    const QStringList before = {QStringLiteral("Kept\thttp://k/")};
    QStringList sources = before;
    // With no file anywhere, loading fails and the caller's list is left as it was.
    QVERIFY(!LoadSourcesFile(sources));
    QCOMPARE(sources, before);

    // A folder under the file's name is also refused; it is removed again so the next case can
    // write a real file.
    QVERIFY(QDir().mkpath(folders.App().Child(kFile).Path()));
    QVERIFY(!LoadSourcesFile(sources));
    QCOMPARE(sources, before);
    QVERIFY(QDir().rmdir(folders.App().Child(kFile).Path()));

    const FolderItem file = folders.App().Child(kFile);
    TestFolders::WriteFile(file, "A\thttp://a/");
    // Clearing every permission bit makes the file unreadable to an ordinary user.
    QVERIFY(QFile::setPermissions(file.Path(), QFileDevice::Permissions()));
    // A privileged user can still open the file, and then this case cannot be tested.
    if (QFile(file.Path()).open(QIODevice::ReadOnly)) {
        QSKIP("running with rights that read any file");
    }
    QVERIFY(!LoadSourcesFile(sources));
    QCOMPARE(sources, before);
}

void tst_SourcesFile::saveThenLoad()
{
    TestFolders folders;
    // With no list beside the program, the user's own file is the one read and written.
    const FolderItem file = folders.UserData().Child(kFile);
    QCOMPARE(SourcesFileLocation(), file);

    // Saving an empty list still creates a zero-byte file, and loading it succeeds and clears the
    // list instead of keeping the stale entry.
    SaveSourcesFile({});
    QVERIFY(file.Exists());
    QCOMPARE(file.ReadAll(), QByteArray());
    QStringList sources = {QStringLiteral("stale\tx")};
    QVERIFY(LoadSourcesFile(sources));
    QCOMPARE(sources, QStringList{});

    SaveSourcesFile({QStringLiteral("Only\thttp://o/<D>")});
    // A single source is written with no line ending after it.
    QCOMPARE(file.ReadAll(), QByteArray("Only\thttp://o/<D>"));

    // Covers a nameless source, a fourth field and an empty trailing field, all of which must
    // survive save and load.
    const QStringList saved = {QStringLiteral("A\thttp://a/<YYYY><MM><DD>.puz"), QStringLiteral("\thttp://nameless/"),
                               QStringLiteral("B\thttp://b/<D>\thttp://ref/\tfourth"),
                               QStringLiteral("Zürich\thttp://z/<MMM>\t")};
    SaveSourcesFile(saved);
    QVERIFY(LoadSourcesFile(sources));
    QCOMPARE(sources, saved);
    // Hand-edited lines without a TAB disappear at the next save.
    TestFolders::WriteFile(file, "A\thttp://a/\r\nnot a source\r\n");
    QVERIFY(LoadSourcesFile(sources));
    SaveSourcesFile(sources);
    QCOMPARE(file.ReadAll(), QByteArray("A\thttp://a/"));

    // Replacing the file keeps the mode the user gave it.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(file.Path(), mode));
    SaveSourcesFile(saved);
    // Qt also reports the current user's rights as separate flags, so those are masked out, and
    // the group read bit must survive the replacement.
    QCOMPARE(QFile::permissions(file.Path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             mode);
}

void tst_SourcesFile::failedSaveKeepsOldFile()
{
    TestFolders folders;
    const FolderItem file = folders.App().Child(kFile);
    // An empty file beside the program makes that folder the location used.
    TestFolders::WriteFile(file, "");
    SaveSourcesFile({QStringLiteral("Old\thttp://old/")});
    // Makes SafeSave fail before its rename, so the new content must never reach the file.
    SafeSave::SetFailBeforeRenameForTesting(true);
    SaveSourcesFile({QStringLiteral("New\thttp://new/")});
    SafeSave::SetFailBeforeRenameForTesting(false);
    QCOMPARE(file.ReadAll(), QByteArray("Old\thttp://old/"));
    // No temporary file is left behind, hidden files included.
    QCOMPARE(QDir(folders.App().Path()).entryList(QDir::Files | QDir::Hidden), QStringList{kFile});

    // A folder standing where the file belongs is left alone.
    QVERIFY(file.Delete());
    QVERIFY(QDir().mkpath(file.Path()));
    SaveSourcesFile({QStringLiteral("New\thttp://new/")});
    // The save gives up rather than removing the folder that stands in the way.
    QVERIFY(file.IsFolder());
}

void tst_SourcesFile::installedProgramKeepsSourcesForItsUser()
{
    TestFolders folders;
    // An installed program: <prefix>/bin holds the program, <prefix>/share/tessaly the default list.
    const FolderItem defaults = folders.App().Parent().Child(QStringLiteral("share")).Child(QStringLiteral("tessaly"));
    const FolderItem defaultList = defaults.Child(QStringLiteral("default-sources.txt"));
    TestFolders::WriteFile(defaultList, "Default\thttp://d/<D>.puz\n");
    // A nested user-data folder, reached through the SpecialFolders test hook.
    const FolderItem userFile = folders.UserData().Child(QStringLiteral("sub")).Child(kFile);
    SpecialFolders::SetUserDataFolderForTesting(userFile.Parent().Path());
    QCOMPARE(SourcesFileLocation(), userFile);

    // The first start copies the defaults where the user can change them.
    QStringList sources;
    QVERIFY(LoadSourcesFile(sources));
    QCOMPARE(sources, QStringList{QStringLiteral("Default\thttp://d/<D>.puz")});
    // The copy keeps the defaults' bytes, including the trailing newline that parsing drops.
    QCOMPARE(userFile.ReadAll(), QByteArray("Default\thttp://d/<D>.puz\n"));

    // Later starts read the user's file, never the defaults again, even when it holds no source.
    SaveSourcesFile({});
    QVERIFY(LoadSourcesFile(sources));
    QCOMPARE(sources, QStringList{});
    // No save ever writes to the installed defaults.
    QCOMPARE(defaultList.ReadAll(), QByteArray("Default\thttp://d/<D>.puz\n"));

    // Installed with the prefix ~/.local, the user's list and the installed defaults share a
    // folder: each keeps its own name, and the user's list is the one read and written.
    SpecialFolders::SetUserDataFolderForTesting(defaults.Path());
    QVERIFY(LoadSourcesFile(sources));
    // Loading in the shared folder copies the defaults to sources.txt beside default-sources.txt.
    QCOMPARE(defaults.Child(kFile).ReadAll(), QByteArray("Default\thttp://d/<D>.puz\n"));
    SaveSourcesFile({QStringLiteral("Mine\thttp://m/")});
    QVERIFY(LoadSourcesFile(sources));
    QCOMPARE(sources, QStringList{QStringLiteral("Mine\thttp://m/")});
    QCOMPARE(defaultList.ReadAll(), QByteArray("Default\thttp://d/<D>.puz\n"));
    // Restores the nested user folder for the rest of the test.
    SpecialFolders::SetUserDataFolderForTesting(userFile.Parent().Path());

    // A list beside the program is used in place of the user's.
    TestFolders::WriteFile(folders.App().Child(kFile), "Beside\thttp://b/");
    QCOMPARE(SourcesFileLocation(), folders.App().Child(kFile));
    QVERIFY(LoadSourcesFile(sources));
    QCOMPARE(sources, QStringList{QStringLiteral("Beside\thttp://b/")});
    SaveSourcesFile({QStringLiteral("Edited\thttp://e/")});
    QCOMPARE(folders.App().Child(kFile).ReadAll(), QByteArray("Edited\thttp://e/"));
    // The user's file still holds the empty list saved earlier, because no save reaches it while a
    // list beside the program is in use.
    QCOMPARE(userFile.ReadAll(), QByteArray());
}

void tst_SourcesFile::byteOrderMarkRoundTrip()
{
    TestFolders folders;
    const FolderItem file = folders.App().Child(kFile);
    const QByteArray content = "\xef\xbb\xbf"
                               "Local\thttp://l/<D>.puz" +
                               EndOfLineBytes() + "Other\thttp://o/";
    TestFolders::WriteFile(file, content);
    QStringList sources;
    QVERIFY(LoadSourcesFile(sources));
    // Loading strips the mark, so the first source's name starts with its first letter.
    QCOMPARE(sources, (QStringList{QStringLiteral("Local\thttp://l/<D>.puz"), QStringLiteral("Other\thttp://o/")}));
    // Written back unchanged, the file keeps its mark, byte for byte.
    SaveSourcesFile(sources);
    QCOMPARE(file.ReadAll(), content);
    // A file without one gets none.
    TestFolders::WriteFile(file, "Plain\thttp://p/");
    QVERIFY(LoadSourcesFile(sources));
    SaveSourcesFile(sources);
    QCOMPARE(file.ReadAll(), QByteArray("Plain\thttp://p/"));
    // Only the file's first bytes can be a mark; elsewhere the character stays.
    QCOMPARE(ParseSourcesFile("\xef\xbb\xbf\xef\xbb\xbf"
                              "A\tu"),
             QStringList{QString(QChar(0xfeff)) + QStringLiteral("A\tu")});
}

void tst_SourcesFile::unreadableListIsSetAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("larger than any list") << "huge";
    QTest::newRow("a pipe") << "pipe";
}

void tst_SourcesFile::unreadableListIsSetAside()
{
    QFETCH(QString, kind);
    TestFolders folders;
    const FolderItem file = folders.UserData().Child(kFile);
    // The name a set-aside file takes; a file already stands there, so the new one must get a
    // numbered name.
    const FolderItem aside = folders.UserData().Child(kFile + QStringLiteral(".unreadable"));
    const FolderItem defaults = folders.App()
                                    .Parent()
                                    .Child(QStringLiteral("share"))
                                    .Child(QStringLiteral("tessaly"))
                                    .Child(QStringLiteral("default-sources.txt"));
    TestFolders::WriteFile(defaults, "Default\thttp://d/<D>.puz\n");
    QByteArray huge;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file.Path()));
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file.Path()).constData(), 0600), 0);
    } else {
        // TABs one byte past the limit, whose size is compared after the rename to show the
        // content was kept.
        huge = QByteArray(MaxSourcesFileSize + 1, '\t');
        TestFolders::WriteFile(file, huge);
    }
    // An earlier file set aside is kept as well.
    TestFolders::WriteFile(aside, "set aside before");

    // Only read (as the runner reads it): left where it is, and nothing is loaded.
    const QStringList before = {QStringLiteral("Kept\thttp://k/")};
    QStringList sources = before;
    QString notice;
    QVERIFY(!LoadSourcesFile(sources, UserFiles::Unreadable::Leave, &notice));
    QCOMPARE(sources, before);
    QVERIFY2(notice.contains(QStringLiteral("cannot be read")), qPrintable(notice));
    QVERIFY(file.Exists());

    // Set aside (as the window does): renamed, never removed, and the defaults take its place.
    notice.clear();
    QVERIFY(LoadSourcesFile(sources, UserFiles::Unreadable::SetAside, &notice));
    QCOMPARE(sources, QStringList{QStringLiteral("Default\thttp://d/<D>.puz")});
    // The .unreadable name is taken, so the file moves to the numbered name .unreadable.2.
    const FolderItem second = folders.UserData().Child(kFile + QStringLiteral(".unreadable.2"));
    QCOMPARE(notice, QStringLiteral("The sources file %1 could not be read. It has been renamed to %2. The default "
                                    "sources are used.")
                         .arg(file.Path(), second.Name()));
    QCOMPARE(aside.ReadAll(), QByteArray("set aside before"));
    QVERIFY(QFileInfo::exists(second.Path()));
    if (kind == QLatin1String("folder")) {
        QVERIFY(second.IsFolder());
    } else if (kind == QLatin1String("huge")) {
        // The size matches, so the huge file was renamed whole rather than rewritten.
        QCOMPARE(second.Size(), huge.size());
    }
    // The defaults are copied into the freed place, trailing newline included.
    QCOMPARE(file.ReadAll(), QByteArray("Default\thttp://d/<D>.puz\n"));

    // Told once: the next start reads the new list and has nothing to say.
    notice.clear();
    QVERIFY(LoadSourcesFile(sources, UserFiles::Unreadable::SetAside, &notice));
    QCOMPARE(notice, QString());
}

QTEST_GUILESS_MAIN(tst_SourcesFile)
#include "tst_SourcesFile.moc"
