#include "core/history/History.h"

#include "core/base/SpecialFolders.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <QThread>

#include <sqlite3.h>

#include <atomic>

#include <dlfcn.h>

namespace {

QAtomicInt g_connections;

// Set by StopWaiting, possibly from a signal handler: only a lock-free atomic may be touched there.
std::atomic<bool> g_stopWaiting{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// How long one step of a wait for another writer sleeps before it looks again.
constexpr int kBusyStepMs = 5;
// How many pages the log may hold before a commit copies them into the file. Every program that
// opens the history first reads the whole log back (none stays open to keep its index), so a
// short log keeps a one-day run quick; the copy costs two flushes to disk every few runs.
constexpr int kCheckpointPages = 32;

// Waits for another writer in short steps, so that StopWaiting ends the wait at once; gives up
// after the connection's time-out.
int WaitWhileBusy(void* timeoutMs, int attempts)
{
    const qint64 waited = qint64(attempts) * kBusyStepMs;
    if (g_stopWaiting.load(std::memory_order_relaxed) || waited >= *static_cast<const int*>(timeoutMs)) {
        return 0;
    }
    QThread::msleep(kBusyStepMs);
    return g_stopWaiting.load(std::memory_order_relaxed) ? 0 : 1;
}

// SQLite's own calls for what Qt's driver does not offer, from the library the driver loaded:
// linked, the library would be loaded (and its symbols bound) at every start of the programs,
// also of those that never open the history. Asked for once a connection is open; a driver built
// with a SQLite of its own leaves them missing, and the history works without them (a wait for
// another writer then cannot be cut short, and the last connection copies the log at its close).
struct SqliteCalls
{
    decltype(&sqlite3_busy_handler) busyHandler = nullptr;
    decltype(&sqlite3_db_config) dbConfig = nullptr;
    decltype(&sqlite3_db_readonly) dbReadonly = nullptr;
};

const SqliteCalls& Sqlite()
{
    static const SqliteCalls calls = [] {
        SqliteCalls c;
        // Only the library already loaded, by its own name: never a path, never a second copy.
        if (void* library = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD)) {
            c.busyHandler = reinterpret_cast<decltype(c.busyHandler)>(::dlsym(library, "sqlite3_busy_handler"));
            c.dbConfig = reinterpret_cast<decltype(c.dbConfig)>(::dlsym(library, "sqlite3_db_config"));
            c.dbReadonly = reinterpret_cast<decltype(c.dbReadonly)>(::dlsym(library, "sqlite3_db_readonly"));
        }
        return c;
    }();
    return calls;
}

sqlite3* RawHandle(const QString& connection)
{
    const QVariant handle = QSqlDatabase::database(connection, false).driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        return *static_cast<sqlite3* const*>(handle.data());
    }
    return nullptr;
}

// Each step takes the file from the version before it to its own number; a file is brought
// forward one step at a time, in one transaction.
const QList<QStringList>& MigrationSteps()
{
    static const QList<QStringList> steps = {
        // 1: one row per day a run decided.
        {QStringLiteral("CREATE TABLE days ("
                        " id INTEGER PRIMARY KEY,"
                        " source TEXT NOT NULL, template TEXT NOT NULL, folder TEXT NOT NULL,"
                        " day TEXT NOT NULL, file TEXT NOT NULL,"
                        " kind TEXT NOT NULL, result TEXT NOT NULL,"
                        " status INTEGER NOT NULL, code INTEGER NOT NULL, bytes INTEGER NOT NULL,"
                        " sha256 TEXT, at TEXT NOT NULL)")},
        // 2: the folder each source went to last, and a source's days found without a full scan.
        {QStringLiteral("CREATE TABLE folders (source TEXT PRIMARY KEY, folder TEXT NOT NULL, at TEXT NOT NULL)"),
         QStringLiteral("CREATE INDEX days_by_source ON days (source, folder, day)")},
        // 3: the month the calendar was left on, per source.
        {QStringLiteral("CREATE TABLE months (source TEXT PRIMARY KEY, month TEXT NOT NULL)")},
        // 4: what a saved puzzle says of itself, and the time its server gave the file. Rows of
        // older files have none (NULL).
        {QStringLiteral("ALTER TABLE days ADD COLUMN title TEXT"),
         QStringLiteral("ALTER TABLE days ADD COLUMN author TEXT"),
         QStringLiteral("ALTER TABLE days ADD COLUMN copyright TEXT"),
         QStringLiteral("ALTER TABLE days ADD COLUMN width INTEGER"),
         QStringLiteral("ALTER TABLE days ADD COLUMN height INTEGER"),
         QStringLiteral("ALTER TABLE days ADD COLUMN modified TEXT")},
    };
    return steps;
}

QString DayText(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

QString TimeText(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

History::History() = default;

History::~History()
{
    Close();
}

QString History::DefaultPath()
{
    return SpecialFolders::UserDataFolder().Child(QStringLiteral("history.sqlite")).Path();
}

bool History::Fail(const QString& what, const QString& why) const
{
    _error = QStringLiteral("%1: %2").arg(_path, why.isEmpty() ? what : what + QStringLiteral(": ") + why);
    return false;
}

void History::StopWaiting()
{
    g_stopWaiting.store(true, std::memory_order_relaxed);
}

bool History::WaitingStopped()
{
    return g_stopWaiting.load(std::memory_order_relaxed);
}

bool History::Open(const QString& path, Mode mode, int busyTimeoutMs)
{
    Close();
    _path = path;
    _busyTimeoutMs = busyTimeoutMs;
    _error.clear();
    const bool readOnly = mode == Mode::ReadOnly;
    if (readOnly && !QFileInfo::exists(path)) {
        return Fail(QStringLiteral("no history yet"), QString());
    }
    if (!readOnly && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Fail(QStringLiteral("its folder cannot be created"), QString());
    }
    _connection = QStringLiteral("tessaly-history-%1").arg(g_connections.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
        if (!db.isValid()) {
            QSqlDatabase::removeDatabase(_connection);
            _connection.clear();
            return Fail(QStringLiteral("Qt's SQLite driver is missing"), QString());
        }
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
        if (readOnly) {
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        }
        db.setConnectOptions(options);
        if (!db.open()) {
            const QString why = db.lastError().text();
            Close();
            return Fail(QStringLiteral("cannot be opened"), why);
        }
    }
    _open = true;
    // A wait of our own instead of SQLite's time-out, which a program told to stop could not end.
    if (sqlite3* raw = RawHandle(_connection); raw && Sqlite().busyHandler) {
        Sqlite().busyHandler(raw, WaitWhileBusy, &_busyTimeoutMs);
    }
    QSqlQuery version(QSqlDatabase::database(_connection, false));
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        const QString why = version.lastError().text();
        Close();
        return Fail(QStringLiteral("cannot be read"), why);
    }
    _fileVersion = version.value(0).toInt();
    version.finish();
    if (readOnly) {
        return true;
    }
    QSqlQuery pragma(QSqlDatabase::database(_connection, false));
    // The log lets a reader go on while a writer writes; a commit then needs no flush to disk,
    // only a checkpoint does: a crash keeps every committed day, a power cut may lose the last.
    // Two programs that open a new file at the same moment may both want to switch it to the log:
    // SQLite then answers one of them "busy" at once, without waiting, so it is asked again.
    bool logged = pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    for (int waited = 0; !logged && (pragma.lastError().nativeErrorCode().toInt() & 0xff) == SQLITE_BUSY &&
                         waited < _busyTimeoutMs && !g_stopWaiting.load(std::memory_order_relaxed);
         waited += kBusyStepMs) {
        QThread::msleep(kBusyStepMs);
        logged = pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    if (!logged || !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !pragma.exec(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kCheckpointPages))) {
        const QString why = pragma.lastError().text();
        Close();
        return Fail(QStringLiteral("cannot be written"), why);
    }
    pragma.finish();
    // The last connection to close would copy the log into the file and flush both to disk: some
    // tens of milliseconds at the end of every runner, spent for nothing, since a reader reads
    // through the log and SQLite copies it over by itself once it has grown.
    if (sqlite3* raw = RawHandle(_connection)) {
        if (Sqlite().dbConfig) {
            Sqlite().dbConfig(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        // SQLite opens a file it may not write for reading only, and says so at the first write;
        // a file that needs no migration is not written while it is opened, so it is asked here.
        if (Sqlite().dbReadonly && Sqlite().dbReadonly(raw, "main") == 1) {
            Close();
            return Fail(QStringLiteral("cannot be written"), QStringLiteral("attempt to write a readonly database"));
        }
    }
    if (!Migrate()) {
        const QString error = _error;
        Close();
        _error = error;
        return false;
    }
    return true;
}

bool History::Migrate()
{
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlQuery q(db);
    // IMMEDIATE takes the write lock at once: two programs opening a new file at the same moment
    // migrate it one after the other, and an unwritable file is found here rather than mid-run.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return Fail(QStringLiteral("cannot be written"), q.lastError().text());
    }
    auto rollback = [&](const QString& what, const QString& why) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return Fail(what, why);
    };
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        return rollback(QStringLiteral("cannot be read"), q.lastError().text());
    }
    const int found = q.value(0).toInt();
    int version = found;
    q.finish();
    if (version > SchemaVersion) {
        return rollback(
            QStringLiteral("written by a newer Tessaly (schema %1; this one knows %2)").arg(version).arg(SchemaVersion),
            QString());
    }
    const QList<QStringList>& steps = MigrationSteps();
    for (; version < SchemaVersion; ++version) {
        for (const QString& statement : steps.at(version)) {
            if (!q.exec(statement)) {
                return rollback(QStringLiteral("cannot be brought to schema %1").arg(version + 1),
                                q.lastError().text());
            }
        }
    }
    // A file of this schema already is left as it is: writing its version again would add a page
    // to the log at every opening, which every later opening reads back.
    if (found != SchemaVersion && !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion))) {
        return rollback(QStringLiteral("cannot be written"), q.lastError().text());
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        return rollback(QStringLiteral("cannot be written"), q.lastError().text());
    }
    _fileVersion = SchemaVersion;
    return true;
}

void History::Close()
{
    if (!_connection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_connection);
        _connection.clear();
    }
    _open = false;
    _fileVersion = 0;
}

bool History::Record(const QList<HistoryEntry>& entries)
{
    if (!_open) {
        return Fail(QStringLiteral("is not open"), QString());
    }
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return Fail(QStringLiteral("cannot be written"), q.lastError().text());
    }
    auto rollback = [&](const QString& why) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return Fail(QStringLiteral("cannot be written"), why);
    };
    if (!q.prepare(QStringLiteral("INSERT INTO days (source, template, folder, day, file, kind, result, status, "
                                  "code, bytes, sha256, at, title, author, copyright, width, height, modified) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
        return rollback(q.lastError().text());
    }
    for (const HistoryEntry& e : entries) {
        q.addBindValue(e.source);
        q.addBindValue(e.urlTemplate);
        q.addBindValue(e.folder);
        q.addBindValue(DayText(e.day));
        q.addBindValue(e.fileName);
        q.addBindValue(e.kind);
        q.addBindValue(e.result);
        q.addBindValue(e.status);
        q.addBindValue(e.code);
        q.addBindValue(e.bytes);
        q.addBindValue(e.sha256.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(e.sha256));
        q.addBindValue(TimeText(e.at));
        const QVariant noText(QMetaType::fromType<QString>());
        const QVariant noNumber(QMetaType::fromType<int>());
        q.addBindValue(e.puzzle ? QVariant(e.puzzle->title) : noText);
        q.addBindValue(e.puzzle ? QVariant(e.puzzle->author) : noText);
        q.addBindValue(e.puzzle ? QVariant(e.puzzle->copyright) : noText);
        q.addBindValue(e.puzzle ? QVariant(e.puzzle->width) : noNumber);
        q.addBindValue(e.puzzle ? QVariant(e.puzzle->height) : noNumber);
        q.addBindValue(e.modified.isValid() ? QVariant(TimeText(e.modified)) : noText);
        if (!q.exec()) {
            return rollback(q.lastError().text());
        }
    }
    q.finish();
    if (!q.exec(QStringLiteral("COMMIT"))) {
        return rollback(q.lastError().text());
    }
    return true;
}

bool History::RememberFolder(const QString& source, const QString& folder, const QDateTime& at)
{
    if (!_open) {
        return Fail(QStringLiteral("is not open"), QString());
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("INSERT INTO folders (source, folder, at) VALUES (?, ?, ?) "
                             "ON CONFLICT (source) DO UPDATE SET folder = excluded.folder, at = excluded.at"));
    q.addBindValue(source);
    q.addBindValue(folder);
    q.addBindValue(TimeText(at));
    if (!q.exec()) {
        return Fail(QStringLiteral("cannot be written"), q.lastError().text());
    }
    return true;
}

QString History::RememberedFolder(const QString& source) const
{
    if (!_open) {
        return QString();
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("SELECT folder FROM folders WHERE source = ?"));
    q.addBindValue(source);
    if (!q.exec()) {
        Fail(QStringLiteral("cannot be read"), q.lastError().text());
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

bool History::RememberMonth(const QString& source, const QDate& month)
{
    if (!_open) {
        return Fail(QStringLiteral("is not open"), QString());
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("INSERT INTO months (source, month) VALUES (?, ?) "
                             "ON CONFLICT (source) DO UPDATE SET month = excluded.month"));
    q.addBindValue(source);
    q.addBindValue(DayText(QDate(month.year(), month.month(), 1)));
    if (!q.exec()) {
        return Fail(QStringLiteral("cannot be written"), q.lastError().text());
    }
    return true;
}

QDate History::RememberedMonth(const QString& source) const
{
    if (!_open) {
        return QDate();
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("SELECT month FROM months WHERE source = ?"));
    q.addBindValue(source);
    // A file from before months were kept has no such table: no month is remembered.
    if (!q.exec() || !q.next()) {
        return QDate();
    }
    return QDate::fromString(q.value(0).toString(), Qt::ISODate);
}

QDate History::LatestDay(const QString& source, const QString& folder) const
{
    if (!_open) {
        return QDate();
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("SELECT MAX(day) FROM days WHERE source = ? AND folder = ?"));
    q.addBindValue(source);
    q.addBindValue(folder);
    if (!q.exec() || !q.next()) {
        return QDate();
    }
    return QDate::fromString(q.value(0).toString(), Qt::ISODate);
}

QHash<QString, QString> History::RememberedFolders() const
{
    QHash<QString, QString> folders;
    if (!_open) {
        return folders;
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    if (!q.exec(QStringLiteral("SELECT source, folder FROM folders"))) {
        Fail(QStringLiteral("cannot be read"), q.lastError().text());
        return folders;
    }
    while (q.next()) {
        folders.insert(q.value(0).toString(), q.value(1).toString());
    }
    return folders;
}

QHash<QDate, DayHistory> History::Days(const QString& source, const QString& folder, const QDate& first,
                                       const QDate& last) const
{
    QHash<QDate, DayHistory> days;
    if (!_open) {
        return days;
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.setForwardOnly(true);
    // A file of an older schema, read without migrating it, has no puzzle columns yet.
    const QString details = _fileVersion >= 3 ? QStringLiteral("title, author, copyright, width, height, modified")
                                              : QStringLiteral("NULL, NULL, NULL, NULL, NULL, NULL");
    q.prepare(QStringLiteral("SELECT day, file, kind, result, status, code, bytes, sha256, at, template, %1 FROM days "
                             "WHERE source = ? AND folder = ? AND day BETWEEN ? AND ? ORDER BY id")
                  .arg(details));
    q.addBindValue(source);
    q.addBindValue(folder);
    q.addBindValue(DayText(first));
    q.addBindValue(DayText(last));
    if (!q.exec()) {
        Fail(QStringLiteral("cannot be read"), q.lastError().text());
        return days;
    }
    const QString skipped = QStringLiteral("skipped");
    const QString cancelled = QStringLiteral("cancelled");
    const QString ok = QStringLiteral("ok");
    while (q.next()) {
        const QString kind = q.value(2).toString();
        // A day skipped without asking, or cancelled by the user, says nothing of what the server has.
        if (kind == skipped || kind == cancelled) {
            continue;
        }
        HistoryEntry e;
        e.source = source;
        e.folder = folder;
        e.day = QDate::fromString(q.value(0).toString(), Qt::ISODate);
        e.fileName = q.value(1).toString();
        e.kind = kind;
        e.result = q.value(3).toString();
        e.status = q.value(4).toInt();
        e.code = q.value(5).toInt();
        e.bytes = q.value(6).toLongLong();
        e.sha256 = q.value(7).toString();
        e.at = QDateTime::fromString(q.value(8).toString(), Qt::ISODateWithMs);
        e.urlTemplate = q.value(9).toString();
        if (!q.value(13).isNull()) {
            e.puzzle = PuzzleDetails{q.value(10).toString(), q.value(11).toString(), q.value(12).toString(),
                                     q.value(13).toInt(), q.value(14).toInt()};
        }
        if (!q.value(15).isNull()) {
            e.modified = QDateTime::fromString(q.value(15).toString(), Qt::ISODateWithMs);
        }
        DayHistory& day = days[e.day];
        if (kind == ok) {
            day.everOk = true;
            day.okAt = e.at;
            day.okFileName = e.fileName;
            day.okPuzzle = e.puzzle;
        }
        day.last = std::move(e);
    }
    return days;
}
