#include "core/history/SourceFetch.h"

#include "core/base/Clock.h"
#include "core/download/SourceOptions.h"
#include "core/history/DayStates.h"

#include <QDir>

namespace {

Date DayOf(const QDate& day)
{
    return Date(day.year(), day.month(), day.day());
}

} // namespace

SourceFetch::SourceFetch(DownloadRun* run, QObject* parent) : QObject(parent), _run(run)
{
    connect(_run, &DownloadRun::Finished, this, &SourceFetch::RunFinished);
    connect(_run, &DownloadRun::DayStarted, this, [this](qint64 number, qint64, const QString& fileName) {
        if (_running) {
            Q_EMIT DayStarted(_daysBefore + number, _dayCount, fileName);
        }
    });
}

void SourceFetch::Start(const Source& source, const Date& first, const Date& last, const QString& folder,
                        bool onlyMissing)
{
    if (!onlyMissing) {
        Begin(source, folder, {MissingDays::Span{first.ToQDate(), last.ToQDate()}},
              first < last ? first.DaysTo(last) + 1 : 1);
        return;
    }
    // A file in the folder counts as there whoever put it there; a day that failed before and left
    // none is missing again. As in the calendar, a day the source's schedule has no file for (yet)
    // is not missing.
    QList<QDate> days =
        MissingDays::Missing(source.urlTemplate, first.ToQDate(), last.ToQDate(), MissingDays::FilesIn(folder));
    const SourceOptions options = ParseSourceOptions(source.OptionsField()).options;
    const QDateTime now = Clock::CurrentDateTime();
    days.removeIf([&options, &now](const QDate& day) {
        return DayStates::Of(day, false, nullptr, options, now).state == DayStates::State::NotPublished;
    });
    StartDays(source, days, folder);
}

void SourceFetch::StartDays(const Source& source, const QList<QDate>& days, const QString& folder)
{
    Begin(source, folder, MissingDays::Spans(days), days.size());
}

void SourceFetch::Begin(const Source& source, const QString& folder, const QList<MissingDays::Span>& spans,
                        qint64 dayCount)
{
    Cancel();
    _source = source;
    _folder = folder;
    _running = true;
    _daysBefore = 0;
    _daysNotOk = 0;
    QDir().mkpath(folder);
    _dayCount = dayCount;
    _spans = spans;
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
    _run->Start(_source, DayOf(span.first), DayOf(span.last), FolderItem(_folder));
}

void SourceFetch::RunFinished(DownloadRun::Outcome outcome, int errorCode)
{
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
    Finish(outcome, errorCode);
}

void SourceFetch::Finish(DownloadRun::Outcome outcome, int errorCode)
{
    _running = false;
    _between = false;
    _spans.clear();
    Q_EMIT Finished(outcome, errorCode);
}
