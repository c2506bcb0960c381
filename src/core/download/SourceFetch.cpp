/*
 * Runs a plan's missing days through one shared DownloadRun, one span of consecutive days at a
 * time. Start resets the counters and hands the spans to NextSpan. NextSpan takes the first span
 * and starts the run on it. When a span ends with AllDaysDone and spans remain, RunFinished queues
 * NextSpan; any other ending, or no spans left, goes through Finish, which emits Finished. Days
 * that were not OK add up across spans.
 */
#include "core/download/SourceFetch.h"

#include <QDir>

SourceFetch::SourceFetch(DownloadRun* run, QObject* parent) : QObject(parent), _run(run)
{
    connect(_run, &DownloadRun::Finished, this, &SourceFetch::RunFinished);
    // The run numbers days within its own span; adding the days of earlier spans makes the count
    // continuous, e.g. after a 3-day span the next span's day 1 is reported as day 4 of _dayCount.
    connect(_run, &DownloadRun::DayStarted, this, [this](qint64 number, qint64, const QString& fileName) {
        if (_running) {
            Q_EMIT DayStarted(_daysBefore + number, _dayCount, fileName);
        }
    });
}

void SourceFetch::Start(const Source& source, const DayPlan& plan, const QString& folder)
{
    // Ends a fetch still in progress before its fields are overwritten.
    Cancel();
    _source = source;
    _folder = folder;
    _running = true;
    _daysBefore = 0;
    _daysNotOk = 0;
    QDir().mkpath(folder);
    _dayCount = plan.dayCount;
    _spans = plan.spans;
    NextSpan();
}

void SourceFetch::Cancel()
{
    if (!_running) {
        return;
    }
    if (_run->IsRunning()) {
        // Ends the day in flight, and lands in RunFinished.
        _run->Cancel();
    } else {
        // No day is in flight, so the fetch is between spans: Finish clears _between, and the
        // queued NextSpan then does nothing.
        Finish(DownloadRun::Outcome::Cancelled, 0);
    }
}

void SourceFetch::NextSpan()
{
    _between = false;
    if (_spans.isEmpty()) {
        Finish(DownloadRun::Outcome::AllDaysDone, 0);
        return;
    }
    const MissingDays::Span span = _spans.takeFirst();
    _run->Start(_source, Date::FromQDate(span.first), Date::FromQDate(span.last), FolderItem(_folder));
}

void SourceFetch::RunFinished(DownloadRun::Outcome outcome, int errorCode)
{
    // A run ending after this fetch has finished, or before it started, is ignored.
    if (!_running) {
        return;
    }
    _daysNotOk += _run->DaysNotOk();
    if (outcome == DownloadRun::Outcome::AllDaysDone && !_spans.isEmpty()) {
        _daysBefore += _run->DayCount();
        // From the event loop, not from inside the run's own signal: a long list of spans that end
        // at once must not stack up calls.
        _between = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_between) {
                    NextSpan();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // Any outcome other than AllDaysDone ends the fetch with that span's outcome and error code,
    // and so does the last span's AllDaysDone.
    Finish(outcome, errorCode);
}

void SourceFetch::Finish(DownloadRun::Outcome outcome, int errorCode)
{
    _running = false;
    _between = false;
    _spans.clear();
    Q_EMIT Finished(outcome, errorCode);
}
