#pragma once

#include "core/base/Date.h"
#include "core/download/Source.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// Finding the day's file on the day's page, for a source whose URL template names a page (its
// link= or json= option), and the name the day's file is saved under. Pure functions.
namespace PageLink {

// The most of a day's page that is read; a larger page fails the day.
constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;

// Where the day's file is, or why it cannot be told (the text a rejected day's log shows in
// brackets: "no link on the day's page").
struct Found
{
    QString url;
    QString problem;
    bool Ok() const { return problem.isEmpty(); }
};

// `text` with its HTML character references decoded: the named ones a link may hold (&amp;,
// &lt;, &gt;, &quot;, &apos;, &nbsp;) and numeric ones (&#38;, &#x26;); anything else stays.
QString DecodeEntities(const QString& text);

// `link` resolved against the address of the page it was found on (relative paths, "/path",
// "//host/path", "?query"); nothing unless the result is an http or https address with a host.
std::optional<QString> Resolve(const QString& pageUrl, const QString& link);

// The value at an RFC 6901 JSON pointer ("/puzzle/download", "/files/0", "~1" for "/" and "~0"
// for "~" in a name); nothing when the document has no such value.
std::optional<QJsonValue> AtPointer(const QJsonValue& document, const QString& pointer);

// The first match of `pattern` (date placeholders expanded for `day` first) in the page: its first
// capture group when the pattern has one, else the whole match; entities decoded, resolved against
// `pageUrl`.
Found InPage(const QByteArray& page, const QString& pattern, const Date& day, const QString& pageUrl);

// The string at `pointer` of a JSON page, resolved against `pageUrl`.
Found InJson(const QByteArray& page, const QString& pointer, const QString& pageUrl);

// The file's address on the page as the source's options say (link= or json=).
Found InSourcePage(const QByteArray& page, const SourceOptions& options, const Date& day, const QString& pageUrl);

// The name a file found at `url` is saved under when the source names none: the last segment of
// its path, percent-decoded and made safe as a file name; empty when the path ends in "/".
QString FileNameOfLink(const QString& url);

} // namespace PageLink

// The name the day's file is saved under when it can be told before asking: the source's name=
// (placeholders expanded, made safe as a file name), else the last part of the day's URL; empty
// for a source that finds its file on the day's page and names none (the name is then the found
// address's, see PageLink::FileNameOfLink), and for a URL that names no file.
QString DayFileName(const Source& source, const Date& day);
