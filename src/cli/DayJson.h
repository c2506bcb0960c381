#pragma once

#include "core/download/DayResult.h"

#include <QByteArray>
#include <QString>

// The runner's --json output: each finished day as one line holding one JSON object, for scripts.
namespace DayJson {

// The day's line, ending in a line feed, with the keys in this order: "source", "date"
// (YYYY-MM-DD), "file", "path" (where the file was saved, or null), "result" (KindName), "log"
// (LogText), "status" (the HTTP status when the server answered, else null), "error" (the error
// code of a failed transfer, else null), "bytes" (body bytes received), "sha256" (of the saved
// file in lower-case hex as the report carries it, or null) and "puzzle" (what a saved puzzle file
// says of itself: {"title", "author", "copyright", "width", "height"}, or null).
QByteArray Line(const QString& source, const DayReport& report);

} // namespace DayJson
