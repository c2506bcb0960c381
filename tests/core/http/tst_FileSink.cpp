/*
 * Checks FileSink, which writes a response body into one file. Begin opens the file anew and
 * resets the byte count and first line. Write appends bytes and keeps the first line, up to
 * FirstLineLimit, as they pass. MoveFrom asks a Connection to move bytes straight into the file,
 * and Close reports whether every byte reached it. FailingMoves is a connection whose every move
 * returns one fixed answer and counts how often it was asked.
 */
#include "core/http/FileSink.h"
#include "support/FeedingConnection.h"
#include "support/TestFolders.h"

#include <QTest>

namespace {

// A connection whose every move into a file ends with `answer`.
class FailingMoves : public FeedingConnection
{
public:
    explicit FailingMoves(qint64 answer) : _answer(answer) {}
    qint64 MoveToFile(int, qint64) override
    {
        // Counts calls, so a test can see whether the sink asked again after a refusal.
        ++asked;
        return _answer;
    }
    int asked = 0;

private:
    qint64 _answer;
};

} // namespace

class tst_FileSink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void beginOpensTheFileAfresh();
    void fileThatCannotBeOpened_data();
    void fileThatCannotBeOpened();
    void firstLine_data();
    void firstLine();
    void directMovesWaitForTheFirstLine();
    void movesTheSystemRefuses();
    void bytesThatDidNotReachTheFile();
};

void tst_FileSink::beginOpensTheFileAfresh()
{
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    TestFolders::WriteFile(file, "old content");
    FileSink sink(file);
    QCOMPARE(sink.File(), file);
    QVERIFY(sink.Begin());
    // Begin truncates, so the 11 bytes of old content are gone before anything is written.
    QCOMPARE(file.ReadAll(), QByteArray());
    QVERIFY(sink.Write("401 page\r\n"));
    QCOMPARE(sink.Bytes(), qint64(10));
    // The 10 bytes counted include CR LF, but the first line stops before the CR.
    QCOMPARE(sink.FirstLine(), QByteArray("401 page"));

    // A retried request starts the body again: nothing of the first attempt is left.
    QVERIFY(sink.Begin());
    QCOMPARE(sink.Bytes(), qint64(0));
    QCOMPARE(sink.FirstLine(), QByteArray());
    QVERIFY(sink.Write("PUZ\nbody"));
    QVERIFY(sink.Close());
    QCOMPARE(file.ReadAll(), QByteArray("PUZ\nbody"));
    QCOMPARE(sink.FirstLine(), QByteArray("PUZ"));
    QCOMPARE(sink.Bytes(), qint64(8));
}

void tst_FileSink::fileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("path"); // under the work folder
    // An empty path makes the sink target the work folder itself, which cannot be opened as a
    // file.
    QTest::newRow("a folder stands there") << QString();
    QTest::newRow("its folder is missing") << QStringLiteral("missing/f");
}

void tst_FileSink::fileThatCannotBeOpened()
{
    QFETCH(QString, path);
    TestFolders folders;
    const FolderItem file = path.isEmpty() ? folders.Work() : FolderItem(folders.Work().Path() + '/' + path);
    FileSink sink(file);
    QVERIFY(!sink.Begin());
    // After a failed Begin, Write also fails and Bytes stays at 0.
    QVERIFY(!sink.Write("x"));
    QCOMPARE(sink.Bytes(), qint64(0));
}

void tst_FileSink::firstLine_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("firstLine");
    using L = QList<QByteArray>;
    const qsizetype limit = FirstLineLimit;
    QTest::newRow("LF in the first piece") << L{"PUZ\nrest"} << QByteArray("PUZ");
    QTest::newRow("CR LF") << L{"a\r\nb"} << QByteArray("a");
    QTest::newRow("CR alone") << L{"ab\rc"} << QByteArray("ab");
    QTest::newRow("over several pieces") << L{"P", "", "U", "Z\n", "x\n"} << QByteArray("PUZ");
    // A line end at the very start gives an empty first line, the same as having no body at all.
    QTest::newRow("line end first") << L{"\nabc"} << QByteArray();
    QTest::newRow("no line end") << L{"abc", "def"} << QByteArray("abcdef");
    QTest::newRow("no body") << L{} << QByteArray();
    // The limit counts bytes of the line: limit-1 x's plus y fill it, so z and the newline are
    // left out.
    QTest::newRow("cut at the limit") << L{QByteArray(limit - 1, 'x'), "yz\n"} << QByteArray(limit - 1, 'x') + 'y';
    // A line of exactly limit bytes is kept whole.
    QTest::newRow("line end right at the limit") << L{QByteArray(limit, 'x') + "\n"} << QByteArray(limit, 'x');
}

void tst_FileSink::firstLine()
{
    // Kept as the bytes go by; the file is never read back.
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, firstLine);
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    FileSink sink(file);
    QVERIFY(sink.Begin());
    for (const QByteArray& piece : pieces) {
        QVERIFY(sink.Write(piece));
    }
    QVERIFY(sink.Close());
    QVERIFY(file.Delete());
    QCOMPARE(sink.FirstLine(), firstLine);
    QCOMPARE(sink.Bytes(), qint64(pieces.join().size()));
}

void tst_FileSink::directMovesWaitForTheFirstLine()
{
    // Bytes moved into the file directly are never seen, so none are taken before the first line
    // is whole: its end, or the limit without one.
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("f"));
    FeedingConnection connection;
    connection.movable = "-moved-";
    FileSink sink(file);
    QVERIFY(sink.Begin());
    QVERIFY(sink.Write("PUZ"));
    // PUZ has no line end yet, so nothing is moved and the connection still holds all of -moved-.
    QCOMPARE(sink.MoveFrom(connection, -1), qint64(0));
    QCOMPARE(connection.movable, QByteArray("-moved-"));
    QVERIFY(sink.Write("\n"));
    // With the line whole, a cap of 3 moves just -mo. The later -1 moves the remaining 4 bytes,
    // ved-, so the total is 4+3+1+4 = 12.
    QCOMPARE(sink.MoveFrom(connection, 3), qint64(3));
    QVERIFY(sink.Write("!"));
    QCOMPARE(sink.MoveFrom(connection, -1), qint64(4));
    QCOMPARE(sink.Bytes(), qint64(12));
    QVERIFY(sink.Close());
    QCOMPARE(file.ReadAll(), QByteArray("PUZ\n-mo!ved-"));
    QCOMPARE(sink.FirstLine(), QByteArray("PUZ"));

    connection.movable = "moved";
    QVERIFY(sink.Begin());
    // A first line that reaches FirstLineLimit without a line end also counts as whole, so all 5
    // bytes move. Begin truncated the file, so its size is the limit plus 5.
    QVERIFY(sink.Write(QByteArray(FirstLineLimit, 'x')));
    QCOMPARE(sink.MoveFrom(connection, -1), qint64(5));
    QVERIFY(sink.Close());
    QCOMPARE(file.Size(), FirstLineLimit + 5);
}

void tst_FileSink::movesTheSystemRefuses()
{
    // Once refused, the body goes through Write to the end; the next body tries again.
    TestFolders folders;
    FailingMoves connection(Connection::MoveUnsupported);
    FileSink sink(folders.Work().Child(QStringLiteral("f")));
    QVERIFY(sink.Begin());
    QVERIFY(sink.Write("PUZ\n"));
    QCOMPARE(sink.MoveFrom(connection, -1), qint64(0));
    // asked stays 1: after MoveUnsupported the sink does not ask again for this body and returns
    // 0.
    QCOMPARE(sink.MoveFrom(connection, -1), qint64(0));
    QCOMPARE(connection.asked, 1);
    QVERIFY(sink.Close());
    // Begin clears the refusal, so the next body asks once more.
    QVERIFY(sink.Begin());
    QVERIFY(sink.Write("PUZ\n"));
    QCOMPARE(sink.MoveFrom(connection, -1), qint64(0));
    QCOMPARE(connection.asked, 2);
}

void tst_FileSink::bytesThatDidNotReachTheFile()
{
    // The write, or the move, failed: Close says the file is not whole.
    TestFolders folders;
    FailingMoves connection(Connection::MoveFileFailed);
    FileSink sink(folders.Work().Child(QStringLiteral("f")));
    QVERIFY(sink.Begin());
    QVERIFY(sink.Write("PUZ\n"));
    // MoveFileFailed comes back from MoveFrom as -1, and Close then returns false.
    QCOMPARE(sink.MoveFrom(connection, -1), qint64(-1));
    QVERIFY(!sink.Close());

    // /dev/full opens, but every write to it fails for lack of space, so both Write and Close
    // fail.
    const FolderItem full(QStringLiteral("/dev/full"));
    if (!full.Exists()) {
        QSKIP("no /dev/full here");
    }
    FileSink onFullDisk(full);
    QVERIFY(onFullDisk.Begin());
    QVERIFY(!onFullDisk.Write("PUZ\n"));
    QVERIFY(!onFullDisk.Close());
}

QTEST_GUILESS_MAIN(tst_FileSink)
#include "tst_FileSink.moc"
