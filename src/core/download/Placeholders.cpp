/*
 * Turns a URL template and a date into one day's URL by plain text replacement, and takes the
 * saved name from the URL. The month name comes from GetMStr, and the two-digit forms come from
 * TwoDigits.
 */
#include "core/download/Placeholders.h"

namespace {

QString TwoDigits(int value)
{
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

} // namespace

QString GetMStr(int month)
{
    static const char* const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (month < 1 || month > 12) {
        return QString();
    }
    return QString::fromLatin1(names[month - 1]);
}

QString ExpandPlaceholders(const QString& tmpl, const Date& date)
{
    const int year = date.Year();
    const int month = date.Month();
    const int day = date.Day();
    // The year relative to its century: 2007 gives 7, which <YY> writes as "07" and <Y> as "7";
    // 1998 gives 98.
    const int shortYear = year >= 2000 ? year - 2000 : year - 1900;

    // The order matters only in that it is fixed: no placeholder is part of another, and
    // QString::replace never rescans the text it has just inserted.
    QString url = tmpl;
    url.replace(QLatin1String("<D>"), QString::number(day));
    url.replace(QLatin1String("<DD>"), TwoDigits(day));
    url.replace(QLatin1String("<M>"), QString::number(month));
    url.replace(QLatin1String("<MM>"), TwoDigits(month));
    url.replace(QLatin1String("<MMM>"), GetMStr(month));
    url.replace(QLatin1String("<YYYY>"), QString::number(year));
    url.replace(QLatin1String("<YY>"), TwoDigits(shortYear));
    url.replace(QLatin1String("<Y>"), QString::number(shortYear));
    return url;
}

QString FileNameFromURL(const QString& url)
{
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}
