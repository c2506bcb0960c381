#pragma once

#include "core/base/Date.h"
#include "core/download/DayPlan.h"
#include "core/download/DownloadRun.h"
#include "core/download/Source.h"

#include <QList>
#include <QObject>
#include <QString>

// One source fetched into one folder through a DownloadRun: the days of a plan (DayPlan), a span of
// consecutive days at a time. The folder is made when missing (one that cannot be made shows up as
// the first day's file error).
//
// Log texts, DayDone and Received come from the run itself; DayStarted numbers the days across
// spans. Finished is raised exactly once per Start, possibly inside Start (nothing is missing, or
// the first span ended at once): after the last span, or after the first that did not end with
// AllDaysDone, with that span's outcome.
class SourceFetch : public QObject
{
    Q_OBJECT
public:
    // `run` belongs to the caller and outlives this object.
    explicit SourceFetch(DownloadRun* run, QObject* parent = nullptr);

    void Start(const Source& source, const DayPlan& plan, const QString& folder);
    // Cancels the run's day in flight; Finished follows with Cancelled.
    void Cancel();

    bool IsRunning() const { return _running; }
    // Days of this fetch, all spans together, that ended in anything but "OK" or a skip.
    int DaysNotOk() const { return _daysNotOk; }

Q_SIGNALS:
    void DayStarted(qint64 number, qint64 count, const QString& fileName);
    void Finished(DownloadRun::Outcome outcome, int errorCode);

private:
    void NextSpan();
    void RunFinished(DownloadRun::Outcome outcome, int errorCode);
    void Finish(DownloadRun::Outcome outcome, int errorCode);

    DownloadRun* _run;
    Source _source;
    QString _folder;
    QList<MissingDays::Span> _spans;
    bool _running = false;
    // A span ended and the next one is about to start.
    bool _between = false;
    qint64 _daysBefore = 0;
    qint64 _dayCount = 0;
    int _daysNotOk = 0;
};
