#pragma once

#include <QLabel>
#include <QTimer>

class Fetcher;

// The line below the main window's log while a run goes: the day of how many, its file and the
// bytes received so far (with the percentage when the length is announced), or why the run waits
// and for how long. Redrawn at most once per IntervalMilliseconds, however fast the bytes come.
class ProgressLine : public QLabel
{
    Q_OBJECT
public:
    static constexpr int IntervalMilliseconds = 100;

    explicit ProgressLine(QWidget* parent);

    // Shows what `fetcher` does with the window's one job.
    void Follow(Fetcher* fetcher);
    // Empties the line until the next day starts.
    void Reset();

private:
    void Note();
    void Show();

    qint64 _all = 0;
    qint64 _day = 0;
    QString _name;
    qint64 _bytes = 0;
    qint64 _total = 0;
    bool _dirty = false;
    QTimer _timer;
};
