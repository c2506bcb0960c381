/*
 * Tests the temporary file that a download writes before it takes the target's place. Its name is
 * made from the target name, cut on a character boundary to fit the file system's byte limit. Take
 * holds it, so a second PartFile gets Busy until the holder calls Discard or MoveOver. A leftover
 * that nobody holds is taken over and emptied. RemoveIfAbandoned deletes only a plain file that no
 * one holds. init and cleanup give each test its own work folder.
 */
#include "core/download/PartFile.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

class tst_PartFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void nameFitsTheFileSystem_data();
    void nameFitsTheFileSystem();
    void namesCutAlikeStillDiffer();
    void heldFileIsLeftToItsHolder();
    void leftoverIsTakenOverAfresh();
    void goodFileTakesItsPlace();
    void abandonedFilesGo_data();
    void abandonedFilesGo();
    void noFolderNoFile();

private:
    // Made anew in init and dropped in cleanup, so no test sees another test's files.
    std::unique_ptr<TestFolders> _folders;
    FolderItem _folder;
};

void tst_PartFile::init()
{
    _folders = std::make_unique<TestFolders>();
    _folder = _folders->Work();
}

void tst_PartFile::cleanup()
{
    _folders.reset();
}

// nameMax is a limit in bytes of the encoded name, and cut says whether CutName must shorten the
// name for the part name to fit.
void tst_PartFile::nameFitsTheFileSystem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("nameMax");
    QTest::addColumn<bool>("cut");
    const QString threeBytes = QString(82, QChar(0x65e5)) + QStringLiteral(".puz"); // 250 bytes
    QTest::newRow("short") << "cs080227.puz" << 255 << false;
    QTest::newRow("ASCII, as long as a name may be") << QString(255, QLatin1Char('a')) << 255 << true;
    // At 250 bytes the name itself fits in 255, but the part name's dot and suffix do not, so it
    // is cut.
    QTest::newRow("250 bytes of three-byte characters") << threeBytes << 255 << true;
    // 63 × 4 = 252 bytes, with each character stored as a surrogate pair. A cut must fall between
    // pairs.
    QTest::newRow("four-byte characters") << QString::fromUtf8("\xf0\x9f\x98\x80").repeated(63) << 255 << true;
    QTest::newRow("a file system of short names") << threeBytes << 143 << true;
    // 236 bytes stay uncut, so the part name adds at most 19 bytes to the name.
    QTest::newRow("just fits") << QString(255 - 19, QLatin1Char('b')) << 255 << false;
}

void tst_PartFile::nameFitsTheFileSystem()
{
    QFETCH(QString, name);
    QFETCH(int, nameMax);
    QFETCH(bool, cut);
    const QString partName = PartFile::NameFor(name, nameMax);
    const QByteArray bytes = QFile::encodeName(partName);
    // The message shows the actual byte count when the limit is broken.
    QVERIFY2(bytes.size() <= nameMax, qPrintable(QString::number(bytes.size())));
    // Cut on a character boundary: the bytes are still the text they came from.
    QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
    // Round-tripping through Qt's file-name codec must also give the same bytes.
    QCOMPARE(QFile::encodeName(QFile::decodeName(bytes)), bytes);
    const QString cutName = PartFile::CutName(name, nameMax);
    QVERIFY(name.startsWith(cutName));
    QCOMPARE(cutName != name, cut);
    QVERIFY(partName.startsWith(QLatin1Char('.') + cutName + QLatin1Char('.')));
    // CutNameOf recovers the cut name from a part name, and the next line checks that NameFor
    // gives the same name every time.
    QCOMPARE(PartFile::CutNameOf(partName), std::optional<QString>(cutName));
    QCOMPARE(PartFile::NameFor(name, nameMax), partName);

    // The file system takes it: a file of that name can be made and held.
    if (nameMax == 255) {
        PartFile part;
        // Here the folder's real limit is used, and Held means the part file now exists on disk.
        QCOMPARE(part.Take(_folder.Child(name), PartFile::NameMax(_folder)), PartFile::Claim::Held);
        QCOMPARE(part.Item().Name(), partName);
        QVERIFY(part.Item().Exists());
    }
}

void tst_PartFile::namesCutAlikeStillDiffer()
{
    const QString stem(250, QLatin1Char('x'));
    const QString one = stem + QStringLiteral("1.puz");
    const QString two = stem + QStringLiteral("2.puz");
    // Both names are 255 bytes, 250 'x' and then "1.puz" or "2.puz", and they cut to the same
    // prefix. Their part names still differ, so NameFor draws on more of the name than the cut
    // keeps.
    QCOMPARE(PartFile::CutName(one, 255), PartFile::CutName(two, 255));
    QVERIFY(PartFile::NameFor(one, 255) != PartFile::NameFor(two, 255));

    // Each can be held while the other is.
    PartFile first;
    PartFile second;
    QCOMPARE(first.Take(_folder.Child(one), 255), PartFile::Claim::Held);
    QCOMPARE(second.Take(_folder.Child(two), 255), PartFile::Claim::Held);
}

void tst_PartFile::heldFileIsLeftToItsHolder()
{
    const FolderItem target = _folder.Child(QStringLiteral("cs080227.puz"));
    PartFile holder;
    QCOMPARE(holder.Take(target, 255), PartFile::Claim::Held);
    TestFolders::WriteFile(holder.Item(), "half a day");

    // Another run wants the same file: it is told so, and nothing of the holder's is touched.
    PartFile other;
    // Busy leaves the second PartFile unheld, and RemoveIfAbandoned refuses a held file, so the
    // holder's bytes survive.
    QCOMPARE(other.Take(target, 255), PartFile::Claim::Busy);
    QVERIFY(!other.IsHeld());
    QVERIFY(!PartFile::RemoveIfAbandoned(holder.Item()));
    QCOMPARE(holder.Item().ReadAll(), QByteArray("half a day"));

    // Once the holder lets go, the file is free again.
    const FolderItem item = holder.Item();
    // Discard deletes the file and lets it go. Take then gives the same item again, since the part
    // name depends only on the target.
    holder.Discard();
    QVERIFY(!item.Exists());
    QCOMPARE(other.Take(target, 255), PartFile::Claim::Held);
    QCOMPARE(other.Item(), item);
}

void tst_PartFile::leftoverIsTakenOverAfresh()
{
    // A run killed mid-day left its temporary file behind, held by nobody.
    const FolderItem target = _folder.Child(QStringLiteral("cs080227.puz"));
    // The leftover sits at the very name NameFor gives. Take reuses it, still reporting Held, and
    // truncates it to zero bytes.
    const FolderItem leftover = _folder.Child(PartFile::NameFor(target.Name(), 255));
    TestFolders::WriteFile(leftover, "stale bytes");
    PartFile part;
    QCOMPARE(part.Take(target, 255), PartFile::Claim::Held);
    QCOMPARE(part.Item(), leftover);
    QCOMPARE(leftover.Size(), 0);
}

void tst_PartFile::goodFileTakesItsPlace()
{
    const FolderItem target = _folder.Child(QStringLiteral("cs080227.puz"));
    // An existing target does not stop Take; MoveOver later replaces its "earlier" contents.
    TestFolders::WriteFile(target, "earlier");
    PartFile part;
    QCOMPARE(part.Take(target, 255), PartFile::Claim::Held);
    // The engine writes through a descriptor of its own; closing it must not let the file go.
    {
        std::unique_ptr<OutputStream> stream = part.Item().OpenBinaryForWriting();
        QVERIFY(stream);
        QVERIFY(stream->Write("fresh"));
        QVERIFY(stream->Close());
    }
    PartFile other;
    QCOMPARE(other.Take(target, 255), PartFile::Claim::Busy);

    const FolderItem item = part.Item();
    // MoveOver puts the part file's bytes in the target's place and releases the hold, so the part
    // name is gone and free for the next Take.
    QVERIFY(part.MoveOver(target));
    QVERIFY(!part.IsHeld());
    QVERIFY(!item.Exists());
    QCOMPARE(target.ReadAll(), QByteArray("fresh"));
    QCOMPARE(other.Take(target, 255), PartFile::Claim::Held);
}

// kind chooses what sits at the part file's path, and removed is the expected result. With nothing
// there, the result is true as well.
void tst_PartFile::abandonedFilesGo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a killed run") << "plain" << true;
    QTest::newRow("held by a live run") << "held" << false;
    QTest::newRow("a link") << "link" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("nothing there") << "none" << true;
}

void tst_PartFile::abandonedFilesGo()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // The random tags of earlier versions.
    const FolderItem item = _folder.Child(QStringLiteral(".cs080227.puz.0123456789ab.part"));
    // A link points here, so the row can check that removing a link's path never touches what it
    // points to.
    const FolderItem elsewhere = _folder.Child(QStringLiteral("elsewhere.txt"));
    TestFolders::WriteFile(elsewhere, "keep");
    // -1 marks that there is no descriptor to close at the end.
    int holder = -1;
    if (kind == QLatin1String("plain") || kind == QLatin1String("held")) {
        TestFolders::WriteFile(item, "part");
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.Path(), item.Path()));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(item.Path()));
    }
    if (kind == QLatin1String("held")) {
        holder = ::open(QFile::encodeName(item.Path()).constData(), O_RDWR | O_CLOEXEC);
        // Zeroed fields give l_start 0 and l_len 0, which locks the whole file. The
        // open-file-description lock stands in for a live run's hold.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    }
    QCOMPARE(PartFile::RemoveIfAbandoned(item), removed);
    // isSymLink covers the link row, because exists() follows the link to its target rather than
    // looking at the link itself.
    QCOMPARE(QFileInfo::exists(item.Path()) || QFileInfo(item.Path()).isSymLink(),
             !removed && kind != QLatin1String("none"));
    QCOMPARE(elsewhere.ReadAll(), QByteArray("keep"));
    // Closing the descriptor drops the lock, after which the same file counts as abandoned and is
    // removed.
    if (holder >= 0) {
        ::close(holder);
        QVERIFY(PartFile::RemoveIfAbandoned(item));
    }
}

void tst_PartFile::noFolderNoFile()
{
    PartFile part;
    // The parent folder is missing, so Take fails, nothing is held, and MoveOver refuses.
    const FolderItem target = _folder.Child(QStringLiteral("missing")).Child(QStringLiteral("cs080227.puz"));
    QCOMPARE(part.Take(target, 255), PartFile::Claim::Failed);
    QVERIFY(!part.IsHeld());
    QVERIFY(!part.MoveOver(target));
}

QTEST_GUILESS_MAIN(tst_PartFile)
#include "tst_PartFile.moc"
