/*
 * A single-shot timer is armed for the whole limit, and when it fires, the time since the last
 * Note decides whether to rearm for the remainder or emit Expired.
 */
#include "core/http/InactivityWatch.h"

InactivityWatch::InactivityWatch(std::function<int()> limitMilliseconds, QObject* parent)
    : QObject(parent), _limit(std::move(limitMilliseconds))
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &InactivityWatch::Check);
}

void InactivityWatch::Start()
{
    const int limit = _limit();
    if (limit <= 0) {
        return;
    }
    Note();
    _timer.start(limit);
}

void InactivityWatch::Check()
{
    const int limit = _limit();
    if (limit <= 0) {
        return;
    }
    const qint64 idle = _lastActivity.elapsed();
    // With a limit of 30000 and 20000 idle, the timer is rearmed for 10000.
    if (idle < limit) {
        _timer.start(int(limit - idle));
        return;
    }
    Q_EMIT Expired();
}
