#pragma once

#include <QByteArray>
#include <QString>

// What became of one day of a run, judged from the finished response.
struct DayVerdict
{
    // Appended to the day's log line after "name ... "; ends with the line ending.
    QString logText;
    // True when the downloaded file is the day's file and replaces any file of that name.
    bool install = false;
};

// The facts about a finished download that decide a day's outcome.
struct DayResult
{
    int status = 0;
    bool fileReported = false;
    // The downloaded file's first line (up to CR or LF) and its size in bytes.
    QByteArray firstLine;
    qint64 received = 0;
    // The response's Content-length field, or -1 when it announced none (or nothing readable).
    qint64 announcedLength = -1;
};

// Judges a finished day. `fileName` is the name the day's file is saved under; a 200 page whose
// first line names it is the server's "no such file" page, not the file.
DayVerdict JudgeDay(const DayResult& result, const QString& fileName);
