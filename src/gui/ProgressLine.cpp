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
        const QString folder = request.jobs.size() == 1 ? request.jobs.first().folder : QString();
        _summary = fetcher->Summary().Text(folder, QDir::homePath());
        _counts = fetcher->Summary().Text(QString(), QDir::homePath());
        _folder = folder.isEmpty() ? QString() : ShortFolder(folder, QDir::homePath());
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
    ShowSummary();
}

void ProgressLine::ShowSummary()
{
    setToolTip(_summary);
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width();
    if (_summary.isEmpty() || _folder.isEmpty() || metrics.horizontalAdvance(_summary) <= room) {
        setText(_summary);
        return;
    }
    // The counts stay whole; the folder keeps its end, the part that names it.
    const QString lead = _counts + QStringLiteral(", into ");
    const QString folder = metrics.elidedText(_folder, Qt::ElideLeft, qMax(0, room - metrics.horizontalAdvance(lead)));
    setText(folder.isEmpty() ? _counts : lead + folder);
}

void ProgressLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (!_summary.isEmpty() && !_timer.isActive() && !_dirty) {
        ShowSummary();
    }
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
