/*
 * Carries a FetchRequest to its end. Start groups the jobs per server with
 * AllSourcesPlan::ByServer, wires each server's DownloadRun, DayHasher and SourceFetch to this
 * object's signals, and begins each server's first job. A day goes from the run to the hasher and
 * then to DayReported, which records, counts and announces it. A job ends in SourceDone only when
 * both SourceFetch::Finished has come and the hasher has no report pending, whichever happens
 * last. SourceDone queues the server's next job, and FinishIfDone ends the request once no server
 * is busy or has jobs left.
 */
#include "core/fetch/Fetcher.h"

#include "core/base/Clock.h"
#include "core/download/DayHasher.h"
#include "core/download/DayResult.h"
#include "core/download/MissingDays.h"
#include "core/download/PageLink.h"
#include "core/download/SourceFetch.h"
#include "core/fetch/AllSourcesPlan.h"
#include "core/history/History.h"
#include "core/history/HistoryRecorder.h"

#include <optional>

// The jobs of one server and the one run they go through, one after the other.
struct Fetcher::Server
{
    // Hashing is on when a history is kept or the request asks for hashes; every server of one
    // Start gets the same setting.
    explicit Server(bool hashing) : hasher(hashing) {}

    DownloadRun run;
    DayHasher hasher;
    // Declared after the run it drives, so that it goes before it.
    std::unique_ptr<SourceFetch> fetch;
    // Rows of the jobs, in order, and the next one to begin.
    QList<int> jobs;
    // StartNext takes jobs[next] and advances it, so next equal to jobs.size() means this server
    // has nothing left to begin.
    qsizetype next = 0;
    // The job being fetched, and its log text since its last complete line.
    int job = -1;
    QString source;
    QString line;
    // The job's run has ended; the job ends once its last report is hashed.
    std::optional<std::pair<DownloadRun::Outcome, int>> ended;
    // True from StartNext to SourceDone. SourceDone returns at once when it is false, so a job is
    // ended only once even though two paths lead there.
    bool busy = false;
};

Fetcher::Fetcher(QObject* parent) : QObject(parent) {}

Fetcher::~Fetcher()
{
    // The runs go before the history they would report to.
    _servers.clear();
}

// Each server runs at most one job at a time, so this never exceeds the number of servers.
int Fetcher::RunningCount() const
{
    int running = 0;
    for (const auto& server : _servers) {
        running += server->busy ? 1 : 0;
    }
    return running;
}

void Fetcher::Start(const FetchRequest& request)
{
    // Drops the previous request's servers after cancelling them, so their runs and connections
    // are gone before the new request's state is set.
    Cancel();
    _servers.clear();
    _request = request;
    _running = true;
    _cancelled = false;
    _done = 0;
    _daysNotOk = 0;
    _summary = RunSummary();
    _summaries.clear();
    // Queued next-job calls made for the previous request carry the old number and are then
    // ignored.
    ++_generation;
    Q_EMIT Started();
    if (!_request.historyPath.isEmpty()) {
        // The recorder is kept across Starts with the same history path; a new path gets a new
        // recorder with its signals connected.
        if (!_history || _history->Path() != _request.historyPath) {
            _history = std::make_unique<HistoryRecorder>(_request.historyPath);
            connect(_history.get(), &HistoryRecorder::Unavailable, this, &Fetcher::HistoryUnavailable);
            connect(_history.get(), &HistoryRecorder::Written, this, &Fetcher::HistoryWritten);
        }
    } else {
        _history.reset();
    }
    const bool hashing = _history != nullptr || _request.hashFiles;

    // The server of a source whose URL holds the date is taken from its first day.
    Date day;
    // With no jobs, `day` stays default-constructed and ByServer gets an empty source list.
    if (!_request.jobs.isEmpty()) {
        const FetchJob& first = _request.jobs.first();
        day = first.days.isEmpty() ? first.first : Date::FromQDate(first.days.first());
    }
    // Each element holds the row indices into _request.jobs of one server's jobs.
    for (const QList<int>& rows : AllSourcesPlan::ByServer(_request.Sources(), day)) {
        auto server = std::make_unique<Server>(hashing);
        Server* s = server.get();
        s->jobs = rows;
        const FetchSettings& settings = _request.settings;
        s->run.SetProxySource(settings.proxy);
        s->run.SetSkipExisting(settings.skipExisting);
        s->run.SetOverrides(settings.overrides);
        s->run.SetTimeout(settings.timeoutMs);
        s->fetch = std::make_unique<SourceFetch>(&s->run);
        connect(&s->run, &DownloadRun::Log, this, [this, s](const QString& text) {
            Q_EMIT Log(s->source, text);
            // The run logs a day in two texts; other jobs' lines must not come between them.
            s->line += text;
            // For example, "NAME ... " alone has no line end and waits here; the next text "OK\n"
            // makes "NAME ... OK\n", which goes out as one Line and leaves `line` empty.
            const qsizetype end = s->line.lastIndexOf(QLatin1Char('\n'));
            if (end < 0) {
                return;
            }
            const QStringList lines = s->line.left(end).split(QLatin1Char('\n'));
            // Only the text after the last line end is kept for the next text to complete.
            s->line.remove(0, end + 1);
            for (const QString& line : lines) {
                Q_EMIT Line(s->source, line + QLatin1Char('\n'));
            }
        });
        connect(&s->run, &DownloadRun::BodyStarted, &s->hasher, &DayHasher::FollowBody);
        connect(&s->run, &DownloadRun::BodyStarted, this,
                [this, s](const QString& path) { Q_EMIT BodyStarted(s->source, path); });
        // DayDone goes to the hasher, not here, so DayReported receives the report through Hashed
        // with its hash filled in.
        connect(&s->run, &DownloadRun::DayDone, &s->hasher, &DayHasher::Complete);
        connect(&s->hasher, &DayHasher::Hashed, this, [this, s](const DayReport& report) { DayReported(s, report); });
        connect(&s->run, &DownloadRun::Received, this,
                [this, s](qint64 bytes, qint64 total) { Q_EMIT Received(s->source, bytes, total); });
        connect(&s->run, &DownloadRun::Waiting, this,
                [this, s](const QString& why, qint64 ms) { Q_EMIT Waiting(s->source, why, ms); });
        connect(&s->run, &DownloadRun::Notice, this,
                [this, s](const QString& text) { Q_EMIT Notice(s->source, text); });
        connect(s->fetch.get(), &SourceFetch::DayStarted, this,
                [this, s](qint64 number, qint64 count, const QString& fileName) {
                    Q_EMIT DayStarted(s->source, number, count, fileName);
                });
        connect(s->fetch.get(), &SourceFetch::Finished, this,
                [this, s](DownloadRun::Outcome outcome, int errorCode) { JobEnded(s, outcome, errorCode); });
        _servers.push_back(std::move(server));
    }
    // A Cancel made by a slot during an earlier server's start keeps the remaining servers from
    // beginning.
    for (const auto& server : _servers) {
        if (!_cancelled) {
            StartNext(server.get());
        }
    }
    // With no jobs, no server is busy, so Finished is emitted before Start returns.
    FinishIfDone();
}

void Fetcher::StartNext(Server* server)
{
    if (_cancelled || server->next >= server->jobs.size()) {
        return;
    }
    // Post-increment: the row taken is the current one, and `next` already points past it.
    server->job = server->jobs.at(server->next++);
    const FetchJob& job = _request.jobs.at(server->job);
    server->source = job.source.name;
    server->line.clear();
    // Clearing the previous job's end keeps a report of the new job from ending it early.
    server->ended.reset();
    server->busy = true;
    if (_history) {
        _history->BeginRun(job.source, job.folder);
    }
    // Chosen days are always fetched as given, whatever onlyMissing says.
    const bool onlyMissing = _request.onlyMissing && job.days.isEmpty();
    QHash<QDate, QString> savedNames;
    // The saved names come only from days whose history holds an OK row, each with the file name
    // of its latest OK.
    if (onlyMissing && !_request.historyPath.isEmpty() && DayFileName(job.source, job.first).isEmpty()) {
        // The file's name comes from the day's page: the history knows what each day was saved as.
        History history;
        if (history.Open(_request.historyPath, History::Mode::ReadOnly)) {
            const QHash<QDate, DayHistory> days =
                history.Days(job.source.name, job.folder, job.first.ToQDate(), job.last.ToQDate());
            for (auto it = days.cbegin(); it != days.cend(); ++it) {
                if (it->everOk) {
                    savedNames.insert(it.key(), it->okFileName);
                }
            }
        }
    }
    const DayPlan plan =
        job.Plan(onlyMissing, _request.onlyMissing ? MissingDays::FilesIn(job.folder) : QSet<QString>(),
                 Clock::CurrentDateTime(), savedNames);
    server->fetch->Start(job.source, plan, job.folder);
}

void Fetcher::DayReported(Server* server, const DayReport& report)
{
    // A report before any job has begun has no job to record it under.
    if (server->job < 0) {
        return;
    }
    const FetchJob& job = _request.jobs.at(server->job);
    if (_history) {
        _history->Record(job.source, job.folder, report);
    }
    _summary.Add(report.result);
    // Summaries are keyed by source name, so two jobs of the same name add up into one.
    _summaries[server->source].Add(report.result);
    Q_EMIT DayDone(server->source, report);
    // The job already ended and this was its last pending report, so the job is finished now.
    if (server->ended && server->hasher.Pending() == 0) {
        SourceDone(server);
    }
}

void Fetcher::JobEnded(Server* server, DownloadRun::Outcome outcome, int errorCode)
{
    server->ended = std::pair{outcome, errorCode};
    // With reports still pending, the last DayReported call finishes the job instead.
    if (server->hasher.Pending() == 0) {
        SourceDone(server);
    }
}

void Fetcher::SourceDone(Server* server)
{
    if (!server->busy) {
        return;
    }
    server->busy = false;
    if (!server->line.isEmpty()) {
        // A line the run left open still belongs to its job.
        Q_EMIT Line(server->source, server->line + QLatin1Char('\n'));
        server->line.clear();
    }
    ++_done;
    const int daysNotOk = server->fetch->DaysNotOk();
    _daysNotOk += daysNotOk;
    // `ended` is always set here; see the two callers.
    const auto [outcome, errorCode] = *server->ended;
    Q_EMIT SourceFinished(server->source, outcome, errorCode, daysNotOk);
    // A cancelled request begins no further job. Otherwise the request finishes only when every
    // server is idle.
    if (_cancelled || server->next >= server->jobs.size()) {
        FinishIfDone();
        return;
    }
    // The next job of this server from the event loop, not from inside the last one's end.
    QMetaObject::invokeMethod(
        this,
        [this, server, generation = _generation] {
            // A call queued before a later Start belongs to servers already destroyed, so it does
            // nothing.
            if (generation == _generation) {
                StartNext(server);
                FinishIfDone();
            }
        },
        Qt::QueuedConnection);
}

void Fetcher::Cancel()
{
    if (!_running) {
        return;
    }
    // Stops StartNext from beginning jobs and makes FinishIfDone ignore the jobs not yet begun.
    _cancelled = true;
    for (const auto& server : _servers) {
        server->fetch->Cancel();
    }
    // Finishes here only if no server is busy; otherwise the last SourceDone emits Finished.
    FinishIfDone();
}

void Fetcher::FinishIfDone()
{
    if (!_running) {
        return;
    }
    for (const auto& server : _servers) {
        // A server keeps the request open while busy, or while it has jobs left and nothing is
        // cancelled.
        if (server->busy || (!_cancelled && server->next < server->jobs.size())) {
            return;
        }
    }
    // Cleared before Finished is emitted, so any later call returns at once and Finished comes
    // once per Start.
    _running = false;
    if (_history) {
        _history->EndRun();
        _history->Flush();
    }
    Q_EMIT Finished();
}
