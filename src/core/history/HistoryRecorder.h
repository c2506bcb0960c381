#pragma once

#include "core/history/History.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;
class Source;
struct DayReport;

// Keeps the history of the days it is told about, written from a thread of its own so that a run
// never waits for the disk. Days are written in batches: a transaction at most every
// CommitIntervalMs, and at the end of each run.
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

    // A run of `source` into `folder` begins: `folder` becomes the source's remembered folder.
    // Several sources may be in one run, one after another or at once.
    void BeginRun(const Source& source, const QString& folder);
    // A day of `source` in `folder` is decided; the report carries its file's hash.
    void Record(const Source& source, const QString& folder, const DayReport& report);
    // The run is over: what is queued is written without waiting for the next batch.
    void EndRun();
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
    void Post(Command command);
    void DeliverProblem();
    static void Work(Shared* shared, HistoryRecorder* owner);

    QString _path;
    bool _saidThisRun = false;
    std::unique_ptr<Shared> _shared;
    QThread* _thread = nullptr;
};
