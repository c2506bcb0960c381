#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Tells when a transfer has gone quiet: Expired once nothing was noted for the whole limit.
class InactivityWatch : public QObject
{
    Q_OBJECT
public:
    // `limitMilliseconds` gives the limit; it is asked when the watch starts and whenever the
    // limit would run out, so a change applies at once. 0 or less never runs out.
    explicit InactivityWatch(std::function<int()> limitMilliseconds, QObject* parent = nullptr);

    // Starts watching, counting from now.
    void Start();
    void Stop() { _timer.stop(); }
    // Something happened: the quiet counts from now.
    void Note() { _lastActivity.restart(); }

Q_SIGNALS:
    void Expired();

private:
    void Check();

    std::function<int()> _limit;
    // Fires at the earliest moment the limit can run out; the last activity decides. Restarting
    // a timer for every piece of data would cost more than the transfer.
    QTimer _timer;
    QElapsedTimer _lastActivity;
};
