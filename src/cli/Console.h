#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

// What the runner shows: standard output gets whole log lines, each flushed as it is complete;
// standard error, when it is a terminal, a progress line that the log lines never tear.
class Console
{
public:
    explicit Console(bool showProgress) : _progress(showProgress) {}

    // Takes log texts as the run gives them; a line goes out once it is complete.
    void Log(const QString& text);
    void DayStarted(qint64 number, qint64 count, const QString& name);
    void Received(qint64 bytes);
    // The run waits before its next request: the progress line says why and for how long.
    void Waiting(const QString& why, qint64 milliseconds);
    // Text shown before the day on the progress line (which sources run, whose day it is).
    void SetLead(const QString& lead);
    // Ends a line left open and clears the progress line.
    void Finish();
    // A log line could not be written to standard output (a full disk, a closed pipe); nothing
    // more is written there after it. The system's error number says why.
    bool OutputFailed() const { return _outputError != 0; }
    int OutputError() const { return _outputError; }

private:
    void Draw();
    void ClearProgress();

    bool _progress;
    bool _drawn = false;
    int _outputError = 0;
    QString _line;
    QString _lead;
    QString _day;
    qint64 _bytes = 0;
    // Why the run waits, shown instead of the bytes until the next request.
    QString _waiting;
    QElapsedTimer _sinceDraw;
};
