// tessaly-fetch: the download run from the command line, for schedulers and scripts. It reads the
// command line, builds one fetch request and prints what the core reports.
#include "cli/CommandRequest.h"
#include "cli/FetchCommand.h"
#include "cli/Interrupts.h"
#include "cli/ProxyChoice.h"
#include "cli/RunOutput.h"
#include "cli/SourcesCheck.h"
#include "core/base/Clock.h"
#include "core/history/History.h"
#include "core/settings/MainSettings.h"
#include "core/settings/SourcesFile.h"

#include "TessalyVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

using namespace FetchCommand;

void Say(const QString& line)
{
    std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(line));
}

int UsageError(const QString& message)
{
    Say(message);
    return kExitUsage;
}

// `status`, once what went to standard output has reached it; output that was lost is a failure.
int Flushed(int status)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Say(QStringLiteral("cannot write to standard output: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO))));
        return kExitTransferError;
    }
    return status;
}

int ListSources(const QList<Source>& sources)
{
    for (int i = 0; i < sources.size(); ++i) {
        const Source& source = sources.at(i);
        // The options, when the source has any, as they are read and in their usual order; a field
        // that cannot be read as it stands. Always five fields, the empty ones too, so that a script
        // finds each in its column.
        const QString shown = source.OptionsOk() ? FormatSourceOptions(source.Options()) : source.OptionsField();
        const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                                 .arg(i + 1)
                                 .arg(source.name, source.urlTemplate, source.referer, shown);
        std::fputs(qUtf8Printable(line), stdout);
    }
    return Flushed(kExitAllOk);
}

// The folders each source's files went to last, as the history remembers them; none when it
// cannot be read.
QHash<QString, QString> RememberedFolders()
{
    History history;
    return history.Open(History::DefaultPath(), History::Mode::ReadOnly) ? history.RememberedFolders()
                                                                         : QHash<QString, QString>();
}

// The window's settings file: only read here, never set aside.
ProxySettings WindowProxy()
{
    MainWindowSettings settings;
    QString notice;
    ReadMainSettings(settings, UserFiles::Unreadable::Leave, &notice);
    if (!notice.isEmpty()) {
        Say(notice);
    }
    return settings.proxy;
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
        std::fputs(qUtf8Printable(HelpText(SourcesFileLocation().Path())), stdout);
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
    // A URL template needs no list of sources.
    const bool fromTemplate = !options.all && !options.list && IsUrlTemplate(options.source);
    if (!readable && !fromTemplate) {
        return UsageError(QStringLiteral("cannot read the sources file %1").arg(sourcesFile.Path()));
    }
    if (options.list) {
        return ListSources(sources);
    }
    if (sources.isEmpty() && !fromTemplate) {
        return UsageError(QStringLiteral("the sources file %1 holds no sources").arg(sourcesFile.Path()));
    }

    CommandRequest command = CommandRequest::Make(options, sources, Clock::CurrentDateTime(), Say, RememberedFolders);
    if (!command.usageError.isEmpty()) {
        return UsageError(command.usageError);
    }
    QString proxyError;
    const ProxyChoice proxy =
        ProxyChoice::Make(options, WindowProxy, QProcessEnvironment::systemEnvironment(), proxyError);
    if (!proxyError.isEmpty()) {
        return UsageError(proxyError + QStringLiteral(" (see --help)"));
    }
    if (Interrupts::Pending()) {
        return ExitStatusForSignal(Interrupts::LastSignal());
    }

    FetchRequest& request = command.request;
    request.settings.proxy = [proxy](const QString& url) { return proxy.For(url); };
    request.settings.skipExisting = options.skipExisting;
    request.settings.overrides = {options.delayMilliseconds, options.retries, options.maxFailures,
                                  options.followRedirects};
    request.settings.timeoutMs = options.timeoutSeconds * 1000;
    request.historyPath = options.noHistory ? QString() : History::DefaultPath();
    request.hashFiles = options.json;

    RunOutput output(options, interrupts);
    return output.Fetch(app, request, command.sourceLeftOut ? kExitUsage : kExitAllOk);
}
