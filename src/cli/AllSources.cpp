#include "cli/AllSources.h"

#include "cli/AllSourcesPlan.h"
#include "core/history/SourceFetch.h"
#include "core/download/DayResult.h"
#include "core/history/HistoryRecorder.h"

// The sources of one server and the one run they go through, one after the other.
struct AllSources::Server
{
    DownloadRun run;
    std::unique_ptr<HistoryRecorder> history;
    // Declared after the run and the recorder it uses, so that it goes before them.
    std::unique_ptr<SourceFetch> fetch;
    // Rows of the jobs, in order, and the next one to begin.
    QList<int> jobs;
    qsizetype next = 0;
    // The source being fetched, and its log text since its last complete line.
    QString source;
    QString line;
};

AllSources::AllSources(Prepare prepare, const QString& historyPath, QObject* parent)
    : QObject(parent), _prepare(std::move(prepare)), _historyPath(historyPath)
{
}

AllSources::~AllSources() = default;

int AllSources::RunningCount() const
{
    int running = 0;
    for (const auto& server : _servers) {
        running += server->fetch->IsRunning() ? 1 : 0;
    }
    return running;
}

void AllSources::Start(const QList<Job>& jobs, bool onlyMissing)
{
    Cancel();
    _servers.clear();
    _jobs = jobs;
    _onlyMissing = onlyMissing;
    _running = true;
    _cancelled = false;
    _done = 0;
    ++_generation;

    QList<Source> sources;
    for (const Job& job : jobs) {
        sources.append(job.source);
    }
    // The server of a source whose URL holds the date is taken from its first day.
    for (const QList<int>& rows : AllSourcesPlan::ByServer(sources, jobs.isEmpty() ? Date() : jobs.first().first)) {
        auto server = std::make_unique<Server>();
        Server* s = server.get();
        s->jobs = rows;
        if (_prepare) {
            _prepare(s->run);
        }
        if (!_historyPath.isEmpty()) {
            s->history = std::make_unique<HistoryRecorder>(_historyPath);
            s->history->Watch(&s->run);
            connect(s->history.get(), &HistoryRecorder::Unavailable, this, &AllSources::HistoryUnavailable);
        }
        s->fetch = std::make_unique<SourceFetch>(&s->run);
        connect(&s->run, &DownloadRun::Log, this, [this, s](const QString& text) {
            // The run logs a day in two texts; other sources' lines must not come between them.
            s->line += text;
            const qsizetype end = s->line.lastIndexOf(QLatin1Char('\n'));
            if (end < 0) {
                return;
            }
            const QStringList lines = s->line.left(end).split(QLatin1Char('\n'));
            s->line.remove(0, end + 1);
            for (const QString& line : lines) {
                Q_EMIT Line(s->source, line + QLatin1Char('\n'));
            }
        });
        connect(&s->run, &DownloadRun::DayDone, this,
                [this, s](const DayReport& report) { Q_EMIT DayDone(s->source, report); });
        connect(&s->run, &DownloadRun::Received, this,
                [this, s](qint64 bytes, qint64) { Q_EMIT Received(s->source, bytes); });
        connect(s->fetch.get(), &SourceFetch::DayStarted, this,
                [this, s](qint64 number, qint64 count, const QString& fileName) {
                    Q_EMIT DayStarted(s->source, number, count, fileName);
                });
        connect(s->fetch.get(), &SourceFetch::Finished, this,
                [this, s](DownloadRun::Outcome outcome, int errorCode) { SourceDone(s, outcome, errorCode); });
        _servers.push_back(std::move(server));
    }
    for (const auto& server : _servers) {
        if (!_cancelled) {
            StartNext(server.get());
        }
    }
    FinishIfDone();
}

void AllSources::StartNext(Server* server)
{
    if (_cancelled || server->next >= server->jobs.size()) {
        return;
    }
    const Job& job = _jobs.at(server->jobs.at(server->next++));
    server->source = job.source.name;
    server->line.clear();
    if (server->history) {
        server->history->BeginRun(job.source, job.folder);
    }
    server->fetch->Start(job.source, job.first, job.last, job.folder, _onlyMissing);
}

void AllSources::SourceDone(Server* server, DownloadRun::Outcome outcome, int errorCode)
{
    if (!server->line.isEmpty()) {
        // A line the run left open still belongs to its source.
        Q_EMIT Line(server->source, server->line + QLatin1Char('\n'));
        server->line.clear();
    }
    ++_done;
    Q_EMIT SourceFinished(server->source, outcome, errorCode, server->fetch->DaysNotOk());
    if (_cancelled || server->next >= server->jobs.size()) {
        FinishIfDone();
        return;
    }
    // The next source of this server from the event loop, not from inside the last one's end.
    QMetaObject::invokeMethod(
        this,
        [this, server, generation = _generation] {
            if (generation == _generation) {
                StartNext(server);
                FinishIfDone();
            }
        },
        Qt::QueuedConnection);
}

void AllSources::Cancel()
{
    if (!_running) {
        return;
    }
    _cancelled = true;
    for (const auto& server : _servers) {
        server->fetch->Cancel();
    }
    FinishIfDone();
}

void AllSources::FinishIfDone()
{
    if (!_running) {
        return;
    }
    for (const auto& server : _servers) {
        if (server->fetch->IsRunning() || (!_cancelled && server->next < server->jobs.size())) {
            return;
        }
    }
    _running = false;
    for (const auto& server : _servers) {
        if (server->history) {
            server->history->Flush();
        }
    }
    Q_EMIT Finished();
}
