#pragma once

#include "core/download/SourceOptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// How a run paces its requests to one source: the pause between files, how often a day is asked
// again and after how long, when a run that only fails stops, and where a redirect leads. Pure.
struct RunPacing
{
    // From the end of one day's answer to the next request.
    qint64 waitMilliseconds = 1000;
    // How often a day may be asked again.
    int retries = 3;
    // Days in a row neither OK nor skipped that stop the run; 0: never.
    int stopAfter = 5;
    bool followRedirects = false;

    static RunPacing From(const SourceOptions& options);
};

namespace Pacing {

// The longest Retry-After a run waits for; a server that asks for longer gets its answer logged.
constexpr qint64 kMaxRetryAfterMilliseconds = 10 * 60 * 1000;
// How many redirects one day follows.
constexpr int kMaxRedirects = 5;

// The wait before asking a day again after an answer with `status`, when it is one a server gives
// to say "not now" (429 or 503): the Retry-After value (seconds or an HTTP date) when it has one
// of at most kMaxRetryAfterMilliseconds, else 5 s, 30 s, then 2 minutes for the first, second and
// later retry (`retry` counts from 0). Nothing when the answer is final: another status, or a
// Retry-After that asks for longer or cannot be read.
std::optional<qint64> AfterStatus(int status, const QByteArray& retryAfter, int retry, const QDateTime& now);

// The wait before asking a day again after the transfer failed with `code`, when the failure may
// pass (the server closed or broke the connection, or a time-out): 2 s, 8 s, then 30 s. Nothing
// for a failure that will not pass by itself.
std::optional<qint64> AfterError(int code, int retry);

// Where a redirect answer sends the day's request: the Location resolved against `current`.
// Nothing when `status` is no redirect that is followed (301, 302, 303, 307, 308), when there is no
// Location, or when it would lead from https to plain http.
std::optional<QString> RedirectTarget(int status, const QByteArray& location, const QString& current);

// "2 s", "1.5 s", "2 min", "2 min 30 s": a wait as the progress line says it.
QString WaitText(qint64 milliseconds);

} // namespace Pacing
