#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class QDate;

// A calendar date with a time of day. Setting a day past the end of its month rolls the
// date over into the following months and years, the way the download run steps through days.
class Date
{
public:
    Date() = default;
    Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    int Year() const { return _year; }
    int Month() const { return _month; }
    int Day() const { return _day; }
    int Hour() const { return _hour; }
    int Minute() const { return _minute; }
    int Second() const { return _second; }

    // Day may lie past the month's end (or below 1); the date is normalised.
    void SetDay(int day);
    void SetHour(int hour) { _hour = hour; }
    void SetMinute(int minute) { _minute = minute; }
    void SetSecond(int second) { _second = second; }

    // Calendar days from this date to `other` (negative when `other` is earlier); times are ignored.
    qint64 DaysTo(const Date& other) const;
    QDate ToQDate() const;
    // The day of `day` at 00:00:00, and the day and time of `moment` as its own clock shows them.
    static Date FromQDate(const QDate& day);
    static Date FromDateTime(const QDateTime& moment);

    friend bool operator==(const Date& a, const Date& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const Date& a, const Date& b) { return a.Compare(b) != 0; }
    friend bool operator<(const Date& a, const Date& b) { return a.Compare(b) < 0; }
    friend bool operator>(const Date& a, const Date& b) { return a.Compare(b) > 0; }
    friend bool operator<=(const Date& a, const Date& b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const Date& a, const Date& b) { return a.Compare(b) >= 0; }

private:
    int Compare(const Date& other) const;
    void Assign(const QDate& date);

    int _year = 2000;
    int _month = 1;
    int _day = 1;
    int _hour = 0;
    int _minute = 0;
    int _second = 0;
};

// Parses "M/D/Y": three decimal numbers joined by "/", blanks allowed around each number, forming
// a real calendar date. Returns false (leaving `result` unchanged) for anything else.
bool ParseDate(const QString& text, Date& result);
