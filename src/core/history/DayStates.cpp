/*
 * Maps what is known of a day (file present, history, schedule) to one calendar state, names each
 * state in words, and says which states still want a fetch.
 */
#include "core/history/DayStates.h"

#include "core/download/Schedule.h"

namespace DayStates {

DayState Of(const QDate& day, bool present, const DayHistory* history, const SourceOptions& options,
            const QDateTime& now)
{
    // History::Days drops skipped and cancelled rows, so `last` is the latest try that reached a
    // result; any kind but "ok" counts as a failure.
    const bool tried = history != nullptr && !history->last.kind.isEmpty();
    const bool lastFailed = tried && history->last.kind != QLatin1String("ok");
    if (present) {
        if (history != nullptr && history->everOk) {
            // An old good file outlives a later failed try; the failure is still worth telling.
            return {State::Fetched, lastFailed ? history->last.result : QString(), std::nullopt};
        }
        return {State::InFolder, lastFailed ? history->last.result : QString(), std::nullopt};
    }
    // The schedule is asked only for absent files, so a file present on an unpublished day still
    // shows Fetched or InFolder.
    const QString skip = Schedule::UnpublishedReason(options, day, now);
    if (!skip.isEmpty()) {
        return {State::NotPublished, skip, std::nullopt};
    }
    // A failure outranks Removed: a day fetched once, then deleted and failed again, shows Failed.
    if (lastFailed) {
        return {State::Failed, history->last.result, std::nullopt};
    }
    if (history != nullptr && history->everOk) {
        return {State::Removed, QString(), std::nullopt};
    }
    return {State::NeverTried, QString(), std::nullopt};
}

QString Name(State state)
{
    switch (state) {
    case State::Fetched:
        return QStringLiteral("fetched");
    case State::InFolder:
        return QStringLiteral("in the folder, not fetched by Tessaly");
    case State::Failed:
        return QStringLiteral("failed");
    case State::Removed:
        return QStringLiteral("fetched, since removed from the folder");
    case State::NotPublished:
        return QStringLiteral("not published");
    case State::NeverTried:
        return QStringLiteral("never tried");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

bool WantsFetch(State state)
{
    // Fetched, InFolder and NotPublished want nothing more.
    return state == State::Failed || state == State::Removed || state == State::NeverTried;
}

} // namespace DayStates
