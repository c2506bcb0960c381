#include "gui/ProgressLine.h"

#include "core/download/RunPacing.h"
#include "core/download/RunProgress.h"
#include "core/fetch/Fetcher.h"

#include <QDir>

ProgressLine::ProgressLine(QWidget* parent) : QLabel(parent)
{
    _timer.setInterval(IntervalMilliseconds);
    connect(&_timer, &QTimer::timeout, this, &ProgressLine::Show);
}

void ProgressLine::Follow(Fetcher* fetcher)
{
    connect(fetcher, &Fetcher::Started, this, [this] {
        _summary.clear();
        Reset();
    });
    connect(fetcher, &Fetcher::Finished, this, [this, fetcher] {
        const FetchRequest& request = fetcher->Request();
        _summary = fetcher->Summary().Text(request.jobs.size() == 1 ? request.jobs.first().folder : QString(),
                                           QDir::homePath());
        Reset();
    });
    connect(fetcher, &Fetcher::DayStarted, this,
            [this](const QString&, qint64 number, qint64 count, const QString& name) {
                _day = number;
                _all = count;
                _name = name;
                _bytes = 0;
                _total = 0;
                Note();
            });
    connect(fetcher, &Fetcher::Received, this, [this](const QString&, qint64 bytes, qint64 total) {
        _bytes = bytes;
        _total = total;
        Note();
    });
    // A wait is said at once and stays until the next request shows its progress.
    connect(fetcher, &Fetcher::Waiting, this, [this](const QString&, const QString& why, qint64 milliseconds) {
        _dirty = false;
        setText(QStringLiteral("Waiting %1: %2").arg(Pacing::WaitText(milliseconds), why));
    });
}

void ProgressLine::Reset()
{
    _timer.stop();
    _dirty = false;
    setText(_summary);
}

void ProgressLine::Note()
{
    // Shown at once, then at most once per interval: a run of a thousand small files a second
    // must not spend its time repainting the line.
    _dirty = true;
    if (!_timer.isActive()) {
        Show();
        _timer.start();
    }
}

void ProgressLine::Show()
{
    if (!_dirty) {
        _timer.stop();
        return;
    }
    _dirty = false;
    setText(RunProgressText(_day, _all, _name, _bytes, _total));
}
