/*
 * Tracks how many pipelined requests may be out at once and which days they were for. Start opens
 * a run, KeptAlive grows the depth, Reached drops answered days, Stop or a limit of 1 keeps it
 * off, and Fill tops the queue up.
 */
#include "core/download/AheadRequests.h"

#include <QtGlobal>

void AheadRequests::Start(int limit)
{
    _days.clear();
    _depth = 1;
    _limit = qMax(limit, 1);
    _off = _limit <= 1;
}

void AheadRequests::Reached(const Date& day)
{
    while (!_days.isEmpty() && !(day < _days.first())) {
        _days.removeFirst();
    }
}

void AheadRequests::KeptAlive()
{
    if (!_off) {
        _depth = qMin(_depth * 2, _limit);
    }
}

void AheadRequests::Stop()
{
    _days.clear();
    _off = true;
    _depth = 1;
}

void AheadRequests::Fill(const Date& current, const NextDay& next, const std::function<bool(const QString& url)>& send)
{
    if (_off) {
        return;
    }
    Date day = _days.isEmpty() ? current : _days.last();
    // The request in flight counts as one, so depth 4 allows three days ahead.
    while (1 + _days.size() < _depth) {
        const std::optional<std::pair<Date, QString>> following = next(day);
        if (!following || !send(following->second)) {
            return;
        }
        day = following->first;
        _days.append(day);
    }
}
