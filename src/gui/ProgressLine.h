#pragma once

#include <QLabel>
#include <QTimer>

class Fetcher;

// The line below the main window's log while a run goes: the day of how many, its file and the
// bytes received so far (with the percentage when the length is announced), or why the run waits
// and for how long. Redrawn at most once per IntervalMilliseconds, however fast the bytes come.
// Once the run has ended, what it came to: "31 days: 26 OK, 4 skipped, 1 failed, 0 rejected, into
// ~/Tessaly/Daily", until the next run begins; where the line is too narrow for it, the folder is
// cut at its start ("into ...ly/Daily"), and the tool tip has the whole line.
class ProgressLine : public QLabel
{
    Q_OBJECT
public:
    static constexpr int IntervalMilliseconds = 100;

    explicit ProgressLine(QWidget* parent);

    // Shows what `fetcher` does with the window's one job.
    void Follow(Fetcher* fetcher);
    // Stops showing the day's progress: the line shows the last run's summary, or nothing.
    void Reset();
    // The summary of the last run that ended; empty while one goes on.
    QString Summary() const { return _summary; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Note();
    void Show();
    // The summary as the line's width allows.
    void ShowSummary();

    qint64 _all = 0;
    qint64 _day = 0;
    QString _name;
    QString _summary;
    // The summary without its folder, and the folder as it is shown.
    QString _counts;
    QString _folder;
    qint64 _bytes = 0;
    qint64 _total = 0;
    bool _dirty = false;
    QTimer _timer;
};
