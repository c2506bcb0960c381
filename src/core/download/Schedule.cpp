#include "core/download/Schedule.h"

#include "core/download/TimeZones.h"

#include <QLocale>

namespace Schedule {

namespace {
constexpr int kMinutesPerDay = 24 * 60;
}

QTimeZone Zone(const SourceOptions& options)
{
    if (!options.timeZone.isEmpty()) {
        const QTimeZone zone(options.timeZone.toUtf8());
        if (zone.isValid()) {
            return zone;
        }
    }
    return QTimeZone::systemTimeZone();
}

QDateTime ReleaseOf(const SourceOptions& options, const QDate& day)
{
    const int minutes = options.releaseMinutes.value_or(0);
    // Whole days before or after, then the time of day on that day's wall clock: "06:00" stays
    // 06:00 across a change to or from daylight-saving time.
    const int dayOffset = minutes >= 0 ? minutes / kMinutesPerDay : -((-minutes + kMinutesPerDay - 1) / kMinutesPerDay);
    const int timeOfDay = minutes - dayOffset * kMinutesPerDay;
    return TimeZones::WallClock(day.addDays(dayOffset), QTime(timeOfDay / 60, timeOfDay % 60), Zone(options));
}

QString SkipReason(const SourceOptions& options, const QDate& day, const QDateTime& now)
{
    if ((options.from && day < *options.from) || (options.until && day > *options.until)) {
        return QStringLiteral("outside the source's dates");
    }
    if (!options.PublishesOn(day.dayOfWeek())) {
        return QStringLiteral("not published on %1s").arg(QLocale(QLocale::English).dayName(day.dayOfWeek()));
    }
    if (options.HasReleaseSchedule() && now < ReleaseOf(options, day)) {
        return QStringLiteral("not yet published");
    }
    return QString();
}

QDate LatestReleasedDay(const SourceOptions& options, const QDateTime& now)
{
    if (!options.HasReleaseSchedule()) {
        return now.toLocalTime().date();
    }
    // A release lies at most two days from its date, so the answer is near the zone's own date.
    QDate day = now.toTimeZone(Zone(options)).date().addDays(3);
    while (ReleaseOf(options, day) > now) {
        day = day.addDays(-1);
    }
    return day;
}

QString UnpublishedReason(const SourceOptions& options, const QDate& day, const QDateTime& now)
{
    const QString skip = SkipReason(options, day, now);
    if (skip.isEmpty() && day > LatestReleasedDay(options, now)) {
        return QStringLiteral("not yet published");
    }
    return skip;
}

} // namespace Schedule
