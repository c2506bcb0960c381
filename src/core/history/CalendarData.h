#pragma once

#include "core/download/Source.h"
#include "core/download/SourceOptions.h"
#include "core/history/DayStates.h"
#include "core/history/History.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

// What the calendar shows of one source in one folder: each day's state, from the files in the
// folder, the history and the source's schedule. The folder is listed once (and again on
// Reload); the history is read for the days asked for, through an index, so a long history
// costs no more than a short one.
class CalendarData
{
public:
    CalendarData(const Source& source, const QString& folder, const QString& historyPath = History::DefaultPath());

    const Source& GetSource() const { return _source; }
    QString Folder() const { return _folder; }
    // Lists the folder again and reads the history afresh from now on.
    void Reload();

    // One state for each day from `first` to `last`.
    QList<DayStates::DayState> States(const QDate& first, const QDate& last, const QDateTime& now) const;
    // The days from `first` to `last` that still want their file.
    QList<QDate> WantingFetch(const QDate& first, const QDate& last, const QDateTime& now) const;

    // The day the calendar opens on: the first of the month it was left on for this source, else
    // the latest day a run decided in this folder, else `today`.
    QDate OpeningDay(const QDate& today) const;
    // Keeps `month` as the one the calendar was left on for this source. False when the history
    // cannot be written.
    bool RememberMonth(const QDate& month) const;
    // Changes whenever a run writes to the history (its file or its write-ahead log); cheap to
    // ask, from the files' sizes and times alone.
    QString HistoryStamp() const;
    // A day's file as the calendar opens it: where it is in the folder (empty when it is not
    // there) and what the history says it holds.
    struct DayFile
    {
        QString path;
        std::optional<PuzzleDetails> puzzle;
    };
    DayFile FileOf(const QDate& day) const;

private:
    Source _source;
    SourceOptions _options;
    QString _folder;
    QString _historyPath;
    QSet<QString> _files;
    mutable History _history;
    mutable bool _historyTried = false;

    // What the history says of each day from `first` to `last` (nothing without a folder).
    QHash<QDate, DayHistory> Known(const QDate& first, const QDate& last) const;
    // The name of the day's file: as the source names it, else as the history saved it.
    QString NameOf(const QDate& day, const DayHistory* history) const;
};
