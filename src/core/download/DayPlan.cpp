/*
 * Builds plans of days: Missing keeps days with no file in the folder that the schedule already
 * publishes and hands them to Chosen, which groups them into spans and counts them.
 */
#include "core/download/DayPlan.h"

#include "core/download/PageLink.h"
#include "core/download/Schedule.h"

DayPlan DayPlan::Range(const Date& first, const Date& last)
{
    // A first after last still counts one day: the 5th to the 3rd gives a count of 1.
    return DayPlan{{MissingDays::Span{first.ToQDate(), last.ToQDate()}}, first < last ? first.DaysTo(last) + 1 : 1};
}

DayPlan DayPlan::Missing(const Source& source, const Date& first, const Date& last, const QSet<QString>& filesInFolder,
                         const QDateTime& now, const QHash<QDate, QString>& savedNames)
{
    QList<QDate> days;
    for (QDate day = first.ToQDate(); day.isValid() && day <= last.ToQDate(); day = day.addDays(1)) {
        QString name = DayFileName(source, Date::FromQDate(day));
        // A source URL that names no file falls back to the name the history saved that day under.
        if (name.isEmpty()) {
            name = savedNames.value(day);
        }
        if ((name.isEmpty() || !filesInFolder.contains(name)) &&
            Schedule::UnpublishedReason(source.Options(), day, now).isEmpty()) {
            days.append(day);
        }
    }
    return Chosen(days);
}

DayPlan DayPlan::Chosen(const QList<QDate>& days)
{
    DayPlan plan;
    plan.spans = MissingDays::Spans(days);
    for (const MissingDays::Span& span : std::as_const(plan.spans)) {
        plan.dayCount += span.first.daysTo(span.last) + 1;
    }
    return plan;
}
