#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Strict readers of single option values, for the places a source's options and the proxy are
// read: what they refuse is refused with one clear line by their caller.
namespace OptionValues {

// A calendar date written exactly as YYYY-MM-DD (ASCII digits, four of them for the year, no sign),
// blanks around it allowed. Nothing for any other text or a date the calendar does not have.
std::optional<QDate> IsoDay(const QString& text);

// A file name as an option may give it: not empty, and free of control characters (which no file
// a user means holds, and which would not survive the sources file).
bool IsFileName(const QString& text);

// The text of percent-encoded UTF-8 (as user information in a URL is written): nothing when a "%"
// does not start a valid escape or the bytes are not valid UTF-8.
std::optional<QString> PercentDecoded(const QString& text);

} // namespace OptionValues
