#pragma once

#include "core/download/SourceOptions.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

// When a source publishes its days, from its options: the weekdays, the first and last day, and
// the hour a day's file comes out in the publisher's time zone. Pure: "now" is given.
namespace Schedule {

// The time zone the source's release times are reckoned in: its own, else the computer's.
QTimeZone Zone(const SourceOptions& options);

// The moment `day`'s file comes out: the release time (00:00 unless the source names one) on the
// wall clock of its zone, counted from the start of `day` (a negative one falls on the day before).
// A time the clock skips that day counts from the change; one it shows twice, at the first.
QDateTime ReleaseOf(const SourceOptions& options, const QDate& day);

// Why `day` is not asked for at `now`, as the log says it after "Skipped ("; empty when it is asked
// for: "outside the source's dates", "not published on Sundays" (the weekday's name, plural), or,
// for a source that names a time zone or a release time, "not yet published".
QString SkipReason(const SourceOptions& options, const QDate& day, const QDateTime& now);

// The source's "today": the latest day whose file has come out at `now`. For a source that names
// neither a time zone nor a release time, the computer's date.
QDate LatestReleasedDay(const SourceOptions& options, const QDateTime& now);

// Why the source has no file for `day` at `now` (its schedule leaves the day out, or the day lies
// after the source's today); empty when the day is published. What the calendar and a run of only
// the missing days both go by.
QString UnpublishedReason(const SourceOptions& options, const QDate& day, const QDateTime& now);

} // namespace Schedule
