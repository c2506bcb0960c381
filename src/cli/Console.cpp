#include "cli/Console.h"

#include "core/download/RunPacing.h"

#include <cerrno>
#include <cstdio>

void Console::Log(const QString& text)
{
    _line += text;
    if (!_line.endsWith(QLatin1Char('\n'))) {
        return;
    }
    ClearProgress();
    const QByteArray bytes = _line.toUtf8();
    _line.clear();
    if (OutputFailed()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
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

void Console::Notice(const QString& text)
{
    ClearProgress();
    std::fprintf(stderr, "tessaly-fetch: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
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
    if (!_waiting.isEmpty()) {
        std::fprintf(stderr, "\r\033[K%s", qUtf8Printable(_waiting));
    } else {
        std::fprintf(stderr, "\r\033[K%s, %lld bytes", qUtf8Printable(_day), static_cast<long long>(_bytes));
    }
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
