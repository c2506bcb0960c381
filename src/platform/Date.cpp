/*
 * Holds a calendar date and time that rolls out-of-range months into years and out-of-range days
 * into neighbouring months, and orders two dates field by field. ParseDate reads month/day/year
 * text strictly: it turns down values outside the calendar instead of rolling them over, and
 * accepts only four-digit years.
 */
#include "platform/Date.h"

#include <QStringList>

namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The date rows ask for four-digit years; a year of one, two, three or five digits is a typing
// slip, not a date to fetch.
constexpr int MinYear = 1000;
constexpr int MaxYear = 9999;

// Only ASCII digits after trimming, at most nine of them, so toInt cannot overflow an int
// (999999999 fits). A sign fails: "-3" and "+3" are both refused.
bool ParseNumber(const QString& field, int& value)
{
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 9) {
        return false;
    }
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    bool ok = false;
    value = trimmed.toInt(&ok);
    return ok;
}

} // namespace

// The month is normalised before SetDay, because SetDay measures the day against _month and needs
// it in 1..12. Example: (2023, 14, 1) becomes February 2024, and (2023, 0, 1) becomes December
// 2022.
Date::Date(int year, int month, int day, int hour, int minute, int second)
    : _year(year), _month(month), _day(1), _hour(hour), _minute(minute), _second(second)
{
    while (_month > 12) {
        _month -= 12;
        ++_year;
    }
    while (_month < 1) {
        _month += 12;
        --_year;
    }
    SetDay(day);
}

// Gives 0 for a month outside 1..12 rather than failing.
int Date::DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Precondition: _month is already in 1..12, as the constructor ensures. Example: January 2023 with
// day 40 takes away 31, leaving February 9. Day 0 in March 2024 steps back to February and becomes
// the 29th.
void Date::SetDay(int day)
{
    while (day > DaysInMonth(_year, _month)) {
        day -= DaysInMonth(_year, _month);
        if (++_month > 12) {
            _month = 1;
            ++_year;
        }
    }
    while (day < 1) {
        if (--_month < 1) {
            _month = 12;
            --_year;
        }
        day += DaysInMonth(_year, _month);
    }
    _day = day;
}

// Compares from year down to second and answers -1, 0 or 1. It is only meaningful when both dates
// are normalised.
int Date::Compare(const Date& other) const
{
    const int mine[6] = {_year, _month, _day, _hour, _minute, _second};
    const int theirs[6] = {other._year, other._month, other._day, other._hour, other._minute, other._second};
    for (int i = 0; i < 6; ++i) {
        if (mine[i] != theirs[i]) {
            return mine[i] < theirs[i] ? -1 : 1;
        }
    }
    return 0;
}

// Example: "12/31/2024" gives 31 December 2024. "2/29/2023" fails because 2023 is no leap year,
// and "1/2/24" fails on the year range.
bool ParseDate(const QString& text, Date& result)
{
    const QStringList fields = text.split(QLatin1Char('/'));
    if (fields.size() != 3) {
        return false;
    }
    int month = 0;
    int day = 0;
    int year = 0;
    if (!ParseNumber(fields[0], month) || !ParseNumber(fields[1], day) || !ParseNumber(fields[2], year)) {
        return false;
    }
    if (year < MinYear || year > MaxYear || month < 1 || month > 12 || day < 1 ||
        day > Date::DaysInMonth(year, month)) {
        return false;
    }
    result = Date(year, month, day);
    return true;
}
