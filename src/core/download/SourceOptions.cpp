/*
 * Reads, checks and writes a source's options field through a single table of rules, one per key,
 * that gives each option's reader, writer and equality test. ParseSourceOptions splits the field
 * at ";", finds each key's rule and reads its value into a SourceOptions, keeping the first error.
 * It then checks the rules that join two options: from against until, link against json, and
 * header lines against cookies. FormatSourceOptions walks the same table in its fixed order and
 * writes only the values that differ from their defaults, then the unknown pairs. The weekday
 * bitmask and the release time each have a parser and a formatter here as well.
 */
#include "core/download/SourceOptions.h"

#include "core/base/Date.h"
#include "core/base/TextUtils.h"
#include "core/download/OptionValues.h"
#include "core/download/Placeholders.h"
#include "core/download/TimeZones.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <limits>
#include <vector>

namespace {

// Monday first, so index i is bit i of the weekday mask and weekday number i + 1.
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
        // Only the full name or exactly its first three letters match: "tue" and "Tuesday" give 2,
        // "tues" gives 0.
        if (word == name || word == name.left(3)) {
            return i + 1;
        }
    }
    return 0;
}

// One day in milliseconds (86,400,000), the most that wait= takes.
constexpr qint64 kMaxWaitMilliseconds = 24LL * 60 * 60 * 1000;
constexpr qint64 kMaxCount = 1000000;
constexpr qint64 kMaxPipeline = 64;
// 2880 minutes: a release time of 48 hours either way at most.
constexpr int kMaxReleaseMinutes = 48 * 60;

// Seconds with up to three decimals ("2", "0.5", "1.25"), as milliseconds.
std::optional<qint64> ReadSeconds(const QString& text)
{
    // Example "1.25": whole "1" gives 1000, fraction "25" padded to "250" gives 1250. "1." and
    // ".5" are refused because a dot needs digits on both sides, and "1.2345" is refused for its
    // four decimals.
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() || fraction.size() > 3 || (dot >= 0 && fraction.isEmpty())) {
        return std::nullopt;
    }
    const std::optional<qint64> seconds = ParseDecimal(whole.toLatin1(), kMaxWaitMilliseconds / 1000);
    // Spaces inside the digits are refused explicitly, so "1 0" is no number.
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
    // The whole part alone may reach 86400, so "86400.5" passes both reads and is refused only
    // here.
    if (milliseconds > kMaxWaitMilliseconds) {
        return std::nullopt;
    }
    return milliseconds;
}

QString FormatSeconds(qint64 milliseconds)
{
    // Trailing zeros of the fraction are dropped: 1250 gives "1.25", 500 gives "0.5" and 2000
    // gives "2", so the text reads back through ReadSeconds to the same value.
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

std::optional<QDate> ReadIsoDay(const QString& text)
{
    return OptionValues::IsoDay(text);
}

QString DayText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// One option of the field: its key, how its value is read, how it is written and when two sets of
// options hold the same value for it. Every key is defined here once; the reader, the writer,
// equality and the Options dialog's checks all go through this table.
struct OptionRule
{
    // Stored in lower case; RuleOf compares it exactly, so callers lower-case the key first.
    const char* key;
    // Reads `value` into `options`; an empty text when it could be read, else why not.
    QString (*read)(const QString& value, SourceOptions& options);
    // The value as the field writes it; nothing when the option is at its default.
    std::optional<QString> (*write)(const SourceOptions& options);
    // Used by operator== to compare this one option between two sets.
    bool (*same)(const SourceOptions& a, const SourceOptions& b);
    // For a key that may stand more than once: every value as the field writes it, in order (then
    // `write` is not used).
    QStringList (*writeAll)(const SourceOptions& options) = nullptr;
};

// Gives nothing when the option is at its default, so FormatSourceOptions leaves its pair out.
std::optional<QString> Unless(bool isDefault, const QString& text)
{
    return isDefault ? std::nullopt : std::optional<QString>(text);
}

QString ReadCount(const QString& value, int& into)
{
    const std::optional<qint64> count = ParseCount(value, kMaxCount);
    if (!count) {
        return QStringLiteral("use a whole number from 0 to %1").arg(kMaxCount);
    }
    // The limit of one million fits in an int, so the cast keeps the value.
    into = int(*count);
    return QString();
}

QString ReadDay(const QString& value, std::optional<QDate>& into)
{
    const std::optional<QDate> day = ReadIsoDay(value);
    if (!day) {
        return QStringLiteral("use a date such as 2024-01-31");
    }
    into = *day;
    return QString();
}

QString ReadPipeline(const QString& value, SourceOptions& o)
{
    const std::optional<qint64> depth = ParseCount(value, kMaxPipeline);
    // The limit caps the depth at 64, and 0 is refused here because at least one request must be
    // out.
    if (!depth || *depth < 1) {
        return QStringLiteral("use a number of requests from 1 (one at a time) to %1").arg(kMaxPipeline);
    }
    o.pipeline = int(*depth);
    return QString();
}

QString ReadHttp(const QString& value, SourceOptions& o)
{
    // Compared exactly: only "1.1" and "1.0" are accepted.
    if (value == QLatin1String("1.1")) {
        o.http = SourceOptions::HttpVersion::Http11;
    } else if (value == QLatin1String("1.0")) {
        o.http = SourceOptions::HttpVersion::Http10;
    } else {
        return QStringLiteral("use 1.1 or 1.0");
    }
    return QString();
}

QString ReadWait(const QString& value, SourceOptions& o)
{
    const std::optional<qint64> milliseconds = ReadSeconds(value);
    if (!milliseconds) {
        return QStringLiteral("use a number of seconds from 0 to 86400, such as 2 or 0.5");
    }
    o.waitMilliseconds = *milliseconds;
    return QString();
}

// A yes/no value written as one of two words in any letter case.
QString ReadSwitch(const QString& value, bool& into, const char* yes, const char* no)
{
    // The value is lower-cased first, so "Follow" and "FOLLOW" both read as yes; the two words
    // must be given in lower case.
    const QString lower = value.toLower();
    if (lower == QLatin1String(yes)) {
        into = true;
    } else if (lower == QLatin1String(no)) {
        into = false;
    } else {
        return QStringLiteral("use %1 or %2").arg(QLatin1String(yes), QLatin1String(no));
    }
    return QString();
}

QString ReadCookies(const QString& value, SourceOptions& o)
{
    if (!OptionValues::IsFileName(value)) {
        return QStringLiteral("name a cookies.txt file");
    }
    o.cookiesFile = value;
    return QString();
}

QString ReadDays(const QString& value, SourceOptions& o)
{
    const std::optional<quint8> days = ParseWeekdays(value);
    if (!days) {
        return QStringLiteral("use weekdays such as mon-sat, sun or mon,wed,fri");
    }
    o.weekdays = *days;
    return QString();
}

QString ReadZone(const QString& value, SourceOptions& o)
{
    if (!TimeZones::IsKnown(value)) {
        return QStringLiteral("use a time zone name such as America/New_York");
    }
    o.timeZone = value;
    return QString();
}

QString ReadRelease(const QString& value, SourceOptions& o)
{
    const std::optional<int> minutes = ParseReleaseTime(value);
    if (!minutes) {
        return QStringLiteral("use a time such as 06:00, or -02:00 for 22:00 the evening before");
    }
    o.releaseMinutes = *minutes;
    return QString();
}

QString ReadKind(const QString& value, SourceOptions& o)
{
    const QString lower = value.toLower();
    if (!SourceKinds().contains(lower)) {
        return QStringLiteral("use one of %1").arg(SourceKinds().join(QStringLiteral(", ")));
    }
    o.kind = lower;
    return QString();
}

QString ReadMin(const QString& value, SourceOptions& o)
{
    const std::optional<qint64> bytes = ParseCount(value, std::numeric_limits<qint64>::max());
    if (!bytes) {
        return QStringLiteral("use a number of bytes");
    }
    o.minBytes = *bytes;
    return QString();
}

QString ReadLink(const QString& value, SourceOptions& o)
{
    if (value.isEmpty()) {
        return QStringLiteral("write a regular expression that matches the file's address");
    }
    // Placeholders are expanded before the pattern is used; any day shows whether it compiles.
    const QRegularExpression pattern(ExpandPlaceholders(value, Date(2024, 1, 31)));
    if (!pattern.isValid()) {
        return QStringLiteral("it is no regular expression (%1)").arg(pattern.errorString());
    }
    // The raw text is stored, not the expanded pattern, so the placeholders are expanded again for
    // each day it is used with.
    o.link = value;
    return QString();
}

QString ReadJson(const QString& value, SourceOptions& o)
{
    // An empty value fails at once. Each "~" must be followed by "0" or "1": "/a~1b" is accepted,
    // while "/a~2" and a trailing "~" are refused.
    bool good = value.startsWith(QLatin1Char('/'));
    for (qsizetype i = value.indexOf(QLatin1Char('~')); good && i >= 0; i = value.indexOf(QLatin1Char('~'), i + 1)) {
        good = i + 1 < value.size() && (value.at(i + 1) == QLatin1Char('0') || value.at(i + 1) == QLatin1Char('1'));
    }
    if (!good) {
        return QStringLiteral("use a JSON pointer such as /puzzle/download");
    }
    o.jsonPointer = value;
    return QString();
}

QString ReadName(const QString& value, SourceOptions& o)
{
    if (value.isEmpty()) {
        return QStringLiteral("write the file's name, such as puzzle-<YYYY>-<MM>-<DD>.puz");
    }
    o.nameTemplate = value;
    return QString();
}

QString ReadHeader(const QString& value, SourceOptions& o)
{
    const QString problem = CheckHeaderLine(value);
    if (!problem.isEmpty()) {
        return problem;
    }
    // Each header= pair adds a line, so a repeated header key collects its lines in order instead
    // of replacing them. The Cookie check waits for the whole field, in ParseSourceOptions.
    o.headers.append(value);
    return QString();
}

std::optional<QString> Written(const std::optional<QDate>& day)
{
    // An absent date writes no pair.
    return day ? std::optional<QString>(DayText(*day)) : std::nullopt;
}

// Equality of one field, for the table.
#define TESSALY_SAME(member) [](const SourceOptions& a, const SourceOptions& b) { return a.member == b.member; }

// Every option, in the order the field is written.
const std::vector<OptionRule>& Rules()
{
    // Every writer compares against this default-built set, so a pair is written only when its
    // value differs from the struct's initializer.
    static const SourceOptions d;
    static const std::vector<OptionRule> rules{
        {"http", ReadHttp, [](const SourceOptions& o) { return Unless(o.http == d.http, QStringLiteral("1.0")); },
         TESSALY_SAME(http)},
        {"wait", ReadWait,
         [](const SourceOptions& o) {
             return Unless(o.waitMilliseconds == d.waitMilliseconds, FormatSeconds(o.waitMilliseconds));
         },
         TESSALY_SAME(waitMilliseconds)},
        {"retries", [](const QString& value, SourceOptions& o) { return ReadCount(value, o.retries); },
         [](const SourceOptions& o) { return Unless(o.retries == d.retries, QString::number(o.retries)); },
         TESSALY_SAME(retries)},
        {"stop", [](const QString& value, SourceOptions& o) { return ReadCount(value, o.stopAfter); },
         [](const SourceOptions& o) { return Unless(o.stopAfter == d.stopAfter, QString::number(o.stopAfter)); },
         TESSALY_SAME(stopAfter)},
        {"pipeline", ReadPipeline,
         [](const SourceOptions& o) { return Unless(o.pipeline == d.pipeline, QString::number(o.pipeline)); },
         TESSALY_SAME(pipeline)},
        {"agent",
         [](const QString& value, SourceOptions& o) {
             o.agent = value;
             return QString();
         },
         [](const SourceOptions& o) { return Unless(o.agent.isEmpty(), o.agent); }, TESSALY_SAME(agent)},
        {"redirects",
         [](const QString& value, SourceOptions& o) { return ReadSwitch(value, o.followRedirects, "follow", "none"); },
         [](const SourceOptions& o) { return Unless(!o.followRedirects, QStringLiteral("follow")); },
         TESSALY_SAME(followRedirects)},
        {"cookies", ReadCookies, [](const SourceOptions& o) { return Unless(o.cookiesFile.isEmpty(), o.cookiesFile); },
         TESSALY_SAME(cookiesFile)},
        {"days", ReadDays,
         [](const SourceOptions& o) {
             // Neither all seven days nor an empty mask writes a days= pair.
             return Unless(o.weekdays == SourceOptions::AllWeekdays || o.weekdays == 0, FormatWeekdays(o.weekdays));
         },
         TESSALY_SAME(weekdays)},
        {"tz", ReadZone, [](const SourceOptions& o) { return Unless(o.timeZone.isEmpty(), o.timeZone); },
         TESSALY_SAME(timeZone)},
        {"at", ReadRelease,
         [](const SourceOptions& o) {
             // Written whenever it is set, even at "00:00", because having no release time is what
             // counts as the default.
             return o.releaseMinutes ? std::optional<QString>(FormatReleaseTime(*o.releaseMinutes)) : std::nullopt;
         },
         TESSALY_SAME(releaseMinutes)},
        {"from", [](const QString& value, SourceOptions& o) { return ReadDay(value, o.from); },
         [](const SourceOptions& o) { return Written(o.from); }, TESSALY_SAME(from)},
        {"until", [](const QString& value, SourceOptions& o) { return ReadDay(value, o.until); },
         [](const SourceOptions& o) { return Written(o.until); }, TESSALY_SAME(until)},
        {"kind", ReadKind, [](const SourceOptions& o) { return Unless(o.kind.isEmpty(), o.kind); }, TESSALY_SAME(kind)},
        {"min", ReadMin, [](const SourceOptions& o) { return Unless(o.minBytes == 0, QString::number(o.minBytes)); },
         TESSALY_SAME(minBytes)},
        {"repeat",
         [](const QString& value, SourceOptions& o) { return ReadSwitch(value, o.repeatAllowed, "ok", "no"); },
         [](const SourceOptions& o) { return Unless(!o.repeatAllowed, QStringLiteral("ok")); },
         TESSALY_SAME(repeatAllowed)},
        {"link", ReadLink, [](const SourceOptions& o) { return Unless(o.link.isEmpty(), o.link); }, TESSALY_SAME(link)},
        {"json", ReadJson, [](const SourceOptions& o) { return Unless(o.jsonPointer.isEmpty(), o.jsonPointer); },
         TESSALY_SAME(jsonPointer)},
        {"name", ReadName, [](const SourceOptions& o) { return Unless(o.nameTemplate.isEmpty(), o.nameTemplate); },
         TESSALY_SAME(nameTemplate)},
        {"header", ReadHeader, [](const SourceOptions&) { return std::optional<QString>(); }, TESSALY_SAME(headers),
         [](const SourceOptions& o) { return o.headers; }},
    };
    return rules;
}

#undef TESSALY_SAME

// A linear search through the table in its written order; the first rule whose key matches exactly
// is returned, and nullptr when none matches.
const OptionRule* RuleOf(const QString& key)
{
    for (const OptionRule& rule : Rules()) {
        if (key == QLatin1String(rule.key)) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

bool operator==(const SourceOptions& a, const SourceOptions& b)
{
    for (const OptionRule& rule : Rules()) {
        if (!rule.same(a, b)) {
            return false;
        }
    }
    // The unknown pairs count too, and their order matters, so "a=1; b=2" and "b=2; a=1" make two
    // different sets.
    return a.unknown == b.unknown;
}

QStringList SourceOptionKeys()
{
    QStringList keys;
    for (const OptionRule& rule : Rules()) {
        keys.append(QLatin1String(rule.key));
    }
    return keys;
}

QString CheckSourceOption(const QString& key, const QString& value)
{
    const OptionRule* rule = RuleOf(key.toLower());
    if (rule == nullptr) {
        return QStringLiteral("no such option");
    }
    // The value is read into a fresh default set, so no rule that joins two options applies here:
    // for example, header=Cookie: x passes even though the full field refuses it when cookies= is
    // set.
    SourceOptions scratch;
    return rule->read(value.trimmed(), scratch);
}

QString CheckHeaderLine(const QString& line, bool cookiesSet)
{
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || line.contains(QChar(0))) {
        return QStringLiteral("a header line cannot hold a line break or a NUL character");
    }
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? QString() : line.left(colon).trimmed();
    // With no colon the name is empty and the line is refused; so is "Accept:" with nothing after
    // the colon.
    if (name.isEmpty() || line.mid(colon + 1).trimmed().isEmpty()) {
        return QStringLiteral("write a header line as NAME: VALUE, such as Accept: application/json");
    }
    static const QString tokenPunctuation = QStringLiteral("!#$%&'*+-.^_`|~");
    for (const QChar c : name) {
        // Only ASCII letters, digits and the listed punctuation may form a name; a non-ASCII
        // letter is refused even though isLetterOrNumber accepts it.
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || tokenPunctuation.contains(c))) {
            return QStringLiteral("\"%1\" is no header name").arg(name);
        }
    }
    static const QStringList owned{QStringLiteral("host"), QStringLiteral("content-length"),
                                   QStringLiteral("transfer-encoding"), QStringLiteral("connection")};
    const QString lower = name.toLower();
    // Compared in lower case, so "Host" and "HOST" are refused alike.
    if (owned.contains(lower)) {
        return QStringLiteral("%1 is written by the program itself").arg(name);
    }
    if (cookiesSet && lower == QLatin1String("cookie")) {
        return QStringLiteral("Cookie comes from the cookies= file; set it there");
    }
    return QString();
}

QStringList SourceKinds()
{
    return {QStringLiteral("puz"), QStringLiteral("pdf"), QStringLiteral("png"),  QStringLiteral("jpeg"),
            QStringLiteral("gif"), QStringLiteral("xml"), QStringLiteral("json"), QStringLiteral("any")};
}

SourceOptionsParse ParseSourceOptions(const QString& field)
{
    SourceOptionsParse parse;
    for (const QString& piece : field.split(QLatin1Char(';'))) {
        const QString pair = piece.trimmed();
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // A piece with no "=" is taken whole as its key, so an unknown word alone is still kept in
        // unknown, while a known key without a value gets an error.
        const QString key = (equals < 0 ? pair : pair.left(equals)).trimmed().toLower();
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        const OptionRule* rule = RuleOf(key);
        if (rule == nullptr) {
            // Kept as the trimmed piece, which keeps the letter case of its key and the spaces
            // inside it.
            parse.options.unknown.append(pair);
            continue;
        }
        const QString error =
            equals < 0 ? QStringLiteral("it has no value (write %1=...)").arg(key) : rule->read(value, parse.options);
        // Only the first error is recorded, but the reading goes on: later good values still take
        // effect, and for a key that appears twice the later value replaces the earlier one
        // (header= adds instead).
        if (!error.isEmpty() && parse.Ok()) {
            parse.badKey = key;
            parse.error = QStringLiteral("\"%1\" cannot be read: %2").arg(pair, error);
        }
    }
    // Each joint check runs only while nothing has failed yet, so badKey always names the first
    // problem. Example: from=2024-02-01; until=2024-01-31 sets badKey to "until".
    if (parse.Ok() && parse.options.from && parse.options.until && *parse.options.from > *parse.options.until) {
        parse.badKey = QStringLiteral("until");
        parse.error = QStringLiteral("\"until=%1\" comes before \"from=%2\"")
                          .arg(DayText(*parse.options.until), DayText(*parse.options.from));
    }
    if (parse.Ok() && !parse.options.link.isEmpty() && !parse.options.jsonPointer.isEmpty()) {
        parse.badKey = QStringLiteral("json");
        parse.error = QStringLiteral("\"json=%1\" and \"link=...\" cannot both be set: choose one")
                          .arg(parse.options.jsonPointer);
    }
    // Header lines are checked again here because cookies= may come after header= in the field,
    // and ReadHeader could not yet know whether it was set.
    if (parse.Ok() && !parse.options.cookiesFile.isEmpty()) {
        for (const QString& line : std::as_const(parse.options.headers)) {
            const QString problem = CheckHeaderLine(line, true);
            if (!problem.isEmpty()) {
                parse.badKey = QStringLiteral("header");
                parse.error = QStringLiteral("\"header=%1\" cannot be read: %2").arg(line, problem);
                break;
            }
        }
    }
    return parse;
}

QString FormatSourceOptions(const SourceOptions& options)
{
    QStringList pairs;
    for (const OptionRule& rule : Rules()) {
        // A rule with writeAll, such as header, writes one pair per value and skips write; for any
        // other rule, write gives at most one pair.
        const QStringList values = rule.writeAll ? rule.writeAll(options) : QStringList();
        for (const QString& value : values) {
            pairs.append(QLatin1String(rule.key) + QLatin1Char('=') + value);
        }
        if (rule.writeAll) {
            continue;
        }
        if (const std::optional<QString> value = rule.write(options)) {
            pairs.append(QLatin1String(rule.key) + QLatin1Char('=') + *value);
        }
    }
    // Unknown pairs come last, after every known key. Example: http 1.0 and a 500 ms wait give
    // "http=1.0; wait=0.5".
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
    // Example "mon-sat,sun": the range sets bits 0..5 and "sun" sets bit 6, giving 0x7f. Empty
    // text gives one empty item, which names no day, so it is refused.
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
            // Steps with day % 7 + 1 so a range can wrap past Sunday: "sat-mon" visits 6, 7 and 1.
            // A range whose two ends are the same day sets only that day.
            for (int day = first;; day = day % 7 + 1) {
                days |= quint8(1u << (day - 1));
                if (day == last) {
                    break;
                }
            }
        } else {
            // Two hyphens in one item, as in "mon-tue-wed", are refused.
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
        // Here weekdays >> end tests day end + 1, so the run grows while the next day is set; runs
        // never wrap, so Saturday to Monday is written "mon,sat,sun".
        while (end < 7 && ((weekdays >> end) & 1)) {
            ++end;
        }
        const QString first = WeekdayNames().at(day - 1).left(3);
        // Only runs of three or more days become ranges; a two-day run is listed as two names, so
        // Monday and Tuesday give "mon,tue", not "mon-tue".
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
    // Hours take one or two digits and minutes exactly two: "6:00" is accepted, while "06:0" and
    // "6" are refused.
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
    // Hours up to 48 pass the first read, but "48:30" (2910 minutes) is over 2880 and is refused
    // here.
    if (total > kMaxReleaseMinutes) {
        return std::nullopt;
    }
    return sign * total;
}

QString FormatReleaseTime(int minutes)
{
    const int magnitude = qAbs(minutes);
    // Two digits for hours and for minutes, and no "+" for positive values: -120 gives "-02:00"
    // and 390 gives "06:30".
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}
