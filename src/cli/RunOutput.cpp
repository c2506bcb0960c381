/*
 * Connects a Fetcher's signals to the Console and to standard output and error, and folds each
 * source's outcome into one exit status. Fetch starts the request, runs the event loop only while
 * the fetch is still going, then settles the status: a caught signal replaces it, and lost output
 * makes it no better than a transfer error. Signals and failed writes both end the run through
 * Fetcher::Cancel. _severalSources, set from --all in Fetch, decides the TAB prefix, the progress
 * lead and whether waits are shown. After the run come the history warning, the summary and,
 * unless a signal came, the notification.
 */
#include "cli/RunOutput.h"

#include "cli/DayJson.h"
#include "cli/Interrupts.h"
#include "cli/NoticeModule.h"
#include "core/download/DayResult.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

using namespace FetchCommand;

// `error` is an errno value, shown as text by strerror.
void OutputError(int error)
{
    std::fprintf(stderr, "tessaly-fetch: cannot write to standard output: %s\n", std::strerror(error));
}

// The exit status of a source whose fetch ended with `outcome`; a cancelled one is the signal's
// that cancelled it, else (its output was lost) a failure.
int StatusOf(DownloadRun::Outcome outcome, int daysNotOk, int caughtSignal)
{
    // AllDaysDone with daysNotOk 3 gives 1, with 0 gives 0; Stopped always counts as some days
    // failed.
    switch (outcome) {
    case DownloadRun::Outcome::AllDaysDone:
        return daysNotOk > 0 ? kExitSomeDaysFailed : kExitAllOk;
    case DownloadRun::Outcome::Stopped:
        return kExitSomeDaysFailed;
    case DownloadRun::Outcome::TransferError:
    case DownloadRun::Outcome::NoFileName:
        return kExitTransferError;
    case DownloadRun::Outcome::Cancelled:
        // Cancelled with no signal caught comes, in this class, from Print after output was lost.
        return caughtSignal != 0 ? ExitStatusForSignal(caughtSignal) : kExitTransferError;
    }
    return kExitTransferError;
}

} // namespace

// The Console gets true only when --quiet is off and standard error is a terminal.
RunOutput::RunOutput(const Options& options, Interrupts& interrupts, QObject* parent)
    : QObject(parent), _options(options), _console(!options.quiet && ::isatty(STDERR_FILENO) == 1)
{
    connect(&interrupts, &Interrupts::Interrupted, this, [this](int which) {
        // Stored before cancelling, so a SourceFinished raised by the cancel already maps
        // Cancelled to the signal's status.
        _caughtSignal = which;
        _fetcher.Cancel();
    });
    if (options.json) {
        // Each object names its source already, and a prefix would make the line no JSON.
        connect(&_fetcher, &Fetcher::DayDone, this, [this](const QString& source, const DayReport& report) {
            Print(QString::fromUtf8(DayJson::Line(source, report)));
        });
    } else {
        connect(&_fetcher, &Fetcher::Line, this, [this](const QString& source, const QString& line) {
            // With several sources, source "a" and line "x" print as "a<TAB>x".
            Print(_severalSources ? source + QLatin1Char('\t') + line : line);
        });
    }
    connect(&_fetcher, &Fetcher::DayStarted, this,
            [this](const QString& source, qint64 number, qint64 count, const QString& name) {
                // The progress line follows the source whose day began last.
                _shown = source;
                // The lead counts are read when each day starts, so they show the state at that
                // moment.
                if (_severalSources) {
                    _console.SetLead(QStringLiteral("[%1 running, %2 of %3 done] %4: ")
                                         .arg(_fetcher.RunningCount())
                                         .arg(_fetcher.DoneCount())
                                         .arg(_fetcher.Count())
                                         .arg(source));
                }
                _console.DayStarted(number, count, name);
            });
    connect(&_fetcher, &Fetcher::Received, this, [this](const QString& source, qint64 bytes, qint64) {
        // Only the source whose day started last feeds the progress bytes, so concurrent sources
        // don't mix their counts.
        if (source == _shown) {
            _console.Received(bytes);
        }
    });
    connect(&_fetcher, &Fetcher::Waiting, this, [this](const QString&, const QString& why, qint64 milliseconds) {
        // Waits are shown only for a single source; with several, one source's pause is not the
        // whole run's.
        if (!_severalSources) {
            _console.Waiting(why, milliseconds);
        }
    });
    connect(&_fetcher, &Fetcher::Notice, this, [](const QString&, const QString& text) {
        std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(text));
    });
    connect(&_fetcher, &Fetcher::SourceFinished, this,
            [this](const QString& source, DownloadRun::Outcome outcome, int, int daysNotOk) {
                SourceEnded(source, outcome, daysNotOk);
            });
    connect(&_fetcher, &Fetcher::HistoryUnavailable, this, [this](const QString& reason) {
        // Only the first reason is kept; it is printed once, after the run.
        if (_historyProblem.isEmpty()) {
            _historyProblem = reason;
        }
    });
}

void RunOutput::Print(const QString& text)
{
    _console.Log(text);
    // _outputLost makes the error message and the cancel happen only once, however many later
    // lines fail.
    if (_console.OutputFailed() && !_outputLost) {
        _outputLost = true;
        OutputError(_console.OutputError());
        // Not from inside the fetch's own signal: the fetch ends once its handler has returned.
        QMetaObject::invokeMethod(&_fetcher, &Fetcher::Cancel, Qt::QueuedConnection);
    }
}

void RunOutput::SourceEnded(const QString& source, DownloadRun::Outcome outcome, int daysNotOk)
{
    // The progress line is finished before the error goes to standard error, as Fetch does before
    // its own messages.
    if (outcome == DownloadRun::Outcome::NoFileName) {
        _console.Finish();
        if (_severalSources) {
            std::fprintf(stderr, "tessaly-fetch: %s: Error extracting file name from URL\n", qUtf8Printable(source));
        } else {
            std::fprintf(stderr, "tessaly-fetch: Error extracting file name from URL\n");
        }
    }
    // The worst over all sources wins: one source giving 1 and another 2 leave 2.
    _status = WorstStatus(_status, StatusOf(outcome, daysNotOk, _caughtSignal));
}

int RunOutput::Fetch(QCoreApplication& app, const FetchRequest& request, int status)
{
    // The caller's status is the floor; a run never reports better than it.
    _status = status;
    _severalSources = _options.all;
    // exit() ends the exec() below once every source is done.
    connect(&_fetcher, &Fetcher::Finished, &app, [&app] { app.exit(); });
    _fetcher.Start(request);
    // A fetch can end inside Start (nothing to fetch, an unusable folder); exit() before exec()
    // would be lost, so only a fetch still going needs the event loop.
    if (_fetcher.IsRunning()) {
        app.exec();
    }
    _console.Finish();
    // A signal replaces any status, so a run with status 2 cancelled by SIGINT ends with 130.
    if (_caughtSignal != 0) {
        _status = ExitStatusForSignal(_caughtSignal);
    } else if (_console.OutputFailed()) {
        // Print has already reported the failure when _outputLost is set, so it is not repeated.
        if (!_outputLost) {
            OutputError(_console.OutputError());
        }
        _status = WorstStatus(_status, kExitTransferError);
    }
    if (!_historyProblem.isEmpty()) {
        std::fprintf(stderr, "tessaly-fetch: history is not kept: %s\n", qUtf8Printable(_historyProblem));
    }
    if (!_options.quiet) {
        PrintSummary(request);
    }
    // After a signal, no notification is shown.
    if (_options.notify && _caughtSignal == 0) {
        Notify(request);
    }
    return _status;
}

void RunOutput::PrintSummary(const FetchRequest& request) const
{
    if (!_severalSources) {
        // A single source's summary uses the first job's folder; with no jobs the folder is empty.
        const QString folder = request.jobs.isEmpty() ? QString() : request.jobs.first().folder;
        std::fprintf(stderr, "%s\n", qUtf8Printable(_fetcher.Summary().Text(folder, QDir::homePath())));
        return;
    }
    for (const FetchJob& job : request.jobs) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(job.source.name),
                     qUtf8Printable(_fetcher.SummaryOf(job.source.name).Text(job.folder, QDir::homePath())));
    }
}

void RunOutput::Notify(const FetchRequest& request) const
{
    QStringList texts;
    QString calendar;
    for (const FetchJob& job : request.jobs) {
        const RunSummary summary = _fetcher.SummaryOf(job.source.name);
        const QString text = summary.NotificationText(job.source.name);
        if (text.isEmpty()) {
            continue;
        }
        texts << text;
        // The action opens the calendar of the first source with failed days, else of the first
        // with new files.
        if (calendar.isEmpty() || (summary.NotOk() > 0 && _fetcher.SummaryOf(calendar).NotOk() == 0)) {
            calendar = job.source.name;
        }
    }
    if (texts.isEmpty()) {
        return;
    }
    // One text becomes the summary with an empty body; three give "tessaly-fetch: 3 sources" with
    // one text per line as the body.
    const QString summary =
        texts.size() == 1 ? texts.constFirst() : QStringLiteral("tessaly-fetch: %1 sources").arg(texts.size());
    const QString body = texts.size() == 1 ? QString() : texts.join(QLatin1Char('\n'));
    // Without the module the run ends as it would without a session bus, and says why.
    const QString problem = NoticeModule::ShowAndWait(summary, body, calendar);
    // ShowAndWait returns empty whenever the module loaded, even if no notification could be
    // shown.
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "tessaly-fetch: desktop notifications are not available: %s\n", qUtf8Printable(problem));
    }
}
