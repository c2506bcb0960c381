// The history store against real SQLite files: what it keeps, two writers at once, and the files
// it cannot use.
#include "core/history/History.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <unistd.h>

namespace {

// Builds one history row for a day. ok rows get status 200, 1234 bytes and a 64-character hash;
// other kinds get 404, zero bytes and no hash. Every row shares the source name Daily and the same
// fixed time.
HistoryEntry Entry(const QDate& day, const QString& kind, const QString& result, const QString& folder = "/f")
{
    HistoryEntry e;
    e.source = QStringLiteral("Daily");
    e.urlTemplate = QStringLiteral("http://127.0.0.1:9/cs<YY><MM><DD>.puz");
    e.folder = folder;
    e.day = day;
    // The file name is cs followed by the day as yyMMdd, matching the template.
    e.fileName = day.toString(QStringLiteral("'cs'yyMMdd'.puz'"));
    e.kind = kind;
    e.result = result;
    e.status = kind == QLatin1String("ok") ? 200 : 404;
    e.bytes = kind == QLatin1String("ok") ? 1234 : 0;
    e.sha256 = kind == QLatin1String("ok") ? QString(64, QLatin1Char('a')) : QString();
    e.at = QDateTime(QDate(2008, 3, 1), QTime(6, 15), Qt::UTC);
    return e;
}

// Runs `statements` on the file through a connection of the test's own.
void Exec(const QString& path, const QStringList& statements)
{
    {
        // The inner block destroys the database handle and the query before removeDatabase, as Qt
        // needs no handle to the connection to remain in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements) {
            QVERIFY2(q.exec(s), qPrintable(s));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

// Returns the first column of the first row, or an invalid QVariant if the statement fails or
// yields no row; a failed open is not checked and shows up as that empty value.
QVariant Scalar(const QString& path, const QString& statement)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scalar"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (q.exec(statement) && q.next()) {
            value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scalar"));
    return value;
}

// Makes a file one that cannot be written, even for root (who ignores permission bits).
bool MakeUnwritable(const QString& path, bool unwritable)
{
    // Without root, dropping the owner's write bit is enough; root uses chattr's immutable flag
    // instead, which not every file system supports, so a false return lets the caller skip the
    // test.
    if (geteuid() != 0) {
        return QFile::setPermissions(path, unwritable ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
    }
    return QProcess::execute(QStringLiteral("chattr"),
                             {unwritable ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

class tst_History : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void keepsDaysAndFolders();
    void twoWritersAtOnce();
    void olderSchemaIsMigrated();
    void puzzleDetailsAndServerTimeKept();
    void unusableFiles_data();
    void unusableFiles();
    void readOnlyFile();
    void openingACurrentFileWritesNothing();
    void readingWithoutAFile();

private:
    // The history lives in a data subfolder that does not exist yet, so each test's first writing
    // Open has to create it.
    QString Path() const { return _dir->filePath(QStringLiteral("data/history.sqlite")); }
    std::unique_ptr<QTemporaryDir> _dir;
};

void tst_History::init()
{
    // Replacing the pointer deletes the previous test's folder, so no file carries over from one
    // test to the next.
    _dir = std::make_unique<QTemporaryDir>();
}

void tst_History::keepsDaysAndFolders()
{
    const QDate d1(2008, 2, 27), d2(2008, 2, 28), d3(2008, 2, 29), d4(2008, 3, 1);
    {
        History h;
        QVERIFY2(h.Open(Path()), qPrintable(h.Error()));
        // A new file is created at the current schema version.
        QCOMPARE(h.FileVersion(), History::SchemaVersion);
        QVERIFY(h.Record({Entry(d1, "ok", "OK"), Entry(d2, "http-status", "404:Not Found"), Entry(d3, "ok", "OK"),
                          Entry(d4, "ok", "OK", "/elsewhere")}));
        // Later tries of the same day: a failure after a good file, a skip and a cancel that say
        // nothing of the server, and a good file after a failure.
        QVERIFY(h.Record({Entry(d1, "http-status", "503:Service Unavailable"), Entry(d2, "ok", "OK"),
                          Entry(d3, "skipped", "Skipped (exists)"), Entry(d3, "cancelled", "Cancelled")}));
        QVERIFY(h.RememberFolder("Daily", "/f", QDateTime::currentDateTime()));
        QVERIFY(h.RememberFolder("Daily", "/g", QDateTime::currentDateTime()));
        QVERIFY(h.RememberFolder("Other", "/o", QDateTime::currentDateTime()));
    }
    // Once the History is closed, the file is still in WAL journal mode.
    QCOMPARE(Scalar(Path(), "PRAGMA journal_mode").toString(), QStringLiteral("wal"));

    History h;
    QVERIFY(h.Open(Path(), History::Mode::ReadOnly));
    // The folder remembered last for a source wins, and an unknown source gives a null string.
    QCOMPARE(h.RememberedFolder("Daily"), QStringLiteral("/g"));
    QCOMPARE(h.RememberedFolder("Nobody"), QString());
    QCOMPARE(h.RememberedFolders().value("Other"), QStringLiteral("/o"));

    // Days filters by source and folder over an inclusive range of dates and is keyed by date.
    const QHash<QDate, DayHistory> days = h.Days("Daily", "/f", d1, d4);
    QCOMPARE(days.size(), 3); // d4 went to another folder
    // d1's later 503 replaces its last try while everOk still holds; d3's skip and cancel do not
    // replace it, so d3's last stays the good file with its hash, size and time.
    QCOMPARE(days[d1].last.result, QStringLiteral("503:Service Unavailable"));
    QVERIFY(days[d1].everOk);
    QCOMPARE(days[d2].last.kind, QStringLiteral("ok"));
    QVERIFY(days[d2].everOk);
    QCOMPARE(days[d3].last.kind, QStringLiteral("ok"));
    QCOMPARE(days[d3].last.sha256, QString(64, QLatin1Char('a')));
    QCOMPARE(days[d3].last.bytes, 1234);
    QCOMPARE(days[d3].last.at, QDateTime(QDate(2008, 3, 1), QTime(6, 15), Qt::UTC));
    // A one-day range returns that day alone.
    QCOMPARE(h.Days("Daily", "/f", d2, d2).keys(), QList<QDate>{d2});
}

void tst_History::twoWritersAtOnce()
{
    // Two connections writing as fast as they can, as the window and a scheduled runner may: each
    // holds the write lock only for its own transaction, and the other waits for it.
    {
        History h;
        // The file is created once up front, so the two writers only ever race on writes and not
        // on making the file.
        QVERIFY(h.Open(Path()));
    }
    constexpr int kPerWriter = 300;
    auto writer = [this](const QString& folder, bool* ok) {
        History h;
        *ok = h.Open(Path());
        const QDate first(2000, 1, 1);
        // The loop stops at the first failed Record, which leaves the flag false.
        for (int i = 0; i < kPerWriter && *ok; ++i) {
            // Single days and batches of three mixed, so transactions of both sizes meet.
            QList<HistoryEntry> batch{Entry(first.addDays(i), "ok", "OK", folder)};
            // Every tenth day adds two more entries for the same day, so that batch holds three
            // rows.
            if (i % 10 == 0) {
                batch << Entry(first.addDays(i), "ok", "OK", folder) << Entry(first.addDays(i), "ok", "OK", folder);
            }
            *ok = h.Record(batch);
        }
    };
    bool okA = false, okB = false;
    // QThread::create runs the lambda with these arguments on its own thread, and the unique_ptr
    // deletes each thread at the end of the test.
    std::unique_ptr<QThread> a(QThread::create(writer, QStringLiteral("/a"), &okA));
    std::unique_ptr<QThread> b(QThread::create(writer, QStringLiteral("/b"), &okB));
    a->start();
    b->start();
    // A writer that never finishes fails here after a minute instead of hanging the test.
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    QVERIFY(okA);
    QVERIFY(okB);
    // 300 single rows plus two extra for each of the 30 tenth days make 360 rows per folder, so
    // every batch of both writers must have been stored.
    const int each = kPerWriter + 2 * (kPerWriter / 10);
    QCOMPARE(Scalar(Path(), "SELECT COUNT(*) FROM days WHERE folder = '/a'").toInt(), each);
    QCOMPARE(Scalar(Path(), "SELECT COUNT(*) FROM days WHERE folder = '/b'").toInt(), each);
}

void tst_History::olderSchemaIsMigrated()
{
    // A file as the first schema left it: days only, no remembered folders.
    QDir().mkpath(QFileInfo(Path()).absolutePath());
    // The table has none of the puzzle details or the server time that the current schema reads,
    // and user_version 1 marks the file as written by the first schema.
    Exec(Path(), {"CREATE TABLE days (id INTEGER PRIMARY KEY, source TEXT NOT NULL, template TEXT NOT NULL,"
                  " folder TEXT NOT NULL, day TEXT NOT NULL, file TEXT NOT NULL, kind TEXT NOT NULL,"
                  " result TEXT NOT NULL, status INTEGER NOT NULL, code INTEGER NOT NULL, bytes INTEGER NOT NULL,"
                  " sha256 TEXT, at TEXT NOT NULL)",
                  "INSERT INTO days VALUES (1, 'Daily', 't', '/f', '2007-04-09', 'cs070409.puz', 'ok', 'OK', 200, 0,"
                  " 10, NULL, '2007-04-09T06:00:00.000Z')",
                  "PRAGMA user_version = 1"});
    {
        History reader;
        // Opening read-only reports version 1, so it reads the file as it is without migrating it.
        QVERIFY(reader.Open(Path(), History::Mode::ReadOnly));
        QCOMPARE(reader.FileVersion(), 1);
        // Read as it is: what the old schema lacks reads as nothing.
        QCOMPARE(reader.RememberedFolder("Daily"), QString());
        const QDate day(2007, 4, 9);
        const DayHistory old = reader.Days("Daily", "/f", day, day).value(day);
        QCOMPARE(old.last.fileName, QStringLiteral("cs070409.puz"));
        QVERIFY(!old.last.puzzle);
        QVERIFY(!old.last.modified.isValid());
    }
    History h;
    // Opening for writing raises the file to the current version and keeps the old row.
    QVERIFY2(h.Open(Path()), qPrintable(h.Error()));
    QCOMPARE(h.FileVersion(), History::SchemaVersion);
    QCOMPARE(Scalar(Path(), "PRAGMA user_version").toInt(), History::SchemaVersion);
    QVERIFY(h.RememberFolder("Daily", "/f", QDateTime::currentDateTime()));
    QCOMPARE(h.RememberedFolder("Daily"), QStringLiteral("/f"));
    const QDate day(2007, 4, 9);
    QCOMPARE(h.Days("Daily", "/f", day, day).value(day).last.fileName, QStringLiteral("cs070409.puz"));
    QVERIFY(!h.Days("Daily", "/f", day, day).value(day).last.puzzle);
}

void tst_History::puzzleDetailsAndServerTimeKept()
{
    History h;
    QVERIFY2(h.Open(Path()), qPrintable(h.Error()));
    HistoryEntry puzzle = Entry(QDate(2024, 3, 4), "ok", "OK");
    puzzle.fileName = QStringLiteral("7f3a9c.puz");
    // Details holding non-ASCII text must come back equal to what was recorded.
    puzzle.puzzle = PuzzleDetails{QStringLiteral("Caf\u00e9 \u2014 Monday"), QStringLiteral("A. Setter"),
                                  QStringLiteral("\u00a9 2024"), 15, 21};
    puzzle.modified = QDateTime(QDate(2024, 3, 3), QTime(22, 15, 7), Qt::UTC);
    // A second day without details, which must not pick up the first day's.
    HistoryEntry pdf = Entry(QDate(2024, 3, 5), "ok", "OK");
    QVERIFY(h.Record({puzzle, pdf}));
    const DayHistory saved = h.Days("Daily", "/f", QDate(2024, 3, 4), QDate(2024, 3, 4)).value(QDate(2024, 3, 4));
    QVERIFY(saved.last.puzzle);
    QCOMPARE(*saved.last.puzzle, *puzzle.puzzle);
    QCOMPARE(saved.last.modified, puzzle.modified);
    // A later failed try of the 4th keeps what the good one saved.
    HistoryEntry failed = Entry(QDate(2024, 3, 4), "http-status", "404:Not Found");
    // A failed later try has no details of its own, so last.puzzle is empty, while okFileName and
    // okPuzzle keep what the good try saved.
    QVERIFY(h.Record({failed}));
    const QHash<QDate, DayHistory> days = h.Days("Daily", "/f", QDate(2024, 3, 4), QDate(2024, 3, 5));
    const DayHistory fourth = days.value(QDate(2024, 3, 4));
    QVERIFY(fourth.everOk);
    QCOMPARE(fourth.okFileName, QStringLiteral("7f3a9c.puz"));
    QVERIFY(fourth.okPuzzle);
    QCOMPARE(*fourth.okPuzzle, *puzzle.puzzle);
    QVERIFY(!fourth.last.puzzle);
    const DayHistory fifth = days.value(QDate(2024, 3, 5));
    QVERIFY(!fifth.last.puzzle);
    QVERIFY(!fifth.last.modified.isValid());
    // The server time is stored as UTC ISO text with milliseconds and a Z.
    QCOMPARE(Scalar(Path(), "SELECT modified FROM days WHERE file = '7f3a9c.puz'").toString(),
             QStringLiteral("2024-03-03T22:15:07.000Z"));
}

void tst_History::unusableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("corrupt") << "corrupt"
                             << "file is not a database";
    QTest::newRow("newer schema") << "newer"
                                  << "written by a newer Tessaly (schema 99";
    QTest::newRow("locked by another writer") << "locked"
                                              << "database is locked";
    QTest::newRow("folder cannot be made") << "no folder"
                                           << "its folder cannot be created";
}

void tst_History::unusableFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QString path = Path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray before;
    QSqlDatabase holder;
    if (kind == QLatin1String("corrupt")) {
        // The bytes are kept in before, so that after the failed Open the file can be checked for
        // changes.
        before = QByteArray("This is no database, only a file that took its name.\n").repeated(100);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    } else if (kind == QLatin1String("newer")) {
        // user_version 99 is above the version this History can read, so Open must refuse the
        // file.
        Exec(path, {"CREATE TABLE future (x)", "PRAGMA user_version = 99"});
    } else if (kind == QLatin1String("locked")) {
        {
            History h;
            QVERIFY(h.Open(path));
        }
        holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(path);
        QVERIFY(holder.open());
        // A second connection takes the write lock with BEGIN IMMEDIATE and holds it, so History
        // cannot start a write of its own.
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
    } else {
        // A plain file named plain sits where a folder is needed, so no path beneath it can be
        // created.
        QFile f(_dir->filePath(QStringLiteral("plain")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        path = _dir->filePath(QStringLiteral("plain/tessaly/history.sqlite"));
    }

    History h;
    QVERIFY(!h.Open(path, History::Mode::ReadWrite, 200));
    // Each error begins with the file path and ": ", followed by the reason.
    QVERIFY2(h.Error().startsWith(path + QStringLiteral(": ")), qPrintable(h.Error()));
    QVERIFY2(h.Error().contains(error), qPrintable(h.Error()));
    QVERIFY(!h.IsOpen());
    // A failed Open leaves the History closed, and Record then fails as well.
    QVERIFY(!h.Record({Entry(QDate(2008, 1, 1), "ok", "OK")}));
    if (!before.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before); // a file we cannot read is left for the user as it was
    }
    if (holder.isOpen()) {
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        // Once the lock is rolled back and the connection removed, the same History opens the
        // file.
        QVERIFY2(h.Open(path), qPrintable(h.Error())); // usable once the other writer is done
    }
}

void tst_History::readOnlyFile()
{
    {
        History h;
        QVERIFY(h.Open(Path()));
        QVERIFY(h.RememberFolder("Daily", "/f", QDateTime::currentDateTime()));
    }
    // Written once first, so the file holds a remembered folder before it is made unwritable.
    if (!MakeUnwritable(Path(), true)) {
        QSKIP("this file system cannot make a file unwritable");
    }
    History h;
    const bool opened = h.Open(Path());
    const QString error = h.Error();
    History reader;
    const bool read = reader.Open(Path(), History::Mode::ReadOnly);
    const QString folder = reader.RememberedFolder("Daily");
    reader.Close();
    // Both opens and the read happen before the file is made writable again, and the checks only
    // come afterwards, so a failing QVERIFY cannot return early and leave the file unwritable.
    MakeUnwritable(Path(), false);
    QVERIFY(!opened);
    // A writing Open of the unwritable file fails with an error that mentions readonly.
    QVERIFY2(error.contains(QStringLiteral("readonly")), qPrintable(error));
    // Still good for reading.
    QVERIFY(read);
    QCOMPARE(folder, QStringLiteral("/f"));
}

void tst_History::openingACurrentFileWritesNothing()
{
    {
        History h;
        QVERIFY(h.Open(Path()));
        QVERIFY(h.RememberFolder("Daily", "/f", QDateTime::currentDateTime()));
    }
    // Every program that opens the history reads its log back first: an opening that wrote to it
    // would make each later one slower.
    const QFileInfo log(Path() + QStringLiteral("-wal"));
    // The size of the -wal file before the three openings, with a missing file counting as zero.
    const qint64 before = log.exists() ? log.size() : 0;
    for (int round = 0; round < 3; ++round) {
        History h;
        QVERIFY2(h.Open(Path()), qPrintable(h.Error()));
        QCOMPARE(h.RememberedFolder("Daily"), QStringLiteral("/f"));
    }
    // Three openings for writing must leave the log at the same size.
    QCOMPARE(QFileInfo(Path() + QStringLiteral("-wal")).size(), before);
}

void tst_History::readingWithoutAFile()
{
    History h;
    // A read-only Open of a missing file fails, and the readers then return empty results rather
    // than errors.
    QVERIFY(!h.Open(Path(), History::Mode::ReadOnly));
    QVERIFY(!QFile::exists(Path())); // reading never makes the file
    QCOMPARE(h.RememberedFolder("Daily"), QString());
    QVERIFY(h.Days("Daily", "/f", QDate(2008, 1, 1), QDate(2008, 12, 31)).isEmpty());
}

QTEST_GUILESS_MAIN(tst_History)
#include "tst_History.moc"
