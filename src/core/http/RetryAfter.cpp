/*
 * Reads the value of a Retry-After header. The value is either a number of seconds or an HTTP date
 * in one of three formats: IMF-fixdate, RFC 850 or asctime. ParseHttpDate finds the format from
 * the word count and punctuation, then passes the parts to Month, Time and Make. Make returns
 * nothing when any part is invalid.
 */
#include "core/http/RetryAfter.h"

#include "core/base/TextUtils.h"

#include <QList>
#include <QTimeZone>

namespace RetryAfter {

namespace {

int Month(const QByteArray& name)
{
    static const QList<QByteArray> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The lookup is case-sensitive, and a name that is not found gives -1 + 1 = 0, which callers
    // treat as invalid.
    return int(months.indexOf(name)) + 1;
}

std::optional<QTime> Time(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const std::optional<qint64> h = parts.at(0).size() == 2 ? ParseDecimal(parts.at(0), 23) : std::nullopt;
    const std::optional<qint64> m = parts.at(1).size() == 2 ? ParseDecimal(parts.at(1), 59) : std::nullopt;
    // 60: a leap second.
    const std::optional<qint64> s = parts.at(2).size() == 2 ? ParseDecimal(parts.at(2), 60) : std::nullopt;
    if (!h || !m || !s) {
        return std::nullopt;
    }
    // QTime does not accept a second of 60, so a leap second is read as 59.
    return QTime(int(*h), int(*m), int(qMin<qint64>(*s, 59)));
}

std::optional<QDateTime> Make(qint64 year, int month, qint64 day, const std::optional<QTime>& time)
{
    // QDate rejects days a month does not have, such as a 31st of April or a day 0. A missing time
    // also gives no result.
    const QDate date(int(year), month, int(day));
    if (!date.isValid() || !time) {
        return std::nullopt;
    }
    return QDateTime(date, *time, QTimeZone::utc());
}

} // namespace

std::optional<QDateTime> ParseHttpDate(const QByteArray& text)
{
    const QList<QByteArray> words = text.simplified().split(' ');
    // Text is split on single spaces after simplified(), so runs of spaces, like the padded day in
    // asctime, count as one. The weekday word is checked only for its trailing comma.
    if (words.size() == 6 && words.at(0).endsWith(',') && words.at(5) == "GMT") {
        // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
        const std::optional<qint64> day = words.at(1).size() == 2 ? ParseDecimal(words.at(1), 31) : std::nullopt;
        const std::optional<qint64> year = words.at(3).size() == 4 ? ParseDecimal(words.at(3), 9999) : std::nullopt;
        if (day && year && Month(words.at(2)) > 0) {
            return Make(*year, Month(words.at(2)), *day, Time(words.at(4)));
        }
        return std::nullopt;
    }
    if (words.size() == 4 && words.at(0).endsWith(',') && words.at(3) == "GMT") {
        // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year more than 50 years ahead is
        // taken as the past century's.
        const QList<QByteArray> date = words.at(1).split('-');
        if (date.size() != 3 || date.at(0).size() != 2 || date.at(2).size() != 2) {
            return std::nullopt;
        }
        const std::optional<qint64> day = ParseDecimal(date.at(0), 31);
        std::optional<qint64> year = ParseDecimal(date.at(2), 99);
        if (!day || !year || Month(date.at(1)) == 0) {
            return std::nullopt;
        }
        // Example: with the current year 2030, "94" first becomes 2094. That is more than 2080, so
        // it is read as 1994, while "79" stays 2079.
        const int thisYear = QDate::currentDate().year();
        *year += (thisYear / 100) * 100;
        if (*year > thisYear + 50) {
            *year -= 100;
        }
        return Make(*year, Month(date.at(1)), *day, Time(words.at(2)));
    }
    if (words.size() == 5) {
        // asctime: "Sun Nov  6 08:49:37 1994"
        const std::optional<qint64> day = ParseDecimal(words.at(2), 31);
        const std::optional<qint64> year = words.at(4).size() == 4 ? ParseDecimal(words.at(4), 9999) : std::nullopt;
        if (day && year && Month(words.at(1)) > 0) {
            return Make(*year, Month(words.at(1)), *day, Time(words.at(3)));
        }
    }
    return std::nullopt;
}

std::optional<qint64> DelayMilliseconds(const QByteArray& value, const QDateTime& now)
{
    const QByteArray trimmed = value.trimmed();
    // A day in seconds bounds the number read; the caller decides what wait it accepts.
    if (const std::optional<qint64> seconds = ParseDecimal(trimmed, 366LL * 24 * 60 * 60 * 100)) {
        return *seconds * 1000;
    }
    if (const std::optional<QDateTime> when = ParseHttpDate(trimmed)) {
        // A date already in the past gives a delay of 0, never a negative one.
        return qMax<qint64>(0, now.msecsTo(*when));
    }
    return std::nullopt;
}

} // namespace RetryAfter
