#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The options a source carries in the fourth field of its line: "key=value" pairs separated by
// ";", blanks around keys and values ignored, keys in any letter case. An empty field means every
// default. Keys this program does not know are kept, in order, and written back unchanged.
struct SourceOptions
{
    // How each day is asked for.
    enum class HttpVersion
    {
        Http11, // one kept-alive connection for the run
        Http10, // a connection per file
    };
    HttpVersion http = HttpVersion::Http11;
    // Pause between the end of one answer and the next request, in milliseconds.
    qint64 waitMilliseconds = 1000;
    // How often a day may be asked again after an answer or a failure that may pass.
    int retries = 3;
    // The run stops after this many days in a row that were neither OK nor skipped; 0: never.
    int stopAfter = 5;
    // Sent as User-Agent when not empty.
    QString agent;
    bool followRedirects = false;
    // How many requests may be out at once on the kept connection when the source asks without a
    // pause (1: one at a time).
    int pipeline = 16;
    // A cookies.txt file (Netscape format) whose matching cookies go with each request.
    QString cookiesFile;

    // The weekdays the source publishes: bit (d - 1) for Qt's day of the week d (1 Monday .. 7 Sunday).
    quint8 weekdays = AllWeekdays;
    static constexpr quint8 AllWeekdays = 0x7f;
    // IANA time zone of the publisher; empty: the computer's.
    QString timeZone;
    // When a day's file is released, as minutes from the start of its own date in that zone
    // (negative: the evening before). Set only when the field names it.
    std::optional<int> releaseMinutes;
    // The first and the last day the source has.
    std::optional<QDate> from;
    std::optional<QDate> until;

    // What a good file looks like: "puz", "pdf", "png", "jpeg", "gif", "xml", "json" or "any";
    // empty: as the file name's extension says.
    QString kind;
    // Smaller bodies are rejected.
    qint64 minBytes = 0;
    // A body identical to the previous day's file is allowed.
    bool repeatAllowed = false;

    // The URL template names the day's page, and the file's address is found in it: the first
    // match of this regular expression in the page's text (see PageLink.h) ...
    QString link;
    // ... or the string at this JSON pointer (RFC 6901) of the page. At most one of the two.
    QString jsonPointer;
    // The saved file's name, with date placeholders; empty: the last segment of the file's address.
    QString nameTemplate;
    // Header lines ("Name: value") sent with every request of the source, in order.
    QStringList headers;

    // The pairs whose key this program does not know, as they stood ("key=value"), in order.
    QStringList unknown;

    bool PublishesOn(int dayOfWeek) const { return (weekdays >> (dayOfWeek - 1)) & 1; }
    // The source says when its files come out (a time zone or a release time of its own).
    bool HasReleaseSchedule() const { return !timeZone.isEmpty() || releaseMinutes.has_value(); }
    // The URL template names a page that says where the day's file is.
    bool FindsFileOnPage() const { return !link.isEmpty() || !jsonPointer.isEmpty(); }

    friend bool operator==(const SourceOptions& a, const SourceOptions& b);
};

// The outcome of reading an options field.
struct SourceOptionsParse
{
    SourceOptions options;
    // Empty when every value could be read; else the key (lower case) of the first one that could
    // not, and one line saying why.
    QString badKey;
    QString error;
    bool Ok() const { return badKey.isEmpty(); }
};

// Reads an options field. A value that cannot be read leaves that option at its default.
SourceOptionsParse ParseSourceOptions(const QString& field);

// The field for `options`: the options that differ from their defaults, in a fixed order, then the
// unknown pairs as they stood, joined by "; ". Empty when everything is at its default.
QString FormatSourceOptions(const SourceOptions& options);

// The known keys, in the order FormatSourceOptions writes them.
QStringList SourceOptionKeys();

// Why `value` cannot be the value of the option `key`, as the field's reader says it; empty when it
// can. For a control that checks one value before the whole field is written.
QString CheckSourceOption(const QString& key, const QString& value);

// Why `line` cannot be a header= line ("Name: value"), given the cookies file the source names;
// empty when it can. Lines the engine writes itself, and any CR, LF or NUL, are refused.
QString CheckHeaderLine(const QString& line, bool cookiesSet = false);

// The kinds a content check knows, in the order a list shows them.
QStringList SourceKinds();

// Weekdays as written in an options field: "mon-sat", "sun", "mon,wed,fri"; names or three-letter
// abbreviations in any letter case, ranges (which may wrap past Sunday) and lists. Nothing for text
// that names no weekday or anything else.
std::optional<quint8> ParseWeekdays(const QString& text);
// The shortest text for a set: runs of three or more days as ranges ("mon-fri,sun").
QString FormatWeekdays(quint8 weekdays);

// A pause in seconds as "wait=" takes it ("2", "0.5"; up to three decimals, at most a day), as
// milliseconds.
std::optional<qint64> ParseWait(const QString& text);

// A release time: "[+|-]H:MM" up to 48 hours either way, as minutes.
std::optional<int> ParseReleaseTime(const QString& text);
QString FormatReleaseTime(int minutes);
