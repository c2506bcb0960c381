#pragma once

#include <QStringList>
#include <QTest>

// Ranges of days as a person types them (M/D/YYYY) and every day a run over each must fetch, for
// the tests of a run in the core and in the window: the same calendar, one table.
namespace DayRanges {

// Adds the columns "first", "last" and "days" (M/D/YYYY of every day fetched) and the rows named
// in `rows`, in that order.
inline void AddRows(const QStringList& rows)
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("days");

    QStringList month;
    for (int day = 15; day <= 31; ++day) {
        month << QStringLiteral("1/%1/2008").arg(day);
    }
    for (int day = 1; day <= 14; ++day) {
        month << QStringLiteral("2/%1/2008").arg(day);
    }
    const QList<std::tuple<const char*, QString, QString, QStringList>> all{
        {"across a month end and a leap day",
         "2/27/2008",
         "3/2/2008",
         {"2/27/2008", "2/28/2008", "2/29/2008", "3/1/2008", "3/2/2008"}},
        {"common year february", "2/28/2007", "3/1/2007", {"2/28/2007", "3/1/2007"}},
        {"year end", "12/30/2007", "1/2/2008", {"12/30/2007", "12/31/2007", "1/1/2008", "1/2/2008"}},
        {"a month", "01/15/2008", "2/14/2008", month},
        {"leading zeros", "02/08/2008", "02/09/2008", {"2/8/2008", "2/9/2008"}},
        {"equal dates", "4/9/2007", "4/9/2007", {"4/9/2007"}},
        {"first after last", "4/9/2007", "4/1/2007", {"4/9/2007"}},
    };
    for (const QString& name : rows) {
        for (const auto& [row, first, last, days] : all) {
            if (name == QLatin1String(row)) {
                QTest::newRow(row) << first << last << days;
            }
        }
    }
}

} // namespace DayRanges
