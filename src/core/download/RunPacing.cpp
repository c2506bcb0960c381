/*
 * Holds a run's pacing rules. From copies four fields out of a source's options, and the Pacing
 * functions decide whether to ask a day again and when, where a redirect leads, and how a wait
 * reads in the progress line. Each function looks only at its arguments and keeps no state.
 */
#include "core/download/RunPacing.h"

#include "core/base/ErrorCodes.h"
#include "core/http/RetryAfter.h"

#include <QUrl>

RunPacing RunPacing::From(const SourceOptions& options)
{
    RunPacing pacing;
    pacing.waitMilliseconds = options.waitMilliseconds;
    pacing.retries = options.retries;
    pacing.stopAfter = options.stopAfter;
    pacing.followRedirects = options.followRedirects;
    return pacing;
}

namespace Pacing {

std::optional<qint64> AfterStatus(int status, const QByteArray& retryAfter, int retry, const QDateTime& now)
{
    if (status != 429 && status != 503) {
        return std::nullopt;
    }
    // A Retry-After that is empty or only whitespace counts as absent and falls through to the
    // fixed steps below.
    if (!retryAfter.trimmed().isEmpty()) {
        const std::optional<qint64> asked = RetryAfter::DelayMilliseconds(retryAfter, now);
        // An unreadable or too-long request makes the answer final, rather than the run waiting
        // for its own step.
        if (!asked || *asked > kMaxRetryAfterMilliseconds) {
            return std::nullopt;
        }
        return *asked;
    }
    static constexpr qint64 steps[] = {5000, 30000, 120000};
    // Retry 0 waits 5000 ms and retry 1 waits 30000 ms. Retry 2 and every later one wait 120000
    // ms, and a negative retry is bounded up to the first step.
    return steps[qBound(0, retry, 2)];
}

std::optional<qint64> AfterError(int code, int retry)
{
    switch (code) {
    case SocketError::LostConnection:
    case SocketError::TimedOut:
    case HttpError::InactivityTimeout:
        break;
    default:
        return std::nullopt;
    }
    // Only the three failures above reach this point, with the same bounding of the retry: 0 waits
    // 2 s, 1 waits 8 s, and 2 or more wait 30 s.
    static constexpr qint64 steps[] = {2000, 8000, 30000};
    return steps[qBound(0, retry, 2)];
}

std::optional<QString> RedirectTarget(int status, const QByteArray& location, const QString& current)
{
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return std::nullopt;
    }
    const QByteArray trimmed = location.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl base = QUrl::fromEncoded(current.toUtf8(), QUrl::TolerantMode);
    const QUrl target = base.resolved(QUrl::fromEncoded(trimmed, QUrl::TolerantMode));
    const QString scheme = target.scheme().toLower();
    // Only http and https targets with a host are followed, so a Location with another scheme or
    // no host ends the day's redirects.
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    if (base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme == QLatin1String("http")) {
        return std::nullopt;
    }
    return QString::fromUtf8(target.toEncoded());
}

QString WaitText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    if (seconds < 60) {
        if (milliseconds % 1000 == 0) {
            return QStringLiteral("%1 s").arg(seconds);
        }
        // Below a minute, one decimal is shown when the hundredths are zero and two otherwise:
        // 1500 gives "1.5 s" and 1250 gives "1.25 s".
        return QStringLiteral("%1 s").arg(double(milliseconds) / 1000.0, 0, 'f', milliseconds % 100 == 0 ? 1 : 2);
    }
    const qint64 minutes = seconds / 60;
    // Whole minutes drop the seconds: 120000 gives "2 min" and 150000 gives "2 min 30 s".
    return seconds % 60 == 0 ? QStringLiteral("%1 min").arg(minutes)
                             : QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds % 60);
}

} // namespace Pacing
