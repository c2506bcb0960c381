#include "core/download/DayPlan.h"

#include "core/download/Schedule.h"

DayPlan DayPlan::Range(const Date& first, const Date& last)
{
    return DayPlan{{MissingDays::Span{first.ToQDate(), last.ToQDate()}}, first < last ? first.DaysTo(last) + 1 : 1};
}

DayPlan DayPlan::Missing(const Source& source, const Date& first, const Date& last, const QSet<QString>& filesInFolder,
                         const QDateTime& now)
{
    QList<QDate> days = MissingDays::Missing(source.urlTemplate, first.ToQDate(), last.ToQDate(), filesInFolder);
    days.removeIf([&source, &now](const QDate& day) {
        return !Schedule::UnpublishedReason(source.Options(), day, now).isEmpty();
    });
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
