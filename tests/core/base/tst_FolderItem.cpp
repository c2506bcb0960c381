/*
 * Exercises FolderItem, a handle to a file or folder path, inside the working folder that
 * TestFolders provides. The tests cover naming children, creating, writing, reading, moving and
 * deleting files. They also check how each call reports failure for a folder, a missing path, a
 * self-referencing link and the empty item. Each test builds its own TestFolders, and
 * specialFoldersRedirect expects SpecialFolders to resolve to the application and preferences
 * folders it provides.
 */
#include "core/base/FolderItem.h"
#include "core/base/SpecialFolders.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

class tst_FolderItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void childNames_data();
    void childNames();
    void createReadDelete();
    void folderWhereFileExpected();
    void missingAndUnreadable();
    void noneItemFailsQuietly();
    void specialFoldersRedirect();
    void moveOverReplacesWhole();
    void firstLine_data();
    void firstLine();
};

void tst_FolderItem::moveOverReplacesWhole()
{
    TestFolders folders;
    const FolderItem part = folders.Work().Child(QStringLiteral(".a.puz.part"));
    const FolderItem target = folders.Work().Child(QStringLiteral("a.puz"));
    // The target starts with longer content than the source, so any leftover trailing bytes would
    // show the replacement was not whole.
    TestFolders::WriteFile(target, "old content");
    TestFolders::WriteFile(part, "new");
    QVERIFY(part.MoveOver(target));
    QVERIFY(!part.Exists());
    QCOMPARE(target.ReadAll(), QByteArray("new"));
    // A missing source leaves the target alone.
    QVERIFY(!part.MoveOver(target));
    QCOMPARE(target.ReadAll(), QByteArray("new"));
}

void tst_FolderItem::firstLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("LF") << QByteArray("first\nsecond") << QByteArray("first");
    QTest::newRow("CR LF") << QByteArray("first\r\nsecond") << QByteArray("first");
    QTest::newRow("CR") << QByteArray("first\rsecond") << QByteArray("first");
    QTest::newRow("no line end") << QByteArray("only") << QByteArray("only");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // A limit of 16 cuts 100 x's to 16, and each of LF, CR LF and CR ends the line without being
    // returned.
    QTest::newRow("longer than the limit") << QByteArray(100, 'x') << QByteArray(16, 'x');
}

void tst_FolderItem::firstLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, line);
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    TestFolders::WriteFile(file, content);
    QCOMPARE(file.ReadFirstLine(16), line);
    // Size still reports the full file length, unaffected by the limited read.
    QCOMPARE(file.Size(), qint64(content.size()));
}

void tst_FolderItem::childNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "cs070409.puz" << true;
    // Query characters and a lone blank are accepted; the rejected rows are empty, ".", "..", a
    // slash and a NUL.
    QTest::newRow("query text") << "get?id=09&x=1" << true;
    QTest::newRow("blank") << " " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    // The explicit length of 3 keeps the embedded NUL that a C string would stop at.
    QTest::newRow("nul") << QString::fromLatin1("a\0b", 3) << false;
}

void tst_FolderItem::childNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    TestFolders folders;
    const FolderItem child = folders.Work().Child(name);
    QCOMPARE(child.IsValid(), valid);
    if (valid) {
        QCOMPARE(child.Name(), name);
        // A valid child keeps its name unchanged and reports the working folder as its parent.
        QCOMPARE(child.Parent(), folders.Work());
    }
}

void tst_FolderItem::createReadDelete()
{
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("a.puz"));
    QVERIFY(!file.Exists());
    {
        // The writer lives in an inner scope, so it is gone before the file is checked; Close is
        // still checked on its own.
        auto out = file.CreateTextFile();
        QVERIFY(out);
        QVERIFY(out->Write("first"));
        QVERIFY(out->WriteLine(" line"));
        QVERIFY(out->Close());
    }
    QVERIFY(file.Exists());
    QVERIFY(!file.IsFolder());
    bool ok = false;
    // WriteLine adds a newline after its text, so "first" followed by " line" reads back as "first
    // line\n".
    QCOMPARE(file.ReadAll(&ok), QByteArray("first line\n"));
    QVERIFY(ok);

    // Creating again empties the file.
    QVERIFY(file.CreateTextFile());
    QCOMPARE(file.ReadAll(), QByteArray());

    auto bytes = file.OpenBinaryForWriting();
    QVERIFY(bytes);
    QVERIFY(bytes->Write(QByteArray("\0\x01\xff", 3)));
    // Resetting the pointer releases the writer before the read-back; NUL and 0xff bytes check
    // that binary data comes back unchanged.
    bytes.reset();
    QCOMPARE(file.ReadAll(), QByteArray("\0\x01\xff", 3));

    QVERIFY(file.Delete());
    QVERIFY(!file.Exists());
    // Deleting a file that no longer exists still returns true.
    QVERIFY(file.Delete());
}

void tst_FolderItem::folderWhereFileExpected()
{
    TestFolders folders;
    const FolderItem sub = folders.Work().Child(QStringLiteral("sub.puz"));
    // A folder carrying a file-like name must make both create calls fail and make ReadAll clear
    // ok.
    QVERIFY(QDir().mkpath(sub.Path()));
    QVERIFY(sub.IsFolder());
    QVERIFY(!sub.CreateTextFile());
    QVERIFY(!sub.OpenBinaryForWriting());
    // ok starts true, so the check shows that ReadAll set it false.
    bool ok = true;
    QCOMPARE(sub.ReadAll(&ok), QByteArray());
    QVERIFY(!ok);
}

void tst_FolderItem::missingAndUnreadable()
{
    TestFolders folders;
    bool ok = true;
    QCOMPARE(folders.Work().Child(QStringLiteral("missing")).ReadAll(&ok), QByteArray());
    QVERIFY(!ok);
    QVERIFY(!FolderItem(QStringLiteral("/nonexistent-dir/x")).CreateTextFile());

    // A link that points at itself cannot be opened, whoever runs the test.
    const FolderItem loop = folders.Work().Child(QStringLiteral("loop"));
    QVERIFY(QFile::link(loop.Path(), loop.Path()));
    QCOMPARE(loop.ReadAll(&ok), QByteArray());
    QVERIFY(!ok);
    QVERIFY(!loop.CreateTextFile());
}

void tst_FolderItem::noneItemFailsQuietly()
{
    // A default-constructed item is invalid, and each call on it fails by returning false, empty
    // bytes or another invalid item.
    const FolderItem none;
    QVERIFY(!none.IsValid());
    QVERIFY(!none.Exists());
    QVERIFY(!none.IsFolder());
    QVERIFY(!none.Child(QStringLiteral("x")).IsValid());
    QVERIFY(!none.CreateTextFile());
    QVERIFY(!none.Delete());
    QCOMPARE(none.ReadAll(), QByteArray());
}

void tst_FolderItem::specialFoldersRedirect()
{
    TestFolders folders;
    QCOMPARE(SpecialFolders::ApplicationFolder(), folders.App());
    QCOMPARE(SpecialFolders::PreferencesFolder(), folders.Prefs());
}

QTEST_GUILESS_MAIN(tst_FolderItem)
#include "tst_FolderItem.moc"
