#include "core/download/DayHasher.h"

#include "core/base/Sha256.h"
#include "core/base/Threads.h"
#include "core/download/GrowingFileHash.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace {

// How much of a growing file is read in one go before the queue is looked at again.
constexpr qint64 kReadPiece = 1 << 20;
// How often a file being followed is looked at for new bytes while nothing else happens: soon
// while bytes keep coming, less often while a server keeps the day waiting.
constexpr int kFollowPollMs = 1;
constexpr int kFollowPollMaxMs = 32;
// The thread's nice value: above the run's, so that hashing never slows a download.
constexpr int kNice = 10;

} // namespace

struct DayHasher::Command
{
    enum class Type
    {
        Body, // a day's body starts in the file at `report.savedPath`
        Day,  // a day is decided
        Stop,
    };
    Type type = Type::Stop;
    QString bodyPath;
    DayReport report;
};

struct DayHasher::Shared
{
    QMutex mutex;
    QWaitCondition wake;
    QList<Command> queue;

    void Push(Command command)
    {
        QMutexLocker lock(&mutex);
        queue.append(std::move(command));
        wake.wakeOne();
    }
};

DayHasher::DayHasher(bool hashing, QObject* parent) : QObject(parent), _hashing(hashing) {}

void DayHasher::Push(Command command)
{
    // The thread starts with the first body it has to follow: a run of small files needs none.
    if (_thread == nullptr) {
        _shared = std::make_unique<Shared>();
        Shared* shared = _shared.get();
        _thread = QThread::create([shared, this] { Work(shared, this); });
        _thread->setObjectName(QStringLiteral("hash"));
        _thread->start();
    }
    _shared->Push(std::move(command));
}

DayHasher::~DayHasher()
{
    if (_thread == nullptr) {
        return;
    }
    {
        QMutexLocker lock(&_shared->mutex);
        _shared->queue.clear();
    }
    _shared->Push(Command());
    _thread->wait();
    delete _thread;
}

void DayHasher::FollowBody(const QString& path)
{
    if (!_hashing) {
        return;
    }
    _following = true;
    Push(Command{Command::Type::Body, path, DayReport()});
}

void DayHasher::Complete(const DayReport& report)
{
    ++_pending;
    if (!_hashing) {
        DayReport plain = report;
        plain.sha256.clear();
        plain.content.clear();
        Deliver(plain);
        return;
    }
    // A report that needs nothing of the thread (nothing saved, or hashed already from memory)
    // comes back at once while the thread has nothing of earlier days; else it goes through the
    // thread, so as not to overtake the ones still being hashed.
    const bool done = report.savedPath.isEmpty() || !report.sha256.isEmpty();
    if (done && _pending == 1 && !_following) {
        Deliver(report);
        return;
    }
    _following = false;
    Push(Command{Command::Type::Day, QString(), report});
}

void DayHasher::Deliver(const DayReport& report)
{
    --_pending;
    Q_EMIT Hashed(report);
}

void DayHasher::Work(Shared* shared, DayHasher* owner)
{
    // The run comes first: on a busy machine the hashing yields the processor to the download and
    // catches up when the download waits.
    Threads::LowerCurrentThreadPriority(kNice);
    GrowingFileHash follower;
    QList<Command> commands;
    int pollMs = kFollowPollMs;
    bool behind = false;
    for (;;) {
        {
            QMutexLocker lock(&shared->mutex);
            if (shared->queue.isEmpty() && !behind) {
                if (follower.Following()) {
                    shared->wake.wait(&shared->mutex, pollMs);
                } else {
                    while (shared->queue.isEmpty()) {
                        shared->wake.wait(&shared->mutex);
                    }
                }
            }
            commands.swap(shared->queue);
        }
        for (Command& c : commands) {
            switch (c.type) {
            case Command::Type::Body:
                follower.Start(c.bodyPath);
                break;
            case Command::Type::Day:
                if (c.report.savedPath.isEmpty() || !c.report.sha256.isEmpty()) {
                    follower.EndDay();
                } else if (!c.report.content.isEmpty()) {
                    follower.EndDay();
                    c.report.sha256 = Sha256::Of(c.report.content);
                    c.report.content.clear();
                } else {
                    c.report.sha256 = follower.Finish(c.report.savedPath, c.report.result.bytes);
                }
                QMetaObject::invokeMethod(
                    owner, [owner, report = std::move(c.report)] { owner->Deliver(report); }, Qt::QueuedConnection);
                break;
            case Command::Type::Stop:
                return;
            }
        }
        commands.clear();
        // While the file holds more than has been read, no waiting: the hash keeps up with the
        // download only if it reads as fast as it can.
        const qint64 before = follower.BytesRead();
        behind = follower.ReadSome(kReadPiece);
        pollMs = follower.BytesRead() != before ? kFollowPollMs : qMin(pollMs * 2, kFollowPollMaxMs);
    }
}
