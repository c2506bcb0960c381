#pragma once

#include "core/download/DayResult.h"

#include <QString>

// What a run did, counted from its day reports, and the one line that says so at its end:
// "31 days: 26 OK, 4 skipped, 1 failed, 0 rejected, into ~/Tessaly/Daily".
struct RunSummary
{
    int ok = 0;
    int skipped = 0;
    int rejected = 0;
    // Every other end of a day: an error page, a status, a transfer that failed or was cancelled.
    int failed = 0;

    void Add(const DayResult& result);
    int Days() const { return ok + skipped + rejected + failed; }
    // The days that did not end well (failed or rejected): the ones a person should look at.
    int NotOk() const { return failed + rejected; }

    // The line, with `folder` shown as ShortFolder() gives it; no folder part when it is empty.
    QString Text(const QString& folder, const QString& home) const;
    // The text of a desktop notification about the run of `source`: its new files and the days that
    // failed, or empty when there is neither.
    QString NotificationText(const QString& source) const;

    friend bool operator==(const RunSummary& a, const RunSummary& b)
    {
        return a.ok == b.ok && a.skipped == b.skipped && a.rejected == b.rejected && a.failed == b.failed;
    }
};

// `path` with the user's home folder written as "~" (only a whole folder name matches).
QString ShortFolder(const QString& path, const QString& home);
