#pragma once

#include "core/base/Date.h"
#include "core/download/DownloadRun.h"
#include "core/download/Source.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct DayReport;

// Every source of a list fetched in one run. Sources whose URLs name one server (scheme, host and
// port) go one after the other through one DownloadRun, so a server never has more than one
// connection from the run; the servers are fetched at the same time. What ends one source (a
// transfer error, a URL that names no file) never stops the others; Cancel stops them all.
//
// Each server keeps its own history recorder (one run at a time each), so the days of every source
// are recorded and its folder remembered, as a run of that source alone would.
//
// Finished is raised exactly once per Start, after every source has finished and the history has
// been written; possibly inside Start (an empty list) or Cancel.
class AllSources : public QObject
{
    Q_OBJECT
public:
    struct Job
    {
        Source source;
        // Absolute; made when missing.
        QString folder;
        // The source's days: each source counts "today" from its own latest released day.
        Date first;
        Date last;
    };
    // Sets up a DownloadRun before its first source (proxy, time-out, skipping days that exist).
    using Prepare = std::function<void(DownloadRun&)>;

    // `historyPath` empty: no history is kept.
    AllSources(Prepare prepare, const QString& historyPath, QObject* parent = nullptr);
    ~AllSources() override;

    void Start(const QList<Job>& jobs, bool onlyMissing);
    // Cancels every source: the days in flight end "Cancelled", sources not begun are not begun.
    void Cancel();

    bool IsRunning() const { return _running; }
    // Sources fetching now, sources finished, and all of them.
    int RunningCount() const;
    int DoneCount() const { return _done; }
    int Count() const { return int(_jobs.size()); }

Q_SIGNALS:
    // A whole line of a source's log, line end included.
    void Line(const QString& source, const QString& line);
    void DayDone(const QString& source, const DayReport& report);
    // The day's number among the source's days of this run, and their count.
    void DayStarted(const QString& source, qint64 number, qint64 count, const QString& fileName);
    void Received(const QString& source, qint64 bytes);
    // `daysNotOk` counts the source's days that ended in anything but "OK" or a skip.
    void SourceFinished(const QString& source, DownloadRun::Outcome outcome, int errorCode, int daysNotOk);
    void HistoryUnavailable(const QString& reason);
    void Finished();

private:
    struct Server;
    void StartNext(Server* server);
    void SourceDone(Server* server, DownloadRun::Outcome outcome, int errorCode);
    void FinishIfDone();

    Prepare _prepare;
    QString _historyPath;
    QList<Job> _jobs;
    bool _onlyMissing = false;
    std::vector<std::unique_ptr<Server>> _servers;
    bool _running = false;
    bool _cancelled = false;
    int _done = 0;
    // Tells a call queued for an earlier Start from one for this one.
    quint64 _generation = 0;
};
