#pragma once

#include "core/download/DownloadRun.h"
#include "core/fetch/FetchRequest.h"
#include "core/fetch/RunSummary.h"

#include <QHash>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class HistoryRecorder;
struct DayReport;

// The one way in for fetching: given a FetchRequest, groups its jobs by server, plans each job's
// days, runs them and reports every day as a value. Jobs whose URLs name one server (scheme, host
// and port) go one after the other through one DownloadRun, so a server never has more than one
// connection from the request; the servers are fetched at the same time. What ends one job (a
// transfer error, a URL that names no file) never stops the others; Cancel stops them all.
//
// Each day is told to the history (when the request names one) with its file's SHA-256, computed
// once while the body arrives (DayHasher); each job's folder becomes its source's remembered one.
// A history that cannot be kept never stops a run: HistoryUnavailable says why, once per Start.
//
// Signals name the job's source. Log carries the run's texts as they come (a day's line in two
// texts: "NAME ... " when it starts, then its result); Line the same as whole lines, never mixed
// with another job's. DayDone follows a day's Log, with the report complete. SourceFinished comes
// after the job's last DayDone; Finished exactly once per Start, after every job has finished and
// the history has been written, possibly inside Start (nothing to fetch) or Cancel.
class Fetcher : public QObject
{
    Q_OBJECT
public:
    explicit Fetcher(QObject* parent = nullptr);
    ~Fetcher() override;

    // Starts `request`; a request still going is cancelled first.
    void Start(const FetchRequest& request);
    // Cancels every job: the days in flight end "Cancelled", jobs not begun are not begun.
    void Cancel();

    bool IsRunning() const { return _running; }
    // Jobs fetching now, jobs finished, and all of them.
    int RunningCount() const;
    int DoneCount() const { return _done; }
    int Count() const { return int(_request.jobs.size()); }
    // Days of this request, every job together, that ended in anything but "OK" or a skip.
    int DaysNotOk() const { return _daysNotOk; }
    // The request of the last Start.
    const FetchRequest& Request() const { return _request; }
    // What the days of the last Start came to so far: every job together, and one source's.
    const RunSummary& Summary() const { return _summary; }
    RunSummary SummaryOf(const QString& source) const { return _summaries.value(source); }

Q_SIGNALS:
    // A request begins: the counts of the one before are gone.
    void Started();
    void Log(const QString& source, const QString& text);
    // A whole line of a job's log, line end included.
    void Line(const QString& source, const QString& line);
    // The day's number among the job's days, and their count.
    void DayStarted(const QString& source, qint64 number, qint64 count, const QString& fileName);
    // The day's body starts (again) in the temporary file at `path` (see DownloadRun::BodyStarted).
    void BodyStarted(const QString& source, const QString& path);
    // Body bytes of the day so far, and the announced total (0 when none).
    void Received(const QString& source, qint64 bytes, qint64 total);
    void Waiting(const QString& source, const QString& why, qint64 milliseconds);
    void DayDone(const QString& source, const DayReport& report);
    // Something the user should know that is no day's result, one line without a line end.
    void Notice(const QString& source, const QString& text);
    // `daysNotOk` counts the job's days that ended in anything but "OK" or a skip.
    void SourceFinished(const QString& source, DownloadRun::Outcome outcome, int errorCode, int daysNotOk);
    void HistoryUnavailable(const QString& reason);
    // Days were written to the history: a reader sees them from now on.
    void HistoryWritten();
    void Finished();

private:
    struct Server;
    void StartNext(Server* server);
    void DayReported(Server* server, const DayReport& report);
    void JobEnded(Server* server, DownloadRun::Outcome outcome, int errorCode);
    void SourceDone(Server* server);
    void FinishIfDone();

    FetchRequest _request;
    std::unique_ptr<HistoryRecorder> _history;
    std::vector<std::unique_ptr<Server>> _servers;
    bool _running = false;
    bool _cancelled = false;
    int _done = 0;
    int _daysNotOk = 0;
    RunSummary _summary;
    QHash<QString, RunSummary> _summaries;
    // Tells a call queued for an earlier Start from one for this one.
    quint64 _generation = 0;
};
