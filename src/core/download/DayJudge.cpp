#include "core/download/DayJudge.h"

#include "core/base/TextUtils.h"
#include "core/http/ErrorUtilities.h"

DayVerdict JudgeDay(const DayResult& result, const QString& fileName)
{
    const QString eol = EndOfLine();
    if (result.status != 200) {
        // Status 0 stands for a reply that had no status line to read (or no bytes at all).
        const QString text = result.status == 0 ? QStringLiteral("No valid HTTP response")
                                                : ErrorUtilities::GetHTTPStatus(result.status);
        return {QString::number(result.status) + QLatin1Char(':') + text + eol, false};
    }
    if (!result.fileReported) {
        return {QStringLiteral("File is NIL") + eol, false};
    }
    if (!fileName.isEmpty() && result.firstLine.contains(fileName.toUtf8())) {
        return {QStringLiteral("File not found") + eol, false};
    }
    if (result.announcedLength >= 0 && result.received < result.announcedLength) {
        return {QStringLiteral("Incomplete (%1 of %2 bytes)").arg(result.received).arg(result.announcedLength) + eol,
                false};
    }
    return {QStringLiteral("OK") + eol, true};
}
