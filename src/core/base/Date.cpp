/*
 * Dates are kept as plain year, month, day and time fields, but every change of day passes through
 * QDate, so a day past its month's end rolls into later months and years. Comparison goes field by
 * field from year down to second, and parsing accepts only "M/D/Y" with a year of at least 1000
 * that forms a real calendar date.
 */
#include "core/base/Date.h"

#include "core/base/TextUtils.h"

#include <QDate>
#include <QStringList>

namespace {

// The date rows ask for four-digit years; a year of one, two, three or five digits is a typing
// slip, not a date to fetch.
constexpr int MinYear = 1000;
constexpr int MaxYear = 9999;

// Our dates never reach year 0 or below, where QDate's calendar has no year 0.
QDate FirstOfMonth(int year, int month)
{
    // Adding months to January 1st lets a month past 12 or below 1 roll the year: (2023, 14) gives
    // 2024-02-01.
    return QDate(year, 1, 1).addMonths(month - 1);
}

} // namespace

Date::Date(int year, int month, int day, int hour, int minute, int second)
    : _hour(hour), _minute(minute), _second(second)
{
    // The day is added to the month's first day, so Date(2024, 1, 32) becomes 2024-01-01 plus 31
    // days, which is 2024-02-01.
    Assign(FirstOfMonth(year, month).addDays(day - 1));
}

void Date::Assign(const QDate& date)
{
    _year = date.year();
    _month = date.month();
    _day = date.day();
}

QDate Date::ToQDate() const
{
    return QDate(_year, _month, _day);
}

Date Date::FromQDate(const QDate& day)
{
    return Date(day.year(), day.month(), day.day());
}

Date Date::FromDateTime(const QDateTime& moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return Date(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

void Date::SetDay(int day)
{
    Assign(FirstOfMonth(_year, _month).addDays(day - 1));
}

qint64 Date::DaysTo(const Date& other) const
{
    return ToQDate().daysTo(other.ToQDate());
}

int Date::Compare(const Date& other) const
{
    // Fields in order of weight, so the first one that differs decides; the time of day counts
    // here, unlike in DaysTo.
    const int mine[6] = {_year, _month, _day, _hour, _minute, _second};
    const int theirs[6] = {other._year, other._month, other._day, other._hour, other._minute, other._second};
    for (int i = 0; i < 6; ++i) {
        if (mine[i] != theirs[i]) {
            return mine[i] < theirs[i] ? -1 : 1;
        }
    }
    return 0;
}

bool ParseDate(const QString& text, Date& result)
{
    const QStringList fields = text.split(QLatin1Char('/'));
    if (fields.size() != 3) {
        return false;
    }
    const auto number = [](const QString& field) {
        // A field ParseDecimal refuses becomes -1, which fails the year check or QDate::isValid
        // below.
        return ParseDecimal(field.trimmed().toUtf8(), MaxYear).value_or(-1);
    };
    const int month = int(number(fields[0]));
    const int day = int(number(fields[1]));
    const int year = int(number(fields[2]));
    // Nothing rolls over here, unlike the constructor: "2/30/2024" fails isValid, and "1/1/999"
    // fails the MinYear check.
    if (year < MinYear || !QDate::isValid(year, month, day)) {
        return false;
    }
    result = Date(year, month, day);
    return true;
}
