#include "core/download/TimeZones.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace TimeZones {

namespace {

// How far a zone's offset can lie from UTC, with room to spare: an offset found this far away
// from a moment is one the zone had on the days around it.
constexpr qint64 kAroundSeconds = 2 * 24 * 60 * 60;

// The naive wall-clock reading of `moment` in `zone`, as seconds since 1970 read as if in UTC.
qint64 WallSeconds(qint64 utcSeconds, const QTimeZone& zone)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc());
    return utcSeconds + zone.offsetFromUtc(moment);
}

} // namespace

bool IsKnown(const QString& id)
{
    // Names in the database are made of these, in parts joined by "/"; anything else is no name
    // (and never a path of its own).
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*$"));
    if (id.isEmpty() || id.size() > 64 || !form.match(id).hasMatch()) {
        return false;
    }
    if (QTimeZone::isTimeZoneIdAvailable(id.toUtf8())) {
        return true;
    }
    // The list Qt offers leaves out links and some older names that the database holds; a zone
    // Qt can build from the database is one.
    const QTimeZone zone(id.toUtf8());
    return zone.isValid() || QFileInfo(QStringLiteral("/usr/share/zoneinfo/") + id).isFile();
}

QDateTime WallClock(const QDate& day, const QTime& time, const QTimeZone& zone)
{
    const qint64 wanted = QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch();
    // The offsets the zone has around that day; a moment that reads `wanted` must use one of them.
    QList<int> offsets;
    for (const qint64 around : {-kAroundSeconds, qint64(0), kAroundSeconds}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wanted + around, QTimeZone::utc()));
        if (!offsets.contains(offset)) {
            offsets.append(offset);
        }
    }
    std::optional<qint64> first;
    for (const int offset : offsets) {
        const qint64 candidate = wanted - offset;
        if (WallSeconds(candidate, zone) == wanted && (!first || candidate < *first)) {
            first = candidate;
        }
    }
    if (!first) {
        // In a gap: the wall clock jumps over `wanted`. The first moment whose reading is past it
        // is the change itself; it lies between the readings of the largest and smallest offset.
        const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
        qint64 from = wanted - *high;
        qint64 to = wanted - *low;
        while (from < to) {
            const qint64 middle = from + (to - from) / 2;
            if (WallSeconds(middle, zone) > wanted) {
                to = middle;
            } else {
                from = middle + 1;
            }
        }
        first = from;
    }
    return QDateTime::fromSecsSinceEpoch(*first, zone);
}

} // namespace TimeZones
