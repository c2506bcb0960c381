#include "cli/CommandRequest.h"

#include "core/download/Schedule.h"
#include "core/fetch/AllSourcesPlan.h"

#include <QDir>

#include <optional>

namespace {

using namespace FetchCommand;

// Why `source` cannot run (its options cannot be read); empty when it can. Options it does not
// know are named once.
QString OptionsProblem(const Source& source, const std::function<void(const QString&)>& say)
{
    if (!source.OptionsOk()) {
        return QStringLiteral("the options of source \"%1\" cannot be read: %2")
            .arg(source.name, source.OptionsProblem());
    }
    const QString referer = RefererWarning(source.referer);
    if (!referer.isEmpty()) {
        say(QStringLiteral("source \"%1\": the referer \"%2\": %3").arg(source.name, source.referer, referer));
    }
    if (!source.Options().unknown.isEmpty()) {
        say(QStringLiteral("source \"%1\": options not known, ignored: %2")
                .arg(source.name, source.Options().unknown.join(QStringLiteral("; "))));
    }
    return QString();
}

// The source's "today": the latest day it has released, in its own time zone (the computer's date
// for a source that names no release schedule).
Date TodayOf(const Source& source, const QDateTime& now)
{
    const QDate released = Schedule::LatestReleasedDay(source.Options(), now);
    return Date::FromQDate(released);
}

QString NoDay(const QString& text)
{
    return QStringLiteral("\"%1\" is no day (use M/D/YYYY, YYYY-MM-DD, today, yesterday or today-N)").arg(text);
}

// FIRST and LAST counted from `today`, or the usage error they make.
std::optional<std::pair<Date, Date>> DaysOf(const Options& options, const Date& today, QString* error)
{
    const std::optional<Date> first = ParseDay(options.first, today);
    if (!first) {
        *error = NoDay(options.first);
        return std::nullopt;
    }
    const std::optional<Date> last = options.last.isEmpty() ? first : ParseDay(options.last, today);
    if (!last) {
        *error = NoDay(options.last);
        return std::nullopt;
    }
    return std::pair{*first, *last};
}

} // namespace

CommandRequest CommandRequest::Make(const Options& options, const QList<Source>& listed, const QDateTime& now,
                                    const std::function<void(const QString&)>& say,
                                    const std::function<QHash<QString, QString>()>& remembered)
{
    CommandRequest made;
    // A URL template stands for a source of its own, in place of the list.
    const bool urlTemplate = !options.all && IsUrlTemplate(options.source);
    const QList<Source> sources =
        urlTemplate ? QList<Source>{SourceFromTemplate(options.source, options.sourceOptions)} : listed;
    const int row = urlTemplate ? 0 : options.all ? -1 : FindSource(sources, options.source);
    if (row < 0 && !options.all) {
        made.usageError = QStringLiteral("unknown source \"%1\" (see --list)").arg(options.source);
        return made;
    }
    // One source is read here; with --all each source is read in its turn, after the days have
    // been checked against the computer's today.
    if (!options.all) {
        made.usageError = OptionsProblem(sources.at(row), say);
        if (!made.usageError.isEmpty()) {
            return made;
        }
    }
    const Date today = options.all ? Date::FromDateTime(now) : TodayOf(sources.at(row), now);
    if (options.all && !ParseDay(options.first, today) && FindSource(sources, options.first) >= 0) {
        made.usageError =
            QStringLiteral("--all takes no SOURCE, only FIRST [LAST], and \"%1\" is a source").arg(options.first);
        return made;
    }
    const std::optional<std::pair<Date, Date>> days = DaysOf(options, today, &made.usageError);
    if (!days) {
        return made;
    }
    if (days->first > days->second) {
        made.usageError = QStringLiteral("the first day comes after the last");
        return made;
    }

    FetchRequest& request = made.request;
    request.onlyMissing = options.missing;
    if (!options.all) {
        request.jobs.append({sources.at(row), QDir(options.folder).absolutePath(), days->first, days->second, {}});
        return made;
    }
    // Without -d, each source goes where its files went last, as the window remembers it.
    const QString parent = options.folderGiven ? QDir(options.folder).absolutePath() : QString();
    const QHash<QString, QString> folders = parent.isEmpty() ? remembered() : QHash<QString, QString>();
    for (const Source& source : sources) {
        const QString problem = OptionsProblem(source, say);
        QString dayError;
        const std::optional<std::pair<Date, Date>> own = DaysOf(options, TodayOf(source, now), &dayError);
        if (!problem.isEmpty() || !own) {
            say(problem.isEmpty() ? dayError : problem);
            made.sourceLeftOut = true;
            continue;
        }
        request.jobs.append(
            {source,
             AllSourcesPlan::FolderFor(source.name, parent, folders.value(source.name), QDir::homePath()),
             own->first,
             own->second,
             {}});
    }
    return made;
}
