#pragma once

#include "cli/Console.h"
#include "cli/FetchCommand.h"
#include "core/fetch/Fetcher.h"

#include <QObject>
#include <QString>

class Interrupts;
class QCoreApplication;

// What the runner prints of a fetch and the exit status it ends with: standard output gets the
// log's lines (prefixed by the source's name and a TAB when several sources run) or one JSON object
// per day; standard error the progress line, the lines for files that cannot be named and the
// history's trouble, and at the end what the run came to. With --notify, a desktop notification
// says what a run found. A signal cancels the fetch; output that cannot be written cancels it too, and a
// run whose results are lost never looks like a good one.
class RunOutput : public QObject
{
    Q_OBJECT
public:
    RunOutput(const FetchCommand::Options& options, Interrupts& interrupts, QObject* parent = nullptr);

    // Runs `request` to its end and gives the exit status, no better than `status`.
    int Fetch(QCoreApplication& app, const FetchRequest& request, int status);

private:
    void Print(const QString& text);
    void SourceEnded(const QString& source, DownloadRun::Outcome outcome, int daysNotOk);
    // The run's summary on standard error: one line, or one per source with --all.
    void PrintSummary(const FetchRequest& request) const;
    // With --notify: the desktop notification of a run that saved new files or had failures.
    void Notify(const FetchRequest& request) const;

    const FetchCommand::Options& _options;
    Fetcher _fetcher;
    Console _console;
    bool _severalSources = false;
    int _status = FetchCommand::kExitAllOk;
    int _caughtSignal = 0;
    bool _outputLost = false;
    QString _shown;
    QString _historyProblem;
};
