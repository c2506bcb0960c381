#pragma once

#include "core/download/DayResult.h"

#include <QByteArray>
#include <QString>

// The runner's --json output: each finished day as one line holding one JSON object, for scripts.
namespace DayJson {

// The day's line, ending in a line feed, with the keys in this order: "source", "date"
// (YYYY-MM-DD), "file", "path" (where the file was saved, or null), "result" (KindName), "log"
// (LogText), "status" (the HTTP status when the server answered, else null), "error" (the error
// code of a failed transfer, else null), "bytes" (body bytes received) and "sha256" (of the saved
// file in lower-case hex, or null). `sha256` is empty when no file was saved.
QByteArray Line(const QString& source, const DayReport& report, const QByteArray& sha256);

// The SHA-256 of the file at `path` in lower-case hex; empty when the file cannot be read.
QByteArray FileSha256(const QString& path);

} // namespace DayJson
