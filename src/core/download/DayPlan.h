#pragma once

#include "core/base/Date.h"
#include "core/download/MissingDays.h"
#include "core/download/Source.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The days a run of one source asks for, in spans of consecutive days, and how many they are.
struct DayPlan
{
    QList<MissingDays::Span> spans;
    qint64 dayCount = 0;

    // Every day from `first` to `last`; the first always, even when it lies after `last`.
    static DayPlan Range(const Date& first, const Date& last);
    // Only the days from `first` to `last` whose file (as the source's URL names it) is not among
    // `filesInFolder`, and that the source's schedule publishes at `now`: a file counts as there
    // whoever put it there, a day that failed before and left none is missing again. A source
    // that finds its file on the day's page and names none goes by `savedNames`, the names the
    // history saved each day's file under: a day without one is missing. Pure.
    static DayPlan Missing(const Source& source, const Date& first, const Date& last,
                           const QSet<QString>& filesInFolder, const QDateTime& now,
                           const QHash<QDate, QString>& savedNames = {});
    // Exactly `days`, in order, a day given twice once.
    static DayPlan Chosen(const QList<QDate>& days);

    friend bool operator==(const DayPlan& a, const DayPlan& b)
    {
        return a.spans == b.spans && a.dayCount == b.dayCount;
    }
};
