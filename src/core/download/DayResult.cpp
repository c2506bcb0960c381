/*
 * Builds day results and renders them as text: the three factories start from a default result and
 * set only their kind and one field, Rejected copies an answer while changing its kind and reason,
 * and LogText and KindName map each kind to a log text and a fixed machine name.
 */
#include "core/download/DayResult.h"

#include "core/http/ErrorUtilities.h"

DayResult DayResult::Skip(const QString& reason)
{
    DayResult result;
    result.kind = Kind::Skipped;
    result.reason = reason;
    return result;
}

DayResult DayResult::Failed(int code)
{
    DayResult result;
    result.kind = Kind::TransferError;
    result.code = code;
    return result;
}

DayResult DayResult::Stopped()
{
    DayResult result;
    result.kind = Kind::Cancelled;
    return result;
}

// Every other field is kept, so a rejected day still shows its status, byte counts and first line.
DayResult DayResult::Rejected(const QString& why) const
{
    DayResult result = *this;
    result.kind = Kind::Rejected;
    result.reason = why;
    return result;
}

QString LogText(const DayResult& result)
{
    switch (result.kind) {
    case DayResult::Kind::Ok:
        return QStringLiteral("OK");
    case DayResult::Kind::FileNotFound:
        return QStringLiteral("File not found");
    case DayResult::Kind::FileIsNil:
        return QStringLiteral("File is NIL");
    case DayResult::Kind::Answered:
    // An Answered result not judged yet logs like a status: 503 gives "503:" followed by
    // GetHTTPStatus's text for 503.
    case DayResult::Kind::HttpStatus:
        // Status 0 stands for a reply that had no status line to read (or no bytes at all).
        return QString::number(result.status) + QLatin1Char(':') +
               (result.status == 0 ? QStringLiteral("No valid HTTP response")
                                   : ErrorUtilities::GetHTTPStatus(result.status));
    case DayResult::Kind::Incomplete:
        // For example 1000 bytes received of 4096 announced gives "Incomplete (1000 of 4096
        // bytes)".
        return QStringLiteral("Incomplete (%1 of %2 bytes)").arg(result.bytes).arg(result.announcedLength);
    case DayResult::Kind::TransferError:
        return QStringLiteral("Error ") + QString::number(result.code);
    case DayResult::Kind::Cancelled:
        return QStringLiteral("Cancelled");
    case DayResult::Kind::Skipped:
        return QStringLiteral("Skipped (%1)").arg(result.reason);
    case DayResult::Kind::Rejected:
        return QStringLiteral("Rejected (%1)").arg(result.reason);
    }
    // Reached only for a value outside the enumeration, which yields an empty string.
    return QString();
}

QString KindName(DayResult::Kind kind)
{
    switch (kind) {
    case DayResult::Kind::Answered:
        return QStringLiteral("answered");
    case DayResult::Kind::Ok:
        return QStringLiteral("ok");
    case DayResult::Kind::FileNotFound:
        return QStringLiteral("file-not-found");
    case DayResult::Kind::FileIsNil:
        return QStringLiteral("file-is-nil");
    case DayResult::Kind::HttpStatus:
        return QStringLiteral("http-status");
    case DayResult::Kind::Incomplete:
        return QStringLiteral("incomplete");
    case DayResult::Kind::TransferError:
        return QStringLiteral("error");
    case DayResult::Kind::Cancelled:
        return QStringLiteral("cancelled");
    case DayResult::Kind::Skipped:
        return QStringLiteral("skipped");
    case DayResult::Kind::Rejected:
        return QStringLiteral("rejected");
    }
    // As in LogText, a value outside the enumeration yields an empty name.
    return QString();
}
