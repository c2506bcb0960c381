/*
 * Turns a request's jobs into day plans and lists their sources. A job's chosen days take
 * precedence over its range. With only-missing set, the range shrinks to the days whose file the
 * folder lacks.
 */
#include "core/fetch/FetchRequest.h"

DayPlan FetchJob::Plan(bool onlyMissing, const QSet<QString>& filesInFolder, const QDateTime& now,
                       const QHash<QDate, QString>& savedNames) const
{
    if (!days.isEmpty()) {
        return DayPlan::Chosen(days);
    }
    if (onlyMissing) {
        return DayPlan::Missing(source, first, last, filesInFolder, now, savedNames);
    }
    return DayPlan::Range(first, last);
}

QList<Source> FetchRequest::Sources() const
{
    QList<Source> sources;
    sources.reserve(jobs.size());
    for (const FetchJob& job : jobs) {
        sources.append(job.source);
    }
    return sources;
}
