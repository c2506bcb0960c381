// tessaly-fetch: the download run from the command line, for schedulers and scripts.
#include "cli/AllSources.h"
#include "cli/AllSourcesPlan.h"
#include "cli/Console.h"
#include "cli/DayJson.h"
#include "cli/FetchCommand.h"
#include "cli/Interrupts.h"
#include "cli/ProxyChoice.h"
#include "cli/SourcesCheck.h"
#include "core/history/SourceFetch.h"
#include "core/base/Clock.h"
#include "core/download/DownloadRun.h"
#include "core/download/Schedule.h"
#include "core/download/SourceOptions.h"
#include "core/history/History.h"
#include "core/history/HistoryRecorder.h"
#include "core/http/HTTPSocket.h"
#include "core/settings/MainSettings.h"
#include "core/settings/SourcesFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

using namespace FetchCommand;

int UsageError(const QString& message)
{
    std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(message));
    return kExitUsage;
}

void OutputError(int error)
{
    std::fprintf(stderr, "tessaly-fetch: cannot write to standard output: %s\n", std::strerror(error));
}

// `status`, once what went to standard output has reached it; output that was lost is a failure.
int Flushed(int status)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        OutputError(errno != 0 ? errno : EIO);
        return kExitTransferError;
    }
    return status;
}

// What writes the log to `console`: the first text that cannot be written is said on standard
// error, sets `outputLost` and cancels `run`; not from inside the run's own signal, the run ends
// once its handler has returned.
template <class Run> auto Printer(Console& console, bool& outputLost, Run& run)
{
    return [&console, &outputLost, &run](const QString& text) {
        console.Log(text);
        if (console.OutputFailed() && !outputLost) {
            outputLost = true;
            OutputError(console.OutputError());
            QMetaObject::invokeMethod(&run, &Run::Cancel, Qt::QueuedConnection);
        }
    };
}

// The --json line of a finished day.
QString JsonLine(const QString& source, const DayReport& report)
{
    const QByteArray sha256 = report.savedPath.isEmpty() ? QByteArray() : DayJson::FileSha256(report.savedPath);
    return QString::fromUtf8(DayJson::Line(source, report, sha256));
}

// The exit status of a source whose fetch ended with `outcome`; a cancelled one is the signal's
// that cancelled it, else (its output was lost) a failure.
int StatusOf(DownloadRun::Outcome outcome, int daysNotOk, int caughtSignal)
{
    switch (outcome) {
    case DownloadRun::Outcome::AllDaysDone:
        return daysNotOk > 0 ? kExitSomeDaysFailed : kExitAllOk;
    case DownloadRun::Outcome::Stopped:
        return kExitSomeDaysFailed;
    case DownloadRun::Outcome::TransferError:
    case DownloadRun::Outcome::NoFileName:
        return kExitTransferError;
    case DownloadRun::Outcome::Cancelled:
        return caughtSignal != 0 ? ExitStatusForSignal(caughtSignal) : kExitTransferError;
    }
    return kExitTransferError;
}

// A source's options as a run reads them. Options it does not know are named once on standard
// error; one line naming the source and the option that cannot be read when one cannot.
QString ReadOptions(const Source& source, SourceOptions& options)
{
    const SourceOptionsParse parse = ParseSourceOptions(source.OptionsField());
    if (!parse.Ok()) {
        return QStringLiteral("the options of source \"%1\" cannot be read: %2").arg(source.name, parse.error);
    }
    if (!parse.options.unknown.isEmpty()) {
        std::fprintf(stderr, "tessaly-fetch: source \"%s\": options not known, ignored: %s\n", qUtf8Printable(source.name),
                     qUtf8Printable(parse.options.unknown.join(QStringLiteral("; "))));
    }
    options = parse.options;
    return QString();
}

// The source's "today": the latest day it has released, in its own time zone (the computer's date
// for a source that names no release schedule).
Date TodayOf(const SourceOptions& options)
{
    const QDate released = Schedule::LatestReleasedDay(options, Clock::CurrentDateTime());
    return Date(released.year(), released.month(), released.day());
}

// The days FIRST and LAST of the command line name, counted from `today`; nothing when they name
// none (the command line was checked against the computer's today before).
std::optional<std::pair<Date, Date>> DaysOf(const Options& options, const Date& today)
{
    const std::optional<Date> first = ParseDay(options.first, today);
    const std::optional<Date> last = options.last.isEmpty() ? first : ParseDay(options.last, today);
    if (!first || !last) {
        return std::nullopt;
    }
    return std::pair{*first, *last};
}

// Every source of the list, each into its own folder, with each line of the log text prefixed by
// the source's name and a TAB. A source whose options cannot be read is left out with one line on
// standard error, and the run's status is then at least a usage error.
int FetchAllSources(QCoreApplication& app, Interrupts& interrupts, const Options& options, const QList<Source>& sources,
                    const AllSources::Prepare& prepare)
{
    // Without -d, each source goes where its files went last, as the window remembers it; a
    // history that cannot be read remembers nothing.
    QHash<QString, QString> remembered;
    const QString parent = options.folderGiven ? QDir(options.folder).absolutePath() : QString();
    if (parent.isEmpty()) {
        History history;
        if (history.Open(History::DefaultPath(), History::Mode::ReadOnly)) {
            remembered = history.RememberedFolders();
        }
    }
    QList<AllSources::Job> jobs;
    int refused = kExitAllOk;
    for (const Source& source : sources) {
        SourceOptions sourceOptions;
        const QString problem = ReadOptions(source, sourceOptions);
        const std::optional<std::pair<Date, Date>> days = DaysOf(options, TodayOf(sourceOptions));
        if (!problem.isEmpty() || !days) {
            std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(problem));
            refused = kExitUsage;
            continue;
        }
        jobs.append({source,
                     AllSourcesPlan::FolderFor(source.name, parent, remembered.value(source.name), QDir::homePath()),
                     days->first, days->second});
    }
    if (Interrupts::Pending()) {
        return ExitStatusForSignal(Interrupts::LastSignal());
    }

    AllSources all(prepare, options.noHistory ? QString() : History::DefaultPath());
    Console console(!options.quiet && ::isatty(STDERR_FILENO) == 1);
    int caughtSignal = 0;
    bool outputLost = false;
    const auto print = Printer(console, outputLost, all);
    if (options.json) {
        // Each object names its source already, and a prefix would make the line no JSON.
        QObject::connect(&all, &AllSources::DayDone,
                         [&print](const QString& source, const DayReport& report) { print(JsonLine(source, report)); });
    } else {
        QObject::connect(&all, &AllSources::Line, [&print](const QString& source, const QString& line) {
            print(source + QLatin1Char('\t') + line);
        });
    }
    // The progress line follows the source whose day began last.
    QString shown;
    const auto lead = [&all](const QString& source) {
        return QStringLiteral("[%1 running, %2 of %3 done] %4: ")
            .arg(all.RunningCount())
            .arg(all.DoneCount())
            .arg(all.Count())
            .arg(source);
    };
    QObject::connect(&all, &AllSources::DayStarted,
                     [&](const QString& source, qint64 number, qint64 count, const QString& name) {
                         shown = source;
                         console.SetLead(lead(source));
                         console.DayStarted(number, count, name);
                     });
    QObject::connect(&all, &AllSources::Received, [&](const QString& source, qint64 bytes) {
        if (source == shown) {
            console.Received(bytes);
        }
    });

    int status = refused;
    QObject::connect(&all, &AllSources::SourceFinished,
                     [&](const QString& source, DownloadRun::Outcome outcome, int, int daysNotOk) {
                         if (outcome == DownloadRun::Outcome::NoFileName) {
                             console.Finish();
                             std::fprintf(stderr, "tessaly-fetch: %s: Error extracting file name from URL\n",
                                          qUtf8Printable(source));
                         }
                         status = WorstStatus(status, StatusOf(outcome, daysNotOk, caughtSignal));
                     });
    QString historyProblem;
    QObject::connect(&all, &AllSources::HistoryUnavailable, [&historyProblem](const QString& reason) {
        if (historyProblem.isEmpty()) {
            historyProblem = reason;
        }
    });
    QObject::connect(&all, &AllSources::Finished, &app, [&app] { app.exit(); });
    QObject::connect(&interrupts, &Interrupts::Interrupted, &all, [&](int which) {
        caughtSignal = which;
        all.Cancel();
    });

    all.Start(jobs, options.missing);
    if (all.IsRunning()) {
        app.exec();
    }
    console.Finish();
    if (caughtSignal != 0) {
        status = ExitStatusForSignal(caughtSignal);
    } else if (console.OutputFailed()) {
        if (!outputLost) {
            OutputError(console.OutputError());
        }
        status = WorstStatus(status, kExitTransferError);
    }
    if (!historyProblem.isEmpty()) {
        std::fprintf(stderr, "tessaly-fetch: history is not kept: %s\n", qUtf8Printable(historyProblem));
    }
    return status;
}

int ListSources(const QList<Source>& sources)
{
    for (int i = 0; i < sources.size(); ++i) {
        const Source& source = sources.at(i);
        // The options, when the source has any, as they are read and in their usual order; a field
        // that cannot be read as it stands.
        const SourceOptionsParse options = ParseSourceOptions(source.OptionsField());
        const QString shown = options.Ok() ? FormatSourceOptions(options.options) : source.OptionsField();
        QString line = QStringLiteral("%1\t%2\t%3").arg(i + 1).arg(source.name, source.urlTemplate);
        if (!shown.isEmpty()) {
            line += QLatin1Char('\t') + shown;
        }
        line += QLatin1Char('\n');
        std::fputs(qUtf8Printable(line), stdout);
    }
    return Flushed(kExitAllOk);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaly-fetch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    Interrupts interrupts;
    // Output to a pipe whose reader is gone fails like any other output that cannot be written,
    // instead of killing the runner in the middle of a day.
    std::signal(SIGPIPE, SIG_IGN);

    const Parsed parsed = Parse(app.arguments().mid(1));
    if (!parsed.error.isEmpty()) {
        return UsageError(parsed.error + QStringLiteral(" (see --help)"));
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(qUtf8Printable(HelpText()), stdout);
        return Flushed(kExitAllOk);
    }
    if (options.version) {
        std::printf("tessaly-fetch %s\n", TESSALY_VERSION);
        return Flushed(kExitAllOk);
    }

    // The window's own list unless told otherwise; read the way the window reads it, so an installed
    // program's first start makes the user's list from the installed default here too.
    const FolderItem sourcesFile =
        options.sourcesFile.isEmpty() ? SourcesFileLocation() : FolderItem(QDir(options.sourcesFile).absolutePath());
    QStringList lines;
    bool readable = false;
    if (options.sourcesFile.isEmpty()) {
        readable = LoadSourcesFile(lines);
    } else {
        readable = ReadSourcesFileAt(sourcesFile, lines);
    }
    const QList<Source> sources = SourcesFromLines(lines);
    WarnAboutSourcesRead(sources);
    if (!readable) {
        return UsageError(QStringLiteral("cannot read the sources file %1").arg(sourcesFile.Path()));
    }
    if (options.list) {
        return ListSources(sources);
    }
    if (sources.isEmpty()) {
        return UsageError(QStringLiteral("the sources file %1 holds no sources").arg(sourcesFile.Path()));
    }
    const int row = options.all ? -1 : FindSource(sources, options.source);
    if (row < 0 && !options.all) {
        return UsageError(QStringLiteral("unknown source \"%1\" (see --list)").arg(options.source));
    }
    // One source is read here; with --all each source is read as its turn comes, and the days are
    // checked against the computer's today first.
    SourceOptions sourceOptions;
    if (!options.all) {
        const QString problem = ReadOptions(sources.at(row), sourceOptions);
        if (!problem.isEmpty()) {
            return UsageError(problem);
        }
    }
    const Date today = options.all ? Clock::Now() : TodayOf(sourceOptions);
    const std::optional<Date> first = ParseDay(options.first, today);
    if (!first && options.all && FindSource(sources, options.first) >= 0) {
        return UsageError(
            QStringLiteral("--all takes no SOURCE, only FIRST [LAST], and \"%1\" is a source").arg(options.first));
    }
    if (!first) {
        return UsageError(QStringLiteral("\"%1\" is no day (use M/D/YYYY, YYYY-MM-DD, today, yesterday or today-N)")
                              .arg(options.first));
    }
    const std::optional<Date> last = options.last.isEmpty() ? first : ParseDay(options.last, today);
    if (!last) {
        return UsageError(QStringLiteral("\"%1\" is no day (use M/D/YYYY, YYYY-MM-DD, today, yesterday or today-N)")
                              .arg(options.last));
    }
    if (*first > *last) {
        return UsageError(QStringLiteral("the first day comes after the last"));
    }

    QString proxyError;
    const ProxyChoice proxy = ProxyChoice::Make(
        options,
        [] {
            // The window's file: only read here, never set aside.
            MainWindowSettings settings;
            QString notice;
            ReadMainSettings(settings, UserFiles::Unreadable::Leave, &notice);
            if (!notice.isEmpty()) {
                std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(notice));
            }
            return settings.proxy;
        },
        QProcessEnvironment::systemEnvironment(), proxyError);
    if (!proxyError.isEmpty()) {
        return UsageError(proxyError + QStringLiteral(" (see --help)"));
    }

    // Every run of this command is set up here, one source's or each server's of --all.
    const AllSources::Prepare prepare = [&proxy, &options](DownloadRun& run) {
        run.SetProxySource([proxy](const QString& url) { return proxy.For(url); });
        run.SetSkipExisting(options.skipExisting);
        run.SetOverrides({options.delayMilliseconds, options.retries, options.maxFailures, options.followRedirects});
        run.Client()->InactivityTimeoutMs = options.timeoutSeconds * 1000;
        QObject::connect(&run, &DownloadRun::Notice, [](const QString& text) {
            std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(text));
        });
    };
    if (options.all) {
        return FetchAllSources(app, interrupts, options, sources, prepare);
    }

    const QString folderPath = QDir(options.folder).absolutePath();
    if (Interrupts::Pending()) {
        return ExitStatusForSignal(Interrupts::LastSignal());
    }

    DownloadRun run;
    prepare(run);
    SourceFetch fetch(&run);

    Console console(!options.quiet && ::isatty(STDERR_FILENO) == 1);
    // What ended the run early besides a transfer error: a signal, or lines that could not be
    // written (a run whose results are lost must not look like a good one).
    int caughtSignal = 0;
    bool outputLost = false;
    const auto print = Printer(console, outputLost, fetch);
    if (options.json) {
        QObject::connect(&run, &DownloadRun::DayDone, [&print, source = sources.at(row).name](const DayReport& report) {
            print(JsonLine(source, report));
        });
    } else {
        QObject::connect(&run, &DownloadRun::Log, print);
    }
    QObject::connect(&fetch, &SourceFetch::DayStarted, [&console](qint64 number, qint64 count, const QString& name) {
        console.DayStarted(number, count, name);
    });
    QObject::connect(&run, &DownloadRun::Received, [&console](qint64 bytes, qint64) { console.Received(bytes); });
    QObject::connect(&run, &DownloadRun::Waiting,
                     [&console](const QString& why, qint64 milliseconds) { console.Waiting(why, milliseconds); });

    int status = kExitAllOk;
    QObject::connect(&fetch, &SourceFetch::Finished, &app, [&](DownloadRun::Outcome outcome, int) {
        if (outcome == DownloadRun::Outcome::NoFileName) {
            console.Finish();
            std::fprintf(stderr, "tessaly-fetch: Error extracting file name from URL\n");
        }
        status = StatusOf(outcome, fetch.DaysNotOk(), caughtSignal);
        if (outputLost && caughtSignal == 0) {
            status = kExitTransferError;
        }
        app.exit(status);
    });

    QObject::connect(&interrupts, &Interrupts::Interrupted, &fetch, [&](int which) {
        caughtSignal = which;
        fetch.Cancel();
    });

    // The days go into the history the window keeps too; one that cannot be kept is said once.
    std::unique_ptr<HistoryRecorder> history;
    QString historyProblem;
    if (!options.noHistory) {
        history = std::make_unique<HistoryRecorder>();
        history->Watch(&run);
        QObject::connect(history.get(), &HistoryRecorder::Unavailable,
                         [&historyProblem](const QString& reason) { historyProblem = reason; });
        history->BeginRun(sources.at(row), folderPath);
    }

    fetch.Start(sources.at(row), *first, *last, folderPath, options.missing);
    // A run can end inside Start (nothing left to fetch, or an unusable folder); exit() before
    // exec() would be lost, so only a run still going needs the event loop.
    if (fetch.IsRunning()) {
        app.exec();
    }
    if (history) {
        history->Flush();
    }
    console.Finish();
    if (console.OutputFailed() && !outputLost && caughtSignal == 0) {
        OutputError(console.OutputError());
        status = kExitTransferError;
    }
    if (!historyProblem.isEmpty()) {
        std::fprintf(stderr, "tessaly-fetch: history is not kept: %s\n", qUtf8Printable(historyProblem));
    }
    return status;
}
