#include "core/history/HistoryRecorder.h"

#include "core/base/Clock.h"
#include "core/download/DayResult.h"
#include "core/download/DownloadRun.h"
#include "core/download/Source.h"
#include "core/history/Sha256.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct HistoryRecorder::Command
{
    enum class Type
    {
        Begin, // open the store if it is not, remember the folder
        Body,  // a day's body starts in the file at `path`
        Day,   // a day is decided; `path` is where its file was saved (empty: none)
        Flush, // write what is queued now
        Stop,
    };
    Type type = Type::Flush;
    QString path;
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

// How much of a growing file is read in one go before the queue is looked at again.
constexpr qint64 kReadPiece = 1 << 20;
constexpr qint64 kBuffer = 1 << 18;
// How often a file being followed is looked at for new bytes while nothing else happens: soon
// while bytes keep coming, less often while a server keeps the day waiting.
constexpr int kFollowPollMs = 1;
constexpr int kFollowPollMaxMs = 32;
// The history thread's nice value: above the run's, so that hashing never slows a download.
constexpr int kNice = 10;
// How often the queue is looked at while a run goes on.
constexpr int kRunPollMs = 4;
// The most days written in one transaction, and how long a program told to stop waits for the
// days still queued.
constexpr qsizetype kRecordPart = 2048;
constexpr qint64 kStoppingBudgetMs = 200;

// Reads a day's body as it grows and hashes it. The file is opened when it first can be (the run
// names it before it creates it). A body that starts again after bytes of it were read, or whose
// length at the end is not what was read, is hashed again from the saved file.
class Follower
{
public:
    ~Follower() { Close(); }

    void Start(const QString& path)
    {
        if (path == _path && _read == 0 && !_broken) {
            return;
        }
        _restarted = path == _path;
        Close();
        _path = path;
        _hash.Reset();
        _read = 0;
    }
    bool Following() const { return !_path.isEmpty(); }
    qint64 BytesRead() const { return _read; }

    // Reads what has arrived, up to `limit` bytes; false at the end of what is there.
    bool ReadSome(qint64 limit)
    {
        if (_path.isEmpty() || _broken) {
            return false;
        }
        if (_fd < 0) {
            _fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_CLOEXEC);
            if (_fd < 0) {
                return false;
            }
        }
        qint64 done = 0;
        while (done < limit) {
            const ssize_t n = ::read(_fd, _buffer.data(), size_t(qMin<qint64>(kBuffer, limit - done)));
            if (n > 0) {
                _hash.Add(_buffer.constData(), n);
                _read += n;
                done += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                _broken = n < 0;
                return false;
            }
        }
        return true;
    }

    // The hash of the day's file of `bytes` bytes, now saved at `savedPath`.
    QString Finish(const QString& savedPath, qint64 bytes)
    {
        QString hex;
        if (_fd >= 0 && !_restarted) {
            while (ReadSome(kReadPiece)) {
            }
            struct stat st
            {
            };
            if (!_broken && _read == bytes && ::fstat(_fd, &st) == 0 && st.st_size == bytes) {
                hex = _hash.HexResult();
            }
        }
        EndDay();
        return hex.isEmpty() ? Sha256::OfFile(savedPath) : hex;
    }

    void EndDay()
    {
        Close();
        _path.clear();
        _read = 0;
        _restarted = false;
    }

private:
    void Close()
    {
        if (_fd >= 0) {
            ::close(_fd);
            _fd = -1;
        }
        _broken = false;
    }

    QString _path;
    int _fd = -1;
    bool _restarted = false;
    bool _broken = false;
    qint64 _read = 0;
    Sha256 _hash;
    QByteArray _buffer = QByteArray(kBuffer, Qt::Uninitialized);
};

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

void HistoryRecorder::Watch(DownloadRun* run)
{
    connect(run, &DownloadRun::BodyStarted, this, &HistoryRecorder::BodyStarted);
    connect(run, &DownloadRun::DayDone, this, &HistoryRecorder::DayDone);
    connect(run, &DownloadRun::Finished, this, &HistoryRecorder::RunFinished);
}

void HistoryRecorder::BeginRun(const Source& source, const QString& folder)
{
    _source = source.name;
    _urlTemplate = source.urlTemplate;
    _folder = folder;
    _saidThisRun = false;
    Command begin;
    begin.type = Command::Type::Begin;
    begin.entry.source = _source;
    begin.entry.folder = folder;
    begin.entry.at = Clock::CurrentDateTime();
    Post(std::move(begin));
}

void HistoryRecorder::BodyStarted(const QString& path)
{
    Command body;
    body.type = Command::Type::Body;
    body.path = path;
    Post(std::move(body));
}

void HistoryRecorder::DayDone(const DayReport& report)
{
    Command day;
    day.type = Command::Type::Day;
    day.path = report.savedPath;
    HistoryEntry& e = day.entry;
    e.source = _source;
    e.urlTemplate = _urlTemplate;
    e.folder = _folder;
    e.day = report.day.ToQDate();
    e.fileName = report.fileName;
    e.kind = KindName(report.result.kind);
    e.result = LogText(report.result);
    e.status = report.result.status;
    e.code = report.result.code;
    e.bytes = report.result.bytes;
    e.at = Clock::CurrentDateTime();
    Post(std::move(day));
}

void HistoryRecorder::RunFinished()
{
    Post(Command());
}

void HistoryRecorder::Flush()
{
    quint64 ticket = 0;
    {
        QMutexLocker lock(&_shared->mutex);
        ticket = ++_shared->flushesAsked;
        Command flush;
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
    const bool now = command.type == Command::Type::Flush || command.type == Command::Type::Stop;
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
    // The run comes first: on a busy machine the hashing yields the processor to the download
    // and catches up when the download waits (Linux takes a nice value per thread).
    setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), kNice);
    // Ends after everything that hashes or writes has gone.
    struct ThreadEnd
    {
        ~ThreadEnd() { Sha256::ThreadDone(); }
    } threadEnd;
    History store;
    Follower follower;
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

    int pollMs = kFollowPollMs;
    bool inRun = false;
    bool behind = false;
    bool stop = false;
    while (!stop) {
        {
            QMutexLocker lock(&shared->mutex);
            if (shared->queue.isEmpty() && !behind) {
                if (follower.Following()) {
                    shared->wake.wait(&shared->mutex, pollMs);
                } else if (inRun || !pending.isEmpty()) {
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
            case Command::Type::Body:
                follower.Start(c.path);
                break;
            case Command::Type::Day:
                if (!c.path.isEmpty()) {
                    c.entry.sha256 = follower.Finish(c.path, c.entry.bytes);
                } else {
                    follower.EndDay();
                }
                if (pending.isEmpty()) {
                    sincePending.start();
                }
                pending.append(std::move(c.entry));
                break;
            case Command::Type::Flush:
                inRun = false;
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
        // While the file holds more than has been read, no waiting: the hash keeps up with the
        // download only if it reads as fast as it can.
        const qint64 before = follower.BytesRead();
        behind = follower.ReadSome(kReadPiece);
        pollMs = follower.BytesRead() != before ? kFollowPollMs : qMin(pollMs * 2, kFollowPollMaxMs);
    }
}
