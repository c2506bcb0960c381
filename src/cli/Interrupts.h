#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (the terminal went away), heard through the event loop: the handler
// only writes a byte to a pipe, and Interrupted is raised from the loop when it reads it.
class Interrupts : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; only one object may do so in a process.
    explicit Interrupts(QObject* parent = nullptr);
    ~Interrupts() override;

    // A signal has come, whether or not the event loop has run since.
    static bool Pending();
    // The last signal that came (0 when none has).
    static int LastSignal();

Q_SIGNALS:
    void Interrupted(int signal);

private:
    QSocketNotifier* _notifier = nullptr;
};
