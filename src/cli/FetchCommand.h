#pragma once

#include "core/base/Date.h"
#include "core/download/Source.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a tessaly-fetch command line asks for, read without touching files or the network.
namespace FetchCommand {

// Exit statuses of the runner.
constexpr int kExitAllOk = 0;          // every day OK or skipped
constexpr int kExitSomeDaysFailed = 1; // at least one day was not OK; the run went on
constexpr int kExitTransferError = 2;  // a transfer error, an unusable folder or unwritable output ended the run
constexpr int kExitUsage = 64;         // the command line asks for something impossible; nothing was sent
constexpr int kExitHangUp = 129;       // SIGHUP (the terminal closed) cancelled the run
constexpr int kExitInterrupted = 130;  // SIGINT or SIGTERM cancelled the run

// The exit status of a run cancelled by `signal`.
int ExitStatusForSignal(int signal);

// The worse of two exit statuses, for a run of several sources: an interruption (130, 129) is worst,
// then a usage error (64), a transfer error (2), a day that failed (1) and all well (0).
int WorstStatus(int a, int b);

struct Options
{
    QString source;
    QString first;
    QString last; // empty: the same day as `first`
    QString folder = QStringLiteral(".");
    // -d was given: with --all, the folder that holds a folder per source.
    bool folderGiven = false;
    // --all: every source of the sources file, and no SOURCE argument.
    bool all = false;
    // Only the days whose file is not in the folder.
    bool missing = false;
    QString sourcesFile; // empty: the window's own sources file
    bool list = false;
    bool skipExisting = false;
    bool noProxy = false;
    // The web proxy named by --proxy; empty when none was.
    QString proxy;
    // One JSON object per day on standard output instead of the log text.
    bool json = false;
    // Keep no history of the run's days.
    bool noHistory = false;
    bool quiet = false;
    int timeoutSeconds = 60;
    // Over every source's own options for this run: the pause between files, how often a day is
    // asked again, how many failed days in a row stop the run, and following redirects.
    std::optional<qint64> delayMilliseconds;
    std::optional<int> retries;
    std::optional<int> maxFailures;
    bool followRedirects = false;
    // --option KEY=VALUE, in order: the options of a URL template given as SOURCE.
    QStringList sourceOptions;
    // One desktop notification at the end of a run that saved new files or had failures.
    bool notify = false;
    bool help = false;
    bool version = false;
};

struct Parsed
{
    Options options;
    // Empty when the command line is good; else one line saying what is wrong.
    QString error;
};

// Reads the arguments after the program's name.
Parsed Parse(const QStringList& arguments);

// The --help text; `sourcesFile` is where the program's own list of sources is.
QString HelpText(const QString& sourcesFile);

// SOURCE is a URL template rather than a source's name: anything with "://".
bool IsUrlTemplate(const QString& source);

// The source a URL template given as SOURCE stands for: named by its URL's host, with `options`
// (KEY=VALUE each) as its options field and no referer.
Source SourceFromTemplate(const QString& urlTemplate, const QStringList& options);

// A day named on the command line: "M/D/YYYY" (as in the window), "YYYY-MM-DD", "today",
// "yesterday" or "today-N" (N days before `today`). Nothing for anything else.
std::optional<Date> ParseDay(const QString& text, const Date& today);

// The row of `sources` that `text` names: a source name matched exactly, else matched without
// regard to letter case, else a number as --list shows them (from 1). -1 when none.
int FindSource(const QList<Source>& sources, const QString& text);

} // namespace FetchCommand
