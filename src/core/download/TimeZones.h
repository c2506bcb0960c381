#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

// Time zones as sources name them, and wall-clock times in them.
namespace TimeZones {

// `id` names a zone of the system's time-zone database: a canonical name, a link to one
// ("US/Eastern", "Asia/Calcutta"), an "Etc/" name or a legacy one ("EST5EDT", "GMT").
bool IsKnown(const QString& id);

// The moment the wall clock of `zone` shows `time` on `day`. A time the clock skips (it moves
// forward past it) is taken at the first moment after the gap, the change itself; a time the
// clock shows twice (it moves back) at the first of the two.
QDateTime WallClock(const QDate& day, const QTime& time, const QTimeZone& zone);

} // namespace TimeZones
