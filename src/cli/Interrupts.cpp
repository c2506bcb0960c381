/*
 * Turns SIGINT, SIGTERM and SIGHUP into a Qt signal through a pipe. The handler stores the signal
 * number in a sig_atomic_t flag, tells History to stop waiting and writes one byte to the pipe. A
 * QSocketNotifier on the pipe's read end wakes the event loop, which empties the pipe and emits
 * Interrupted with the stored number. Pending and LastSignal read the same flag, so code that runs
 * outside the loop can see the cancellation too.
 */
#include "cli/Interrupts.h"

#include "core/history/History.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's read end (0) and write end (1), -1 until pipe() succeeds; if it fails, the handler's
// write on -1 just fails and only the flag records the signal.
int g_signalPipe[2] = {-1, -1};
// Holds the last signal's number, 0 until one comes; a volatile sig_atomic_t is the type a handler
// may portably store to.
volatile std::sig_atomic_t g_interrupted = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int signal)
{
    g_interrupted = signal;
    // A history write that waits for another writer would hold the exit for its whole time-out.
    History::StopWaiting();
    const char byte = 1;
    // Nothing to do about a full pipe: one byte in it is enough.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

Interrupts::Interrupts(QObject* parent) : QObject(parent)
{
    if (::pipe(g_signalPipe) == 0) {
        // Non-blocking so the handler never stalls on a full pipe and the drain loop stops once
        // the pipe is empty; close-on-exec keeps the ends out of child processes.
        for (int fd : g_signalPipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        _notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, [this] {
            // Several signals may each have written a byte before the loop runs; all are drained
            // and one Interrupted carries the latest number.
            char drain[16];
            while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
            }
            Q_EMIT Interrupted(int(g_interrupted));
        });
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

Interrupts::~Interrupts()
{
    // Default actions come back, so a signal that arrives after this object is gone acts as it
    // would without it.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool Interrupts::Pending()
{
    return g_interrupted != 0;
}

int Interrupts::LastSignal()
{
    return int(g_interrupted);
}
