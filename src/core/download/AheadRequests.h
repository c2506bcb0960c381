#pragma once

#include "core/base/Date.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The days of a run whose requests went out ahead of the day in flight (HTTP/1.1 pipelining), and
// how many requests may be out at once: one at the start, doubling with every answer on a kept
// connection up to the source's limit; one for the rest of the run once the connection let
// requests go unanswered or the server asked to be asked less often.
class AheadRequests
{
public:
    // A run begins that may have `limit` requests out at once (1: one at a time).
    void Start(int limit);
    // The run asks for `day` now: it and the days before it are no longer ahead.
    void Reached(const Date& day);
    // An answer came on a connection that stays open: more may be asked at once.
    void KeptAlive();
    // One request at a time from now on; the days ahead are forgotten.
    void Stop();

    // Sends, while the depth allows, the requests of the days after `current` and after those
    // already out that `next` gives (the next day that will be asked for after a day, with its
    // URL; nothing at the end), each through `send` (false: it cannot go now).
    using NextDay = std::function<std::optional<std::pair<Date, QString>>(const Date& after)>;
    void Fill(const Date& current, const NextDay& next, const std::function<bool(const QString& url)>& send);

    int Depth() const { return _depth; }
    const QList<Date>& Days() const { return _days; }

private:
    QList<Date> _days;
    int _depth = 1;
    int _limit = 1;
    bool _off = true;
};
