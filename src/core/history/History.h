#pragma once

#include "core/download/PuzzleDetails.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One day as a run decided it, as the history keeps it.
struct HistoryEntry
{
    QString source;
    QString urlTemplate;
    // The folder the day's file went to (or would have).
    QString folder;
    QDate day;
    QString fileName;
    // KindName() of the day's result, and its text as logged ("OK", "404:Not Found", ...).
    QString kind;
    QString result;
    int status = 0;
    int code = 0;
    qint64 bytes = 0;
    // Lower-case hex SHA-256 of the saved file; empty when none was saved.
    QString sha256;
    QDateTime at;
    // What a saved puzzle file says of itself; nothing for other files.
    std::optional<PuzzleDetails> puzzle;
    // The saved file's Last-Modified time as its server gave it; invalid when none was given.
    QDateTime modified;
};

// What the history knows of one day of a source in a folder.
struct DayHistory
{
    // The latest attempt to fetch the day (days skipped without asking, or cancelled, are not
    // attempts).
    HistoryEntry last;
    // Some attempt saved the day's file.
    bool everOk = false;
    // When the latest good one did, and the name it saved the file under.
    QDateTime okAt;
    QString okFileName;
    std::optional<PuzzleDetails> okPuzzle;
};

// The per-day history of every run, in a SQLite file (write-ahead log, so a window and a
// scheduled runner can write at the same time). One object is one connection and is used on one
// thread. Nothing here ever throws or stops a run: every call says whether it worked, and
// Error() says why not.
class History
{
public:
    // The schema this build writes; older files are migrated forward on opening for writing.
    static constexpr int SchemaVersion = 4;
    // How long a write waits for another writer before giving up, in milliseconds.
    static constexpr int DefaultBusyTimeoutMs = 5000;

    enum class Mode
    {
        ReadWrite, // creates the file (and its folder) when missing and migrates it
        ReadOnly,  // reads what is there; a missing file reads as an empty history
    };

    History();
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // history.sqlite in the user's data folder.
    static QString DefaultPath();

    bool Open(const QString& path, Mode mode = Mode::ReadWrite, int busyTimeoutMs = DefaultBusyTimeoutMs);

    // From now on no call waits for another writer: one that finds the file locked fails at once
    // (a wait in progress ends within a few milliseconds). For a program that is told to stop (a
    // signal), so that the history never holds it; safe to call from a signal handler.
    static void StopWaiting();
    // StopWaiting has been called.
    static bool WaitingStopped();
    void Close();
    bool IsOpen() const { return _open; }
    // Why the last call failed, with the file's path.
    QString Error() const { return _error; }
    // The version of the schema in the open file.
    int FileVersion() const { return _fileVersion; }

    // Writes the entries in one transaction: all of them or none.
    bool Record(const QList<HistoryEntry>& entries);
    // The folder the source's files went to last; kept per source name.
    bool RememberFolder(const QString& source, const QString& folder, const QDateTime& at);
    QString RememberedFolder(const QString& source) const;
    // The month the calendar was left on for the source (its first day); invalid when none is kept.
    bool RememberMonth(const QString& source, const QDate& month);
    QDate RememberedMonth(const QString& source) const;
    // The latest day of `source` in `folder` that a run decided; invalid when there is none.
    QDate LatestDay(const QString& source, const QString& folder) const;
    // Every source's remembered folder, by source name.
    QHash<QString, QString> RememberedFolders() const;
    // What is known of each day from `first` to `last` of `source` in `folder`; days never
    // decided are absent.
    QHash<QDate, DayHistory> Days(const QString& source, const QString& folder, const QDate& first,
                                  const QDate& last) const;

private:
    bool Migrate();
    bool Fail(const QString& what, const QString& why) const;

    QString _connection;
    QString _path;
    bool _open = false;
    int _fileVersion = 0;
    int _busyTimeoutMs = DefaultBusyTimeoutMs;
    mutable QString _error;
};
