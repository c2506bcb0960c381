#pragma once

#include "core/base/Date.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Daily files as a web server would publish them: /puz/csYYMMDD.puz under a web root.
namespace DailyFiles {

// "csYYMMDD.puz" for `day`.
QString Name(const Date& day);
// The URL template that names those files on a server at `baseUrl` ("http://127.0.0.1:port").
QString Template(const QString& baseUrl);
// Writes a real puzzle file (different every time, whose first line never names the file) for every day from
// `first` to `last` into `webRoot`/puz, of `size` bytes (a few KiB of random length when 0);
// returns file name -> bytes.
QHash<QString, QByteArray> Serve(const QString& webRoot, const Date& first, const Date& last, int size = 0);
// The hidden temporary files of downloads left in `folder`.
QStringList PartFiles(const QString& folder);
// A run is in the middle of a day in `folder`: one temporary file, and bytes in it.
bool DayInFlight(const QString& folder);

} // namespace DailyFiles
