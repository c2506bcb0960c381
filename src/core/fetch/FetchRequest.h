#pragma once

#include "core/base/Date.h"
#include "core/download/DayPlan.h"
#include "core/download/DownloadRun.h"
#include "core/download/Source.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// What to fetch, as one value: the window, the calendar and the command-line runner each build one
// and hand it to a Fetcher, which does the rest.

// One source's days into one folder: a range from `first` to `last`, or exactly `days` when any
// are given.
struct FetchJob
{
    // Carries its options, read once.
    Source source;
    // Absolute; made when missing.
    QString folder;
    Date first;
    Date last;
    QList<QDate> days;

    // The days the job asks for at `now`, given the files already in its folder: with `onlyMissing`
    // the days of the range whose file is missing and that the schedule publishes (`savedNames`:
    // see DayPlan::Missing). Pure.
    DayPlan Plan(bool onlyMissing, const QSet<QString>& filesInFolder, const QDateTime& now,
                 const QHash<QDate, QString>& savedNames = {}) const;
};

// How every run of the request goes, over what the sources' options say.
struct FetchSettings
{
    // The proxy of a day's URL, asked afresh for each day (a change applies from the next day);
    // none: direct.
    DownloadRun::ProxySource proxy;
    DownloadRun::Overrides overrides;
    // A day whose file is already in the folder is logged "Skipped (exists)" and not requested.
    bool skipExisting = false;
    // How long a day's transfer may go without a byte (see DownloadRun::SetTimeout).
    int timeoutMs = 60000;
};

struct FetchRequest
{
    QList<FetchJob> jobs;
    // Only the days whose file is not in the folder (see FetchJob::Plan); not for chosen days.
    bool onlyMissing = false;
    FetchSettings settings;
    // The history the days go into, and whose folders are remembered; empty: none is kept.
    QString historyPath;
    // The day reports carry their saved file's SHA-256 even without a history.
    bool hashFiles = false;

    // The jobs' sources in order.
    QList<Source> Sources() const;
};
