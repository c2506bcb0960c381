#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <optional>

// Reading how long a server asks a client to wait before it asks again.
namespace RetryAfter {

// An HTTP date in any of the three forms HTTP allows: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" or "Sun Nov  6 08:49:37 1994". Nothing for anything else.
std::optional<QDateTime> ParseHttpDate(const QByteArray& text);

// The wait a Retry-After value asks for, in milliseconds from `now`: a number of seconds, or the
// time until an HTTP date (0 when that has passed). Nothing when the value is neither.
std::optional<qint64> DelayMilliseconds(const QByteArray& value, const QDateTime& now);

} // namespace RetryAfter
