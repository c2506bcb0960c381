#include "core/download/SourceOptions.h"

#include "core/base/TextUtils.h"
#include "core/download/OptionValues.h"
#include "core/download/TimeZones.h"

#include <QTimeZone>

#include <limits>

namespace {

const QStringList& WeekdayNames()
{
    static const QStringList names{QStringLiteral("monday"),   QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                   QStringLiteral("thursday"), QStringLiteral("friday"),  QStringLiteral("saturday"),
                                   QStringLiteral("sunday")};
    return names;
}

// 1 (Monday) .. 7 (Sunday) for a weekday's name or its first three letters; 0 for anything else.
int WeekdayNumber(const QString& text)
{
    const QString word = text.trimmed().toLower();
    for (int i = 0; i < WeekdayNames().size(); ++i) {
        const QString& name = WeekdayNames().at(i);
        if (word == name || word == name.left(3)) {
            return i + 1;
        }
    }
    return 0;
}

constexpr qint64 kMaxWaitMilliseconds = 24LL * 60 * 60 * 1000;
constexpr qint64 kMaxCount = 1000000;
constexpr int kMaxReleaseMinutes = 48 * 60;

// Seconds with up to three decimals ("2", "0.5", "1.25"), as milliseconds.
std::optional<qint64> ReadSeconds(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() || fraction.size() > 3 || (dot >= 0 && fraction.isEmpty())) {
        return std::nullopt;
    }
    const std::optional<qint64> seconds = ParseDecimal(whole.toLatin1(), kMaxWaitMilliseconds / 1000);
    if (!seconds || whole.contains(QLatin1Char(' '))) {
        return std::nullopt;
    }
    qint64 milliseconds = *seconds * 1000;
    if (!fraction.isEmpty()) {
        const std::optional<qint64> part = ParseDecimal(fraction.leftJustified(3, QLatin1Char('0')).toLatin1(), 999);
        if (!part || fraction.contains(QLatin1Char(' '))) {
            return std::nullopt;
        }
        milliseconds += *part;
    }
    if (milliseconds > kMaxWaitMilliseconds) {
        return std::nullopt;
    }
    return milliseconds;
}

QString FormatSeconds(qint64 milliseconds)
{
    QString text = QString::number(milliseconds / 1000);
    if (milliseconds % 1000 != 0) {
        QString fraction = QStringLiteral("%1").arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
        text += QLatin1Char('.') + fraction;
    }
    return text;
}

std::optional<qint64> ParseCount(const QString& text, qint64 limit)
{
    return ParseDecimal(text.toLatin1(), limit);
}

std::optional<QDate> ParseDay(const QString& text)
{
    return OptionValues::IsoDay(text);
}

QString DayText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Reads one known key's value into `options`; an empty error when it could be read.
QString ReadValue(const QString& key, const QString& value, SourceOptions& options)
{
    const QString lower = value.toLower();
    if (key == QLatin1String("http")) {
        if (value == QLatin1String("1.1")) {
            options.http = SourceOptions::HttpVersion::Http11;
        } else if (value == QLatin1String("1.0")) {
            options.http = SourceOptions::HttpVersion::Http10;
        } else {
            return QStringLiteral("use 1.1 or 1.0");
        }
    } else if (key == QLatin1String("wait")) {
        const std::optional<qint64> milliseconds = ReadSeconds(value);
        if (!milliseconds) {
            return QStringLiteral("use a number of seconds from 0 to 86400, such as 2 or 0.5");
        }
        options.waitMilliseconds = *milliseconds;
    } else if (key == QLatin1String("retries") || key == QLatin1String("stop")) {
        const std::optional<qint64> count = ParseCount(value, kMaxCount);
        if (!count) {
            return QStringLiteral("use a whole number from 0 to %1").arg(kMaxCount);
        }
        (key == QLatin1String("retries") ? options.retries : options.stopAfter) = int(*count);
    } else if (key == QLatin1String("agent")) {
        options.agent = value;
    } else if (key == QLatin1String("redirects")) {
        if (lower == QLatin1String("follow")) {
            options.followRedirects = true;
        } else if (lower == QLatin1String("none")) {
            options.followRedirects = false;
        } else {
            return QStringLiteral("use follow or none");
        }
    } else if (key == QLatin1String("cookies")) {
        if (!OptionValues::IsFileName(value)) {
            return QStringLiteral("name a cookies.txt file");
        }
        options.cookiesFile = value;
    } else if (key == QLatin1String("days")) {
        const std::optional<quint8> days = ParseWeekdays(value);
        if (!days) {
            return QStringLiteral("use weekdays such as mon-sat, sun or mon,wed,fri");
        }
        options.weekdays = *days;
    } else if (key == QLatin1String("tz")) {
        if (!TimeZones::IsKnown(value)) {
            return QStringLiteral("use a time zone name such as America/New_York");
        }
        options.timeZone = value;
    } else if (key == QLatin1String("at")) {
        const std::optional<int> minutes = ParseReleaseTime(value);
        if (!minutes) {
            return QStringLiteral("use a time such as 06:00, or -02:00 for 22:00 the evening before");
        }
        options.releaseMinutes = *minutes;
    } else if (key == QLatin1String("from") || key == QLatin1String("until")) {
        const std::optional<QDate> day = ParseDay(value);
        if (!day) {
            return QStringLiteral("use a date such as 2024-01-31");
        }
        (key == QLatin1String("from") ? options.from : options.until) = *day;
    } else if (key == QLatin1String("kind")) {
        if (!SourceKinds().contains(lower)) {
            return QStringLiteral("use one of %1").arg(SourceKinds().join(QStringLiteral(", ")));
        }
        options.kind = lower;
    } else if (key == QLatin1String("min")) {
        const std::optional<qint64> bytes = ParseCount(value, std::numeric_limits<qint64>::max());
        if (!bytes) {
            return QStringLiteral("use a number of bytes");
        }
        options.minBytes = *bytes;
    } else if (key == QLatin1String("repeat")) {
        if (lower == QLatin1String("ok")) {
            options.repeatAllowed = true;
        } else if (lower == QLatin1String("no")) {
            options.repeatAllowed = false;
        } else {
            return QStringLiteral("use ok or no");
        }
    }
    return QString();
}

} // namespace

bool operator==(const SourceOptions& a, const SourceOptions& b)
{
    return a.http == b.http && a.waitMilliseconds == b.waitMilliseconds && a.retries == b.retries &&
           a.stopAfter == b.stopAfter && a.agent == b.agent && a.followRedirects == b.followRedirects &&
           a.cookiesFile == b.cookiesFile && a.weekdays == b.weekdays && a.timeZone == b.timeZone &&
           a.releaseMinutes == b.releaseMinutes && a.from == b.from && a.until == b.until && a.kind == b.kind &&
           a.minBytes == b.minBytes && a.repeatAllowed == b.repeatAllowed && a.unknown == b.unknown;
}

QStringList SourceOptionKeys()
{
    return {QStringLiteral("http"),  QStringLiteral("wait"),      QStringLiteral("retries"), QStringLiteral("stop"),
            QStringLiteral("agent"), QStringLiteral("redirects"), QStringLiteral("cookies"), QStringLiteral("days"),
            QStringLiteral("tz"),    QStringLiteral("at"),        QStringLiteral("from"),    QStringLiteral("until"),
            QStringLiteral("kind"),  QStringLiteral("min"),       QStringLiteral("repeat")};
}

QStringList SourceKinds()
{
    return {QStringLiteral("puz"), QStringLiteral("pdf"), QStringLiteral("png"),  QStringLiteral("jpeg"),
            QStringLiteral("gif"), QStringLiteral("xml"), QStringLiteral("json"), QStringLiteral("any")};
}

SourceOptionsParse ParseSourceOptions(const QString& field)
{
    SourceOptionsParse parse;
    const QStringList known = SourceOptionKeys();
    for (const QString& piece : field.split(QLatin1Char(';'))) {
        const QString pair = piece.trimmed();
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = (equals < 0 ? pair : pair.left(equals)).trimmed().toLower();
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        if (!known.contains(key)) {
            parse.options.unknown.append(pair);
            continue;
        }
        const QString error = equals < 0 ? QStringLiteral("it has no value (write %1=...)").arg(key)
                                         : ReadValue(key, value, parse.options);
        if (!error.isEmpty() && parse.Ok()) {
            parse.badKey = key;
            parse.error = QStringLiteral("\"%1\" cannot be read: %2").arg(pair, error);
        }
    }
    if (parse.Ok() && parse.options.from && parse.options.until && *parse.options.from > *parse.options.until) {
        parse.badKey = QStringLiteral("until");
        parse.error = QStringLiteral("\"until=%1\" comes before \"from=%2\"")
                          .arg(DayText(*parse.options.until), DayText(*parse.options.from));
    }
    return parse;
}

QString FormatSourceOptions(const SourceOptions& options)
{
    const SourceOptions defaults;
    QStringList pairs;
    auto add = [&pairs](const char* key, const QString& value) {
        pairs.append(QLatin1String(key) + QLatin1Char('=') + value);
    };
    if (options.http != defaults.http) {
        add("http", options.http == SourceOptions::HttpVersion::Http10 ? QStringLiteral("1.0") : QStringLiteral("1.1"));
    }
    if (options.waitMilliseconds != defaults.waitMilliseconds) {
        add("wait", FormatSeconds(options.waitMilliseconds));
    }
    if (options.retries != defaults.retries) {
        add("retries", QString::number(options.retries));
    }
    if (options.stopAfter != defaults.stopAfter) {
        add("stop", QString::number(options.stopAfter));
    }
    if (!options.agent.isEmpty()) {
        add("agent", options.agent);
    }
    if (options.followRedirects) {
        add("redirects", QStringLiteral("follow"));
    }
    if (!options.cookiesFile.isEmpty()) {
        add("cookies", options.cookiesFile);
    }
    if (options.weekdays != SourceOptions::AllWeekdays && options.weekdays != 0) {
        add("days", FormatWeekdays(options.weekdays));
    }
    if (!options.timeZone.isEmpty()) {
        add("tz", options.timeZone);
    }
    if (options.releaseMinutes) {
        add("at", FormatReleaseTime(*options.releaseMinutes));
    }
    if (options.from) {
        add("from", DayText(*options.from));
    }
    if (options.until) {
        add("until", DayText(*options.until));
    }
    if (!options.kind.isEmpty()) {
        add("kind", options.kind);
    }
    if (options.minBytes != 0) {
        add("min", QString::number(options.minBytes));
    }
    if (options.repeatAllowed) {
        add("repeat", QStringLiteral("ok"));
    }
    pairs += options.unknown;
    return pairs.join(QStringLiteral("; "));
}

std::optional<qint64> ParseWait(const QString& text)
{
    return ReadSeconds(text);
}

std::optional<quint8> ParseWeekdays(const QString& text)
{
    quint8 days = 0;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        if (ends.size() == 1) {
            const int day = WeekdayNumber(ends.first());
            if (day == 0) {
                return std::nullopt;
            }
            days |= quint8(1u << (day - 1));
        } else if (ends.size() == 2) {
            const int first = WeekdayNumber(ends.first());
            const int last = WeekdayNumber(ends.last());
            if (first == 0 || last == 0) {
                return std::nullopt;
            }
            for (int day = first;; day = day % 7 + 1) {
                days |= quint8(1u << (day - 1));
                if (day == last) {
                    break;
                }
            }
        } else {
            return std::nullopt;
        }
    }
    return days;
}

QString FormatWeekdays(quint8 weekdays)
{
    QStringList parts;
    int day = 1;
    while (day <= 7) {
        if (!((weekdays >> (day - 1)) & 1)) {
            ++day;
            continue;
        }
        int end = day;
        while (end < 7 && ((weekdays >> end) & 1)) {
            ++end;
        }
        const QString first = WeekdayNames().at(day - 1).left(3);
        if (end - day >= 2) {
            parts.append(first + QLatin1Char('-') + WeekdayNames().at(end - 1).left(3));
        } else {
            for (int d = day; d <= end; ++d) {
                parts.append(WeekdayNames().at(d - 1).left(3));
            }
        }
        day = end + 1;
    }
    return parts.join(QLatin1Char(','));
}

std::optional<int> ParseReleaseTime(const QString& text)
{
    QString t = text.trimmed();
    int sign = 1;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        sign = t.startsWith(QLatin1Char('-')) ? -1 : 1;
        t.remove(0, 1);
    }
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() != 2 || parts.first().isEmpty() || parts.first().size() > 2 || parts.last().size() != 2 ||
        parts.first().contains(QLatin1Char(' ')) || parts.last().contains(QLatin1Char(' '))) {
        return std::nullopt;
    }
    const std::optional<qint64> hours = ParseDecimal(parts.first().toLatin1(), 48);
    const std::optional<qint64> minutes = ParseDecimal(parts.last().toLatin1(), 59);
    if (!hours || !minutes) {
        return std::nullopt;
    }
    const int total = int(*hours * 60 + *minutes);
    if (total > kMaxReleaseMinutes) {
        return std::nullopt;
    }
    return sign * total;
}

QString FormatReleaseTime(int minutes)
{
    const int magnitude = qAbs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}
