// tessaly-fetch: the download run from the command line, for schedulers and scripts.
#include "cli/FetchCommand.h"
#include "core/base/Clock.h"
#include "core/download/DownloadRun.h"
#include "core/http/HTTPSocket.h"
#include "core/settings/MainSettings.h"
#include "core/settings/SourcesFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace FetchCommand;

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int)
{
    g_interrupted = 1;
    const char byte = 1;
    // Nothing to do about a full pipe: one byte in it is enough.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void InstallSignalHandlers()
{
    if (::pipe(g_signalPipe) == 0) {
        for (int fd : g_signalPipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int UsageError(const QString& message)
{
    std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(message));
    return kExitUsage;
}

// Standard output gets whole log lines, each flushed as it is complete; standard error, when it
// is a terminal, a progress line that the log lines never tear.
class Console
{
public:
    explicit Console(bool showProgress) : _progress(showProgress) {}

    void Log(const QString& text)
    {
        _line += text;
        if (!_line.endsWith(QLatin1Char('\n'))) {
            return;
        }
        ClearProgress();
        const QByteArray bytes = _line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        _line.clear();
    }

    void DayStarted(qint64 number, qint64 count, const QString& name)
    {
        _day = QStringLiteral("day %1 of %2: %3").arg(number).arg(count).arg(name);
        _bytes = 0;
        Draw();
    }

    void Received(qint64 bytes)
    {
        _bytes = bytes;
        // A terminal needs no more than a few redraws a second.
        if (!_sinceDraw.isValid() || _sinceDraw.elapsed() >= 100) {
            Draw();
        }
    }

    void Finish()
    {
        if (!_line.isEmpty()) {
            Log(QStringLiteral("\n"));
        }
        ClearProgress();
    }

private:
    void Draw()
    {
        if (!_progress) {
            return;
        }
        std::fprintf(stderr, "\r\033[K%s, %lld bytes", qUtf8Printable(_day), static_cast<long long>(_bytes));
        std::fflush(stderr);
        _drawn = true;
        _sinceDraw.start();
    }

    void ClearProgress()
    {
        if (_drawn) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            _drawn = false;
        }
    }

    bool _progress;
    bool _drawn = false;
    QString _line;
    QString _day;
    qint64 _bytes = 0;
    QElapsedTimer _sinceDraw;
};

int ListSources(const QList<Source>& sources)
{
    for (int i = 0; i < sources.size(); ++i) {
        const QString line =
            QStringLiteral("%1\t%2\t%3\n").arg(i + 1).arg(sources.at(i).name, sources.at(i).urlTemplate);
        std::fputs(qUtf8Printable(line), stdout);
    }
    std::fflush(stdout);
    return kExitAllOk;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaly-fetch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    InstallSignalHandlers();

    const Parsed parsed = Parse(app.arguments().mid(1));
    if (!parsed.error.isEmpty()) {
        return UsageError(parsed.error + QStringLiteral(" (see --help)"));
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(qUtf8Printable(HelpText()), stdout);
        return kExitAllOk;
    }
    if (options.version) {
        std::printf("tessaly-fetch %s\n", TESSALY_VERSION);
        return kExitAllOk;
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
        lines = ParseSources(sourcesFile.ReadAll(&readable));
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
    const Date today = Clock::Now();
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

    // A folder that cannot be made shows up as the first day's file error, like an unwritable one.
    const QString folderPath = QDir(options.folder).absolutePath();
    QDir().mkpath(folderPath);
    if (g_interrupted) {
        return kExitInterrupted;
    }

    MainWindowSettings settings;
    if (!options.noProxy) {
        ReadMainSettings(settings);
    }
    const ProxySettings proxy = options.noProxy ? ProxySettings() : settings.proxy;

    DownloadRun run;
    run.SetProxySource([proxy] { return proxy; });
    run.SetSkipExisting(options.skipExisting);
    run.Client()->InactivityTimeoutMs = options.timeoutSeconds * 1000;

    Console console(!options.quiet && ::isatty(STDERR_FILENO));
    QObject::connect(&run, &DownloadRun::Log, [&console](const QString& text) { console.Log(text); });
    QObject::connect(&run, &DownloadRun::DayStarted, [&console](qint64 number, qint64 count, const QString& name) {
        console.DayStarted(number, count, name);
    });
    QObject::connect(&run, &DownloadRun::Received, [&console](qint64 bytes, qint64) { console.Received(bytes); });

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
            status = kExitInterrupted;
            break;
        case DownloadRun::Outcome::NoFileName:
            console.Finish();
            std::fprintf(stderr, "tessaly-fetch: Error extracting file name from URL\n");
            status = kExitTransferError;
            break;
        }
        app.exit(status);
    });

    QSocketNotifier interrupts(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &run, [&run] {
        char drain[16];
        while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
        }
        run.Cancel();
    });

    run.Start(sources.at(row), *first, *last, FolderItem(folderPath));
    // A run can end inside Start (nothing left to fetch, or an unusable folder); exit() before
    // exec() would be lost, so only a run still going needs the event loop.
    if (run.IsRunning()) {
        app.exec();
    }
    console.Finish();
    return status;
}
