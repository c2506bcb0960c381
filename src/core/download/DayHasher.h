#pragma once

#include "core/download/DayResult.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

// Completes a run's day reports with their saved file's SHA-256, computed once, on a thread of its
// own so that a run never waits for it: while a day's body is being downloaded the thread reads the
// file along as it grows (GrowingFileHash), so the hash is ready about when the last byte is. The
// thread runs at a lower priority than the run, which it must never slow down.
//
// A report that comes with its hash already (the run hashed a small body from memory) or with no
// file needs nothing of the thread.
//
// Hashed gives the reports back on the owner's thread, in the order they were handed over; one that
// needs nothing of the thread while the thread has nothing before it comes back at once, inside
// Complete. With hashing off, every report comes back at once, without a hash.
class DayHasher : public QObject
{
    Q_OBJECT
public:
    explicit DayHasher(bool hashing, QObject* parent = nullptr);
    // Drops whatever is not hashed yet.
    ~DayHasher() override;

    // The day's body starts (again) in the file at `path`.
    void FollowBody(const QString& path);
    // The day is decided: its report comes back through Hashed.
    void Complete(const DayReport& report);
    // Reports handed over that have not come back yet.
    int Pending() const { return _pending; }

Q_SIGNALS:
    void Hashed(const DayReport& report);

private:
    struct Command;
    struct Shared;
    // Hands a command to the thread, started first when there is none yet.
    void Push(Command command);
    static void Work(Shared* shared, DayHasher* owner);
    void Deliver(const DayReport& report);

    bool _hashing;
    int _pending = 0;
    // The thread follows a body whose day is not complete yet.
    bool _following = false;
    std::unique_ptr<Shared> _shared;
    QThread* _thread = nullptr;
};
