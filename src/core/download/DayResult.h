#pragma once

#include "core/base/Date.h"
#include "core/download/PuzzleDetails.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// What became of one day of a run: how it ended, and the facts about the server's answer that
// decided it. Its log text is made in one place, LogText().
struct DayResult
{
    enum class Kind
    {
        Answered,      // the server answered; not judged yet
        Ok,            // the day's file, saved
        FileNotFound,  // a 200 page whose first line names the file: the server's "no such file" page
        FileIsNil,     // a 200 answer that reported no file
        HttpStatus,    // any status but 200; 0 when the answer had no status line
        Incomplete,    // the body ended before its announced length
        TransferError, // the transfer failed with `code`; the run ends
        Cancelled,     // the run was stopped while the day was in flight
        Skipped,       // not requested; `reason` says why
        Rejected,      // a 200 answer whose body is not a good file of its kind; `reason` says why
    };

    Kind kind = Kind::Answered;
    int status = 0;
    int code = 0;
    // The answer reported a file the body went into.
    bool fileReported = false;
    // Body bytes received, and the length the answer announced (-1: none).
    qint64 bytes = 0;
    qint64 announcedLength = -1;
    // The body's first line (up to CR or LF).
    QByteArray firstLine;
    // Why a day was skipped or rejected, as the log says it ("exists", "empty file").
    QString reason;

    static DayResult Skip(const QString& reason);
    static DayResult Failed(int code);
    static DayResult Stopped();
    // The same answer, rejected for `reason`.
    DayResult Rejected(const QString& why) const;

    // The day replaced (or created) its file in the folder.
    bool Saved() const { return kind == Kind::Ok; }
    // Counts as a good day for the run's outcome: saved, or rightly not asked for.
    bool Good() const { return kind == Kind::Ok || kind == Kind::Skipped; }
};

// The text that ends the day's log line after "NAME ... ", without the line end: "OK",
// "404:Not Found", "Error 104", "Skipped (exists)" and so on.
QString LogText(const DayResult& result);

// A short fixed name of the kind for programs that read the results ("ok", "http-status", ...).
QString KindName(DayResult::Kind kind);

// One finished day as a run reports it to whoever keeps or shows the results.
struct DayReport
{
    Date day;
    QString fileName;
    // Where the day's file was saved; empty when nothing was.
    QString savedPath;
    DayResult result;
    // The saved file's SHA-256 in lower-case hex, once it is known (see DayHasher); empty when
    // nothing was saved or the run does not hash its files.
    QString sha256;
    // What a saved puzzle file says of itself; nothing for other kinds of file.
    std::optional<PuzzleDetails> puzzle;
    // The Last-Modified time of the saved file's answer, which the file was given; invalid when
    // the answer had none.
    QDateTime lastModified;
    // The saved file's bytes, when the run held them in memory and left them to DayHasher to hash;
    // empty once the report comes back from it.
    QByteArray content;
};

Q_DECLARE_METATYPE(DayReport)
