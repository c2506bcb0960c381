/*
 * Collects log text into whole lines for standard output and draws a progress line on standard
 * error from the day, byte count, waiting note and lead kept in fields. Each log line first erases
 * the progress line. The first failed write is remembered, and no later line is written.
 */
#include "cli/Console.h"

#include "core/download/RunPacing.h"

#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

void Console::Log(const QString& text)
{
    _line += text;
    // A text without a final line feed waits in _line: "day 1" and then " OK\n" go out together as
    // one line.
    if (!_line.endsWith(QLatin1Char('\n'))) {
        return;
    }
    // The progress line is erased before the log line is written; it comes back at the next
    // DayStarted, Received or Waiting.
    ClearProgress();
    const QByteArray bytes = _line.toUtf8();
    _line.clear();
    if (OutputFailed()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        // errno is reset just above, so a failure that sets no number is recorded as EIO, not as
        // an old one.
        _outputError = errno != 0 ? errno : EIO;
    }
}

void Console::DayStarted(qint64 number, qint64 count, const QString& name)
{
    _day = QStringLiteral("day %1 of %2: %3").arg(number).arg(count).arg(name);
    _bytes = 0;
    _waiting.clear();
    Draw();
}

void Console::Received(qint64 bytes)
{
    _bytes = bytes;
    _waiting.clear();
    // A terminal needs no more than a few redraws a second.
    if (!_sinceDraw.isValid() || _sinceDraw.elapsed() >= 100) {
        Draw();
    }
}

void Console::Waiting(const QString& why, qint64 milliseconds)
{
    _waiting = QStringLiteral("waiting %1: %2").arg(Pacing::WaitText(milliseconds), why);
    Draw();
}

void Console::SetLead(const QString& lead)
{
    _lead = lead;
}

void Console::Finish()
{
    if (!_line.isEmpty()) {
        Log(QStringLiteral("\n"));
    }
    ClearProgress();
}

void Console::Draw()
{
    if (!_progress) {
        return;
    }
    QString text = _lead + (_waiting.isEmpty() ? _day + QStringLiteral(", %1 bytes").arg(_bytes) : _waiting);
    // A line longer than the terminal would wrap, and the next one would be drawn below it.
    struct winsize size = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && text.size() >= size.ws_col) {
        text = text.left(size.ws_col - 1);
    }
    std::fprintf(stderr, "\r\033[K%s", qUtf8Printable(text));
    std::fflush(stderr);
    _drawn = true;
    _sinceDraw.start();
}

void Console::ClearProgress()
{
    if (_drawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        _drawn = false;
    }
}
