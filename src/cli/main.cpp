// tessaly-fetch: the download run from the command line, for schedulers and scripts.
#include "cli/Console.h"
#include "cli/DayJson.h"
#include "cli/FetchCommand.h"
#include "cli/Interrupts.h"
#include "cli/ProxyChoice.h"
#include "core/base/Clock.h"
#include "core/download/DownloadRun.h"
#include "core/download/Schedule.h"
#include "core/download/SourceOptions.h"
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
        lines = ParseSourcesFile(sourcesFile.ReadAll(&readable));
    }
    const QList<Source> sources = SourcesFromLines(lines);
    if (!readable) {
        return UsageError(QStringLiteral("cannot read the sources file %1").arg(sourcesFile.Path()));
    }
    if (options.list) {
        return ListSources(sources);
    }
    if (sources.isEmpty()) {
        return UsageError(QStringLiteral("the sources file %1 holds no sources").arg(sourcesFile.Path()));
    }
    const int row = FindSource(sources, options.source);
    if (row < 0) {
        return UsageError(QStringLiteral("unknown source \"%1\" (see --list)").arg(options.source));
    }
    const Source& source = sources.at(row);
    const SourceOptionsParse sourceOptions = ParseSourceOptions(source.OptionsField());
    if (!sourceOptions.Ok()) {
        return UsageError(
            QStringLiteral("the options of source \"%1\" cannot be read: %2").arg(source.name, sourceOptions.error));
    }
    if (!sourceOptions.options.unknown.isEmpty()) {
        std::fprintf(stderr, "tessaly-fetch: source \"%s\": options not known, ignored: %s\n",
                     qUtf8Printable(source.name),
                     qUtf8Printable(sourceOptions.options.unknown.join(QStringLiteral("; "))));
    }
    // "today" is the source's: the latest day it has released, in its own time zone.
    const QDate released = Schedule::LatestReleasedDay(sourceOptions.options, Clock::CurrentDateTime());
    const Date today(released.year(), released.month(), released.day());
    const std::optional<Date> first = ParseDay(options.first, today);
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

    // A folder that cannot be made shows up as the first day's file error, like an unwritable one.
    const QString folderPath = QDir(options.folder).absolutePath();
    QDir().mkpath(folderPath);
    if (Interrupts::Pending()) {
        return ExitStatusForSignal(Interrupts::LastSignal());
    }

    DownloadRun run;
    run.SetProxySource([proxy](const QString& url) { return proxy.For(url); });
    run.SetSkipExisting(options.skipExisting);
    run.SetOverrides({options.delayMilliseconds, options.retries, options.maxFailures, options.followRedirects});
    run.Client()->InactivityTimeoutMs = options.timeoutSeconds * 1000;

    Console console(!options.quiet && ::isatty(STDERR_FILENO) == 1);
    // What ended the run early besides a transfer error: a signal, or lines that could not be
    // written (a run whose results are lost must not look like a good one).
    int caughtSignal = 0;
    bool outputLost = false;
    auto print = [&](const QString& text) {
        console.Log(text);
        if (console.OutputFailed() && !outputLost) {
            outputLost = true;
            OutputError(console.OutputError());
            // Not from inside the run's own signal: the run ends once its handler has returned.
            QMetaObject::invokeMethod(&run, &DownloadRun::Cancel, Qt::QueuedConnection);
        }
    };
    if (options.json) {
        QObject::connect(&run, &DownloadRun::DayDone, [&print, source = sources.at(row).name](const DayReport& report) {
            const QByteArray sha256 = report.savedPath.isEmpty() ? QByteArray() : DayJson::FileSha256(report.savedPath);
            print(QString::fromUtf8(DayJson::Line(source, report, sha256)));
        });
    } else {
        QObject::connect(&run, &DownloadRun::Log, print);
    }
    QObject::connect(&run, &DownloadRun::DayStarted, [&console](qint64 number, qint64 count, const QString& name) {
        console.DayStarted(number, count, name);
    });
    QObject::connect(&run, &DownloadRun::Received, [&console](qint64 bytes, qint64) { console.Received(bytes); });
    QObject::connect(&run, &DownloadRun::Waiting,
                     [&console](const QString& why, qint64 milliseconds) { console.Waiting(why, milliseconds); });
    QObject::connect(&run, &DownloadRun::Notice, [&console](const QString& text) { console.Notice(text); });

    int status = kExitAllOk;
    QObject::connect(&run, &DownloadRun::Finished, &app, [&](DownloadRun::Outcome outcome, int) {
        switch (outcome) {
        case DownloadRun::Outcome::AllDaysDone:
            status = run.DaysNotOk() > 0 ? kExitSomeDaysFailed : kExitAllOk;
            break;
        case DownloadRun::Outcome::TransferError:
            status = kExitTransferError;
            break;
        case DownloadRun::Outcome::Cancelled:
            status = caughtSignal != 0 ? ExitStatusForSignal(caughtSignal) : kExitTransferError;
            break;
        case DownloadRun::Outcome::Stopped:
            status = kExitSomeDaysFailed;
            break;
        case DownloadRun::Outcome::NoFileName:
            console.Finish();
            std::fprintf(stderr, "tessaly-fetch: Error extracting file name from URL\n");
            status = kExitTransferError;
            break;
        }
        if (outputLost && caughtSignal == 0) {
            status = kExitTransferError;
        }
        app.exit(status);
    });

    QObject::connect(&interrupts, &Interrupts::Interrupted, &run, [&](int which) {
        caughtSignal = which;
        run.Cancel();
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

    run.Start(sources.at(row), *first, *last, FolderItem(folderPath));
    // A run can end inside Start (nothing left to fetch, or an unusable folder); exit() before
    // exec() would be lost, so only a run still going needs the event loop.
    if (run.IsRunning()) {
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
