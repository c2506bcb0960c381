#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM, heard through the event loop: the handler only writes a byte to a pipe,
// and Interrupted is raised from the loop when it reads it.
class Interrupts : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; only one object may do so in a process.
    explicit Interrupts(QObject* parent = nullptr);
    ~Interrupts() override;

    // A signal has come, whether or not the event loop has run since.
    static bool Pending();

Q_SIGNALS:
    void Interrupted();

private:
    QSocketNotifier* _notifier = nullptr;
};
