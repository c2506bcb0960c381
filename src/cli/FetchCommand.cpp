/*
 * Turns the tessaly-fetch command line into Options using QCommandLineParser. It checks each value
 * and how the options combine with the positional arguments, and returns the first problem as text
 * instead of exiting. The option definitions sit in one struct used by both Parse and HelpText, so
 * the help lists exactly the options the parser accepts. The other functions serve the callers.
 * They tell a URL template from a source name and build a Source from a template. They also read a
 * day counted from a given today, find a source by name or number, and rank exit statuses so the
 * worst one wins.
 */
#include "cli/FetchCommand.h"

#include "core/base/TextUtils.h"
#include "core/download/SourceOptions.h"

#include <QCommandLineParser>
#include <QDate>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>

namespace FetchCommand {

namespace {

// This bounds N in today-N. Three million days is over eight thousand years, so the count stays
// well within QDate's day arithmetic; ParseDay also turns down any result before year 1000.
constexpr qint64 kMaxDaysBack = 3'000'000;
// One day in seconds, 86400: the largest --timeout.
constexpr int kMaxTimeoutSeconds = 24 * 60 * 60;
// The upper bound shared by --retries and --max-failures, small enough for the int cast.
constexpr qint64 kMaxCount = 1000000;

// A fresh set of definitions is built for each Parse and HelpText. The order in AddTo's addOptions
// call is the order the help lists them in.
struct Definitions
{
    QCommandLineOption dir{
        {QStringLiteral("d"), QStringLiteral("dir")},
        QStringLiteral("Save the files in FOLDER (created if missing; default: the current folder); with --all, "
                       "each source's in FOLDER/NAME."),
        QStringLiteral("FOLDER")};
    QCommandLineOption all{QStringLiteral("all"),
                           QStringLiteral("Fetch every source of the sources file (give no SOURCE), each into "
                                          "FOLDER/NAME with -d, else into the folder its files went to last, "
                                          "else into ~/Tessaly/NAME.")};
    QCommandLineOption missing{QStringLiteral("missing"),
                               QStringLiteral("Fetch only the days whose file is not in the folder, whoever put it "
                                              "there, and that the source's schedule publishes; the others are "
                                              "not logged.")};
    QCommandLineOption sources{QStringLiteral("sources"),
                               QStringLiteral("Read the sources from FILE instead of the program's sources.txt."),
                               QStringLiteral("FILE")};
    QCommandLineOption list{QStringLiteral("list"),
                            QStringLiteral("List the sources (number, name, URL template, options) and exit.")};
    QCommandLineOption skipExisting{QStringLiteral("skip-existing"),
                                    QStringLiteral("Do not fetch a day whose file is already in the folder.")};
    QCommandLineOption noProxy{
        QStringLiteral("no-proxy"),
        QStringLiteral("Connect directly, ignoring the settings file's proxy and the proxy variables.")};
    QCommandLineOption proxy{
        QStringLiteral("proxy"),
        QStringLiteral("Fetch through the web proxy at URL, [http://][NAME[:PASSWORD]@]HOST[:PORT] "
                       "(port 1080 when none is given), whatever else names a proxy."),
        QStringLiteral("URL")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print one JSON object per day on standard output instead of the log "
                                           "text.")};
    QCommandLineOption noHistory{QStringLiteral("no-history"),
                                 QStringLiteral("Record nothing in the history of fetched days.")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("Show no progress line on a terminal.")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Give up on a server that sends nothing for SECONDS (default 60)."),
                               QStringLiteral("SECONDS")};
    QCommandLineOption delay{QStringLiteral("delay"),
                             QStringLiteral("Pause SECONDS (such as 2 or 0.5) between the end of one file and the next "
                                            "request, whatever the source's wait option says (default 1)."),
                             QStringLiteral("SECONDS")};
    QCommandLineOption retries{QStringLiteral("retries"),
                               QStringLiteral("Ask a day again at most N times after a 429 or 503 answer or a "
                                              "failure that may pass (default 3; 0: never)."),
                               QStringLiteral("N")};
    QCommandLineOption maxFailures{QStringLiteral("max-failures"),
                                   QStringLiteral("Stop the run after N days in a row that were neither OK nor "
                                                  "skipped (default 5; 0: never)."),
                                   QStringLiteral("N")};
    QCommandLineOption followRedirects{QStringLiteral("follow-redirects"),
                                       QStringLiteral("Follow redirects (301, 302, 303, 307, 308) up to 5 hops, "
                                                      "never from https to http.")};
    QCommandLineOption option{QStringLiteral("option"),
                              QStringLiteral("With a URL template as SOURCE: one of its options, such as days=mon-sat "
                                             "or kind=puz (may be given again)."),
                              QStringLiteral("KEY=VALUE")};
    QCommandLineOption notify{QStringLiteral("notify"),
                              QStringLiteral("At the end, send a desktop notification when new files were saved or "
                                             "days failed (nothing without a desktop session bus).")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version and exit.")};

    // sourcesFile only fills the %1 in the description. Parse passes an empty string because it
    // never shows the help.
    void AddTo(QCommandLineParser& parser, const QString& sourcesFile) const
    {
        parser.setApplicationDescription(
            QStringLiteral(
                "Fetches one dated file per day, from FIRST to LAST, for a source of sources.txt, or for a URL\n"
                "template given as SOURCE (its options with --option; its name is the URL's host).\n"
                "Days: M/D/YYYY, YYYY-MM-DD, today, yesterday or today-N (N days ago); LAST defaults "
                "to FIRST.\nStandard output gets one line per day, as in the window's log, or with --json one JSON "
                "object.\n"
                "Web proxy: --proxy URL; else the window's settings file, when its proxy is switched "
                "on;\nelse the environment: http_proxy for http URLs, https_proxy or HTTPS_PROXY for "
                "https URLs,\nexcept for the hosts listed in no_proxy or NO_PROXY. --no-proxy connects "
                "directly.\n"
                "With --all (tessaly-fetch [options] --all FIRST [LAST]) every source is fetched: those on\n"
                "different servers at the same time, those on one server one after the other; each log line\n"
                "starts with the source's name and a TAB (JSON lines are not prefixed).\n"
                "A source whose file carries no date finds it on the day's page (its options, --list shows\n"
                "them): link=href=\"([^\"]+\\.puz)\" takes the first match on the page, json=/puzzle/download\n"
                "the string at that JSON pointer, name=d-<YYYY><MM><DD>.puz names the saved file, and\n"
                "header=Accept: application/json adds a header line to every request (see tessaly(1)).\n"
                "Exit status: 0 every day OK or skipped, 1 some day not OK, 2 a transfer error (or output that\n"
                "cannot be written) ended the run, 64 a usage error, 129 hung up, 130 interrupted; with --all,\n"
                "the worst of the sources' (130 and 129 before 64, 2, 1 and 0).\n"
                "Sources: the program's list is %1 (shared with the window).\n"
                "Add a source there with File > Sources... in the window, or as one line of TAB-separated\n"
                "fields: NAME, URL template, referer (may be empty), options; for example\n"
                "  Daily<TAB>https://example.com/daily/dp<YY><MM><DD>.puz<TAB><TAB>days=mon-sat; kind=puz\n"
                "The manual page tessaly-fetch(1) says more.")
                .arg(sourcesFile));
        parser.addOptions({dir,     all,     missing,   sources, list,    skipExisting, proxy,
                           noProxy, json,    noHistory, delay,   retries, maxFailures,  followRedirects,
                           quiet,   timeout, option,    notify,  help,    version});
        parser.addPositionalArgument(
            QStringLiteral("SOURCE"),
            QStringLiteral("A source's name, its number as --list shows it, or a URL template (with ://)."));
        parser.addPositionalArgument(QStringLiteral("FIRST"), QStringLiteral("The first day."));
        // The third argument is the syntax shown in the usage line, which marks LAST as optional.
        parser.addPositionalArgument(QStringLiteral("LAST"), QStringLiteral("The last day."), QStringLiteral("[LAST]"));
    }
};

} // namespace

Parsed Parse(const QStringList& arguments)
{
    Parsed parsed;
    Options& o = parsed.options;
    const Definitions defs;
    QCommandLineParser parser;
    // A single-dash word such as -qd is read as the short options -q and -d, not as one long
    // option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    defs.AddTo(parser, QString());
    // The parser treats its first element as the program's name, so one is put before the given
    // arguments. parse, unlike process, reports failure through errorText and does not exit.
    if (!parser.parse(QStringList{QStringLiteral("tessaly-fetch")} + arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    o.help = parser.isSet(defs.help);
    o.version = parser.isSet(defs.version);
    // Help and version return before any other check, so --help shows the help even beside options
    // that contradict each other.
    if (o.help || o.version) {
        return parsed;
    }
    if (parser.isSet(defs.dir)) {
        o.folderGiven = true;
        o.folder = parser.value(defs.dir);
        // An empty folder is turned down, because QDir would read it as the current folder without
        // a word.
        if (o.folder.isEmpty()) {
            parsed.error = QStringLiteral("the folder of --dir is empty");
            return parsed;
        }
    }
    if (parser.isSet(defs.sources)) {
        o.sourcesFile = parser.value(defs.sources);
        if (o.sourcesFile.isEmpty()) {
            parsed.error = QStringLiteral("the file of --sources is empty");
            return parsed;
        }
    }
    o.list = parser.isSet(defs.list);
    o.all = parser.isSet(defs.all);
    o.missing = parser.isSet(defs.missing);
    o.skipExisting = parser.isSet(defs.skipExisting);
    o.noProxy = parser.isSet(defs.noProxy);
    o.json = parser.isSet(defs.json);
    if (parser.isSet(defs.proxy)) {
        o.proxy = parser.value(defs.proxy);
        // noProxy is read before --proxy is checked, so the contradiction is seen whichever order
        // the two came in.
        if (o.noProxy) {
            parsed.error = QStringLiteral("--proxy and --no-proxy contradict each other");
            return parsed;
        }
        // A value of only spaces counts as empty too.
        if (o.proxy.trimmed().isEmpty()) {
            parsed.error = QStringLiteral("the URL of --proxy is empty");
            return parsed;
        }
    }
    o.noHistory = parser.isSet(defs.noHistory);
    o.quiet = parser.isSet(defs.quiet);
    if (parser.isSet(defs.timeout)) {
        const auto seconds = ParseDecimal(parser.value(defs.timeout).toUtf8(), kMaxTimeoutSeconds);
        // Zero is turned away here: one second is the least timeout.
        if (!seconds || *seconds < 1) {
            parsed.error = QStringLiteral("--timeout takes a whole number of seconds from 1 to %1, not \"%2\"")
                               .arg(kMaxTimeoutSeconds)
                               .arg(parser.value(defs.timeout));
            return parsed;
        }
        o.timeoutSeconds = int(*seconds);
    }
    if (parser.isSet(defs.delay)) {
        o.delayMilliseconds = ParseWait(parser.value(defs.delay));
        // An unreadable delay leaves the value empty, and that is the error.
        if (!o.delayMilliseconds) {
            parsed.error = QStringLiteral("--delay takes a number of seconds from 0 to 86400, such as 2 or 0.5, "
                                          "not \"%1\"")
                               .arg(parser.value(defs.delay));
            return parsed;
        }
    }
    // Both counts share one check through pairs of definition and target field. A bad value
    // reports the option's first name, as in: --retries takes a whole number from 0 to 1000000,
    // not "x". Zero is allowed for both.
    for (const auto& [option, target] :
         {std::pair{&defs.retries, &o.retries}, std::pair{&defs.maxFailures, &o.maxFailures}}) {
        if (parser.isSet(*option)) {
            const auto count = ParseDecimal(parser.value(*option).toUtf8(), kMaxCount);
            if (!count) {
                parsed.error = QStringLiteral("--%1 takes a whole number from 0 to %2, not \"%3\"")
                                   .arg(option->names().constFirst())
                                   .arg(kMaxCount)
                                   .arg(parser.value(*option));
                return parsed;
            }
            *target = int(*count);
        }
    }
    o.followRedirects = parser.isSet(defs.followRedirects);
    o.notify = parser.isSet(defs.notify);
    o.sourceOptions = parser.values(defs.option);
    for (const QString& pair : std::as_const(o.sourceOptions)) {
        // Each pair needs an "=" and a key that is not blank. "kind=" passes with an empty value,
        // while "=puz" and "kind" fail.
        if (!pair.contains(QLatin1Char('=')) || pair.section(QLatin1Char('='), 0, 0).trimmed().isEmpty()) {
            parsed.error = QStringLiteral("--option takes KEY=VALUE, not \"%1\"").arg(pair);
            return parsed;
        }
    }
    const QStringList positional = parser.positionalArguments();
    // --list ends the checks here, so only --all or positional arguments conflict with it; other
    // options are accepted and left unused.
    if (o.list) {
        if (o.all) {
            parsed.error = QStringLiteral("--list and --all contradict each other");
        } else if (!positional.isEmpty()) {
            parsed.error = QStringLiteral("--list takes no SOURCE or dates");
        }
        return parsed;
    }
    // --option is only for a URL template. "--option kind=puz Daily today" fails because Daily has
    // no "://", and with --all there is no template.
    if (!o.sourceOptions.isEmpty() && (o.all || positional.isEmpty() || !IsUrlTemplate(positional.constFirst()))) {
        parsed.error = QStringLiteral("--option is for a URL template given as SOURCE; a named source keeps its "
                                      "options in the sources file");
        return parsed;
    }
    // With --all the positional arguments are FIRST [LAST]. A source name given first lands in
    // first, and CommandRequest::Make reports it when it names a listed source and is no day.
    if (o.all) {
        if (positional.isEmpty()) {
            parsed.error = QStringLiteral("missing the FIRST day");
        } else if (positional.size() > 2) {
            parsed.error = QStringLiteral("--all takes no SOURCE, only FIRST [LAST]: \"%1\"")
                               .arg(positional.join(QLatin1Char(' ')));
        } else {
            o.first = positional.at(0);
            // value(1) is empty when LAST is absent, and DaysOf then uses FIRST as the last day.
            o.last = positional.value(1);
        }
        return parsed;
    }
    // SOURCE and FIRST are both needed. With one argument, it is taken as SOURCE, so FIRST is the
    // one reported missing.
    if (positional.size() < 2) {
        parsed.error = positional.isEmpty() ? QStringLiteral("missing SOURCE and FIRST day")
                                            : QStringLiteral("missing the FIRST day");
        return parsed;
    }
    // Only the extras beyond LAST are named: for "a b c d e" the error quotes "d e".
    if (positional.size() > 3) {
        parsed.error = QStringLiteral("too many arguments: \"%1\"").arg(positional.mid(3).join(QLatin1Char(' ')));
        return parsed;
    }
    o.source = positional.at(0);
    o.first = positional.at(1);
    o.last = positional.value(2);
    return parsed;
}

QString HelpText(const QString& sourcesFile)
{
    const Definitions defs;
    QCommandLineParser parser;
    defs.AddTo(parser, sourcesFile);
    QString text = parser.helpText();
    // The parser names the program after argv[0]; the help names it after itself.
    text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: tessaly-fetch"));
    return text;
}

bool IsUrlTemplate(const QString& source)
{
    // "://" alone decides. A name containing it would be taken as a template too.
    return source.contains(QLatin1String("://"));
}

Source SourceFromTemplate(const QString& urlTemplate, const QStringList& options)
{
    const QString host = QUrl(urlTemplate.trimmed()).host();
    Source source(host.isEmpty() ? urlTemplate.trimmed() : host, urlTemplate.trimmed());
    QStringList pairs;
    for (const QString& pair : options) {
        pairs << pair.trimmed();
    }
    // The pairs are joined as in a sources file line: "days=mon-sat" and " kind=puz " give
    // "days=mon-sat; kind=puz".
    source.SetOptionsField(pairs.join(QStringLiteral("; ")));
    return source;
}

std::optional<Date> ParseDay(const QString& text, const Date& today)
{
    const QString t = text.trimmed();
    // today is rebuilt from its year, month and day alone, so every result carries only those
    // three fields.
    const Date midnight(today.Year(), today.Month(), today.Day());
    if (t == QLatin1String("today")) {
        return midnight;
    }
    if (t == QLatin1String("yesterday")) {
        return Date(midnight.Year(), midnight.Month(), midnight.Day() - 1);
    }
    if (t.startsWith(QLatin1String("today-"))) {
        const auto back = ParseDecimal(t.mid(6).toUtf8(), kMaxDaysBack);
        // The count must follow the dash directly: "today- 3" fails because trimming changes it,
        // and "today-" alone fails in ParseDecimal.
        if (!back || t.mid(6).trimmed() != t.mid(6)) {
            return std::nullopt;
        }
        // The count goes back by whole days through QDate, so months and years are crossed
        // correctly: today-10 on the 5th gives the 26th of the month before, or 25th when that
        // month has 30 days.
        const QDate day = midnight.ToQDate().addDays(-*back);
        // As in the YYYY-MM-DD branch, years below 1000 are turned down, so every accepted year
        // has four digits.
        if (day.year() < 1000) {
            return std::nullopt;
        }
        return Date::FromQDate(day);
    }
    // The pattern wants exactly four, two and two digits. A form with a one-digit month fails it
    // and is left to ParseDate.
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = iso.match(t);
    if (m.hasMatch()) {
        const int year = m.captured(1).toInt();
        const int month = m.captured(2).toInt();
        const int day = m.captured(3).toInt();
        // QDate::isValid turns down month 13, or day 31 in a month of 30 days.
        if (year < 1000 || !QDate::isValid(year, month, day)) {
            return std::nullopt;
        }
        return Date(year, month, day);
    }
    Date parsed;
    if (ParseDate(t, parsed)) {
        // The parsed day is rebuilt from its year, month and day, like today above.
        return Date(parsed.Year(), parsed.Month(), parsed.Day());
    }
    return std::nullopt;
}

int ExitStatusForSignal(int signal)
{
    // Any signal other than SIGHUP counts as an interrupt.
    return signal == SIGHUP ? kExitHangUp : kExitInterrupted;
}

int WorstStatus(int a, int b)
{
    // What a person must see first: a run cut short says nothing certain about any source; a
    // usage error needs the command line or the sources fixed; a transfer error may pass by itself.
    const auto rank = [](int status) {
        switch (status) {
        case kExitAllOk:
            return 0;
        case kExitSomeDaysFailed:
            return 1;
        case kExitTransferError:
            return 2;
        case kExitUsage:
            return 3;
        case kExitHangUp:
            return 4;
        case kExitInterrupted:
            return 5;
        }
        return 6;
    };
    // The higher rank wins, and equal ranks keep a: WorstStatus(kExitSomeDaysFailed, kExitUsage)
    // gives kExitUsage. A status not in the list ranks 6, above all the others.
    return rank(b) > rank(a) ? b : a;
}

int FindSource(const QList<Source>& sources, const QString& text)
{
    // An exact name is tried first, so two sources whose names differ only in case are each found
    // when typed exactly.
    for (int i = 0; i < sources.size(); ++i) {
        if (sources.at(i).name == text) {
            return i;
        }
    }
    // A name match of either kind wins over a number, so a source named "2" is found by name
    // before the second row is.
    for (int i = 0; i < sources.size(); ++i) {
        if (sources.at(i).name.compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    // The number is bounded by the count and counted from 1: "3" gives row 2. "0", a number above
    // the count, and one with spaces around it all give -1.
    const auto number = ParseDecimal(text.toUtf8(), sources.size());
    if (number && *number >= 1 && text.trimmed() == text) {
        return int(*number) - 1;
    }
    return -1;
}

} // namespace FetchCommand
