/*
 * Sets an answered day's kind by the first check that holds, in order: status, a reported file,
 * the server's no-such-file page, then length.
 */
#include "core/download/DayJudge.h"

DayResult JudgeDay(DayResult answered, const QString& fileName)
{
    using Kind = DayResult::Kind;
    if (answered.status != 200) {
        answered.kind = Kind::HttpStatus;
    } else if (!answered.fileReported) {
        answered.kind = Kind::FileIsNil;
    } else if (!fileName.isEmpty() && answered.firstLine.contains(fileName.toUtf8())) {
        answered.kind = Kind::FileNotFound;
    } else if (answered.announcedLength >= 0 && answered.bytes < answered.announcedLength) {
        answered.kind = Kind::Incomplete;
    } else {
        answered.kind = Kind::Ok;
    }
    return answered;
}
