#pragma once

#include "core/history/History.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <memory>

class DownloadRun;
class QThread;
class Source;
struct DayReport;

// Keeps the history of the runs it follows, written from a thread of its own so that a run never
// waits for the disk. While a day's body is being downloaded that thread reads the file along as
// it grows and hashes it, so even a very large file's SHA-256 is ready about when its last byte
// is; days are written in batches (a transaction at most every CommitIntervalMs, and at the end
// of each run).
//
// A history that cannot be kept (a file that is locked, read-only, corrupt, of a newer schema, a
// folder that cannot be made) never stops a run: the days go unrecorded and Unavailable is raised,
// once per run, on the owner's thread.
class HistoryRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int CommitIntervalMs = 100;

    explicit HistoryRecorder(const QString& path = History::DefaultPath(), QObject* parent = nullptr);
    // Writes whatever is still queued first.
    ~HistoryRecorder() override;

    QString Path() const { return _path; }

    // Records every day `run` decides from now on.
    void Watch(DownloadRun* run);
    // A run of `source` into `folder` begins: its days belong to them, and `folder` becomes the
    // source's remembered folder.
    void BeginRun(const Source& source, const QString& folder);
    // Waits until everything handed over so far is written or has failed, then raises
    // Unavailable if that is still to be said for this run.
    void Flush();

Q_SIGNALS:
    void Unavailable(const QString& reason);
    // Days were written: a reader of the history sees them from now on.
    void Written();

private:
    struct Command;
    struct Shared;
    void BodyStarted(const QString& path);
    void DayDone(const DayReport& report);
    void RunFinished();
    void Post(Command command);
    void DeliverProblem();
    static void Work(Shared* shared, HistoryRecorder* owner);

    QString _path;
    QString _source;
    QString _urlTemplate;
    QString _folder;
    bool _saidThisRun = false;
    std::unique_ptr<Shared> _shared;
    QThread* _thread = nullptr;
};
