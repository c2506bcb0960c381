#include "core/history/HistoryRecorder.h"

#include "core/base/Clock.h"
#include "core/download/DayResult.h"
#include "core/download/Source.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

struct HistoryRecorder::Command
{
    enum class Type
    {
        Begin,  // open the store if it is not, remember the folder
        Day,    // a day is decided
        EndRun, // the run is over: write what is queued
        Flush,  // write what is queued now, and say so by `flushTicket`
        Stop,
    };
    Type type = Type::Flush;
    HistoryEntry entry;
    quint64 flushTicket = 0;
};

struct HistoryRecorder::Shared
{
    QString path;
    QMutex mutex;
    QWaitCondition wake;
    QWaitCondition flushed;
    QList<Command> queue;
    quint64 flushesAsked = 0;
    quint64 flushesDone = 0;
    // The thread waits for nothing but the next command.
    bool idle = false;
    // Why the history is not kept, waiting to be said on the owner's thread.
    QString problem;
};

namespace {

// How often the queue is looked at while a run goes on.
constexpr int kRunPollMs = 4;
// The most days written in one transaction, and how long a program told to stop waits for the
// days still queued.
constexpr qsizetype kRecordPart = 2048;
constexpr qint64 kStoppingBudgetMs = 200;

} // namespace

HistoryRecorder::HistoryRecorder(const QString& path, QObject* parent)
    : QObject(parent), _path(path), _shared(std::make_unique<Shared>())
{
    _shared->path = path;
    Shared* shared = _shared.get();
    _thread = QThread::create([shared, this] { Work(shared, this); });
    _thread->setObjectName(QStringLiteral("history"));
    _thread->start();
}

HistoryRecorder::~HistoryRecorder()
{
    Command stop;
    stop.type = Command::Type::Stop;
    Post(std::move(stop));
    _thread->wait();
    delete _thread;
}

void HistoryRecorder::BeginRun(const Source& source, const QString& folder)
{
    _saidThisRun = false;
    Command begin;
    begin.type = Command::Type::Begin;
    begin.entry.source = source.name;
    begin.entry.folder = folder;
    begin.entry.at = Clock::CurrentMoment();
    Post(std::move(begin));
}

void HistoryRecorder::Record(const Source& source, const QString& folder, const DayReport& report)
{
    Command day;
    day.type = Command::Type::Day;
    HistoryEntry& e = day.entry;
    e.source = source.name;
    e.urlTemplate = source.urlTemplate;
    e.folder = folder;
    e.day = report.day.ToQDate();
    e.fileName = report.fileName;
    e.kind = KindName(report.result.kind);
    e.result = LogText(report.result);
    e.status = report.result.status;
    e.code = report.result.code;
    e.bytes = report.result.bytes;
    e.sha256 = report.sha256;
    e.puzzle = report.puzzle;
    e.modified = report.lastModified;
    e.at = Clock::CurrentMoment();
    Post(std::move(day));
}

void HistoryRecorder::EndRun()
{
    Command end;
    end.type = Command::Type::EndRun;
    Post(std::move(end));
}

void HistoryRecorder::Flush()
{
    quint64 ticket = 0;
    {
        QMutexLocker lock(&_shared->mutex);
        ticket = ++_shared->flushesAsked;
        Command flush;
        flush.type = Command::Type::Flush;
        flush.flushTicket = ticket;
        _shared->queue.append(std::move(flush));
        _shared->wake.wakeOne();
        while (_shared->flushesDone < ticket) {
            _shared->flushed.wait(&_shared->mutex);
        }
    }
    DeliverProblem();
}

void HistoryRecorder::Post(Command command)
{
    // During a run the thread looks at the queue every few milliseconds anyway: waking it for
    // each day would cost a switch of threads per day, more than the day's own work.
    const bool now = command.type != Command::Type::Day && command.type != Command::Type::Begin;
    QMutexLocker lock(&_shared->mutex);
    _shared->queue.append(std::move(command));
    if (now || _shared->idle) {
        _shared->wake.wakeOne();
    }
}

void HistoryRecorder::DeliverProblem()
{
    QString problem;
    {
        QMutexLocker lock(&_shared->mutex);
        problem.swap(_shared->problem);
    }
    if (problem.isEmpty() || _saidThisRun) {
        return;
    }
    _saidThisRun = true;
    Q_EMIT Unavailable(problem);
}

void HistoryRecorder::Work(Shared* shared, HistoryRecorder* owner)
{
    History store;
    QList<HistoryEntry> pending;
    QElapsedTimer sincePending;
    QList<Command> commands;

    auto complain = [&](const QString& problem) {
        {
            QMutexLocker lock(&shared->mutex);
            shared->problem = problem;
        }
        QMetaObject::invokeMethod(
            owner, [owner] { owner->DeliverProblem(); }, Qt::QueuedConnection);
    };
    // Since the program was told to stop (History::StopWaiting): it gets a short while to write
    // what is queued, then the rest is left unwritten and said to be.
    QElapsedTimer sinceStopped;
    auto write = [&] {
        if (pending.isEmpty()) {
            return;
        }
        qsizetype done = 0;
        while (done < pending.size() && store.IsOpen()) {
            if (History::WaitingStopped()) {
                if (!sinceStopped.isValid()) {
                    sinceStopped.start();
                }
                if (sinceStopped.elapsed() > kStoppingBudgetMs) {
                    complain(QStringLiteral("the run was stopped before %1 of its days could be recorded")
                                 .arg(pending.size() - done));
                    break;
                }
            }
            // In parts, so that a long stretch of days (skipped ones come fast) never holds a
            // stop for long.
            const QList<HistoryEntry> part = pending.mid(done, kRecordPart);
            if (!store.Record(part)) {
                complain(store.Error());
                // Opened afresh at the next run: the trouble may have passed by then.
                store.Close();
                break;
            }
            done += part.size();
        }
        if (done > 0 && store.IsOpen()) {
            QMetaObject::invokeMethod(
                owner, [owner] { Q_EMIT owner->Written(); }, Qt::QueuedConnection);
        }
        pending.clear();
    };

    bool inRun = false;
    bool stop = false;
    while (!stop) {
        {
            QMutexLocker lock(&shared->mutex);
            if (shared->queue.isEmpty()) {
                if (inRun || !pending.isEmpty()) {
                    const qint64 left = CommitIntervalMs - sincePending.elapsed();
                    shared->wake.wait(&shared->mutex,
                                      pending.isEmpty() ? kRunPollMs : qBound(qint64(0), left, qint64(kRunPollMs)));
                } else {
                    shared->idle = true;
                    while (shared->queue.isEmpty()) {
                        shared->wake.wait(&shared->mutex);
                    }
                    shared->idle = false;
                }
            }
            commands.swap(shared->queue);
        }
        quint64 flushTicket = 0;
        for (Command& c : commands) {
            switch (c.type) {
            case Command::Type::Begin:
                inRun = true;
                write();
                if (!store.IsOpen() && !store.Open(shared->path)) {
                    complain(store.Error());
                } else if (!store.RememberFolder(c.entry.source, c.entry.folder, c.entry.at)) {
                    complain(store.Error());
                    store.Close();
                }
                break;
            case Command::Type::Day:
                if (pending.isEmpty()) {
                    sincePending.start();
                }
                pending.append(std::move(c.entry));
                break;
            case Command::Type::EndRun:
                inRun = false;
                write();
                break;
            case Command::Type::Flush:
                write();
                flushTicket = qMax(flushTicket, c.flushTicket);
                break;
            case Command::Type::Stop:
                write();
                stop = true;
                break;
            }
        }
        commands.clear();
        if (flushTicket > 0) {
            QMutexLocker lock(&shared->mutex);
            shared->flushesDone = qMax(shared->flushesDone, flushTicket);
            shared->flushed.wakeAll();
        }
        if (!pending.isEmpty() && sincePending.elapsed() >= CommitIntervalMs) {
            write();
        }
    }
}
