// Opens the Calendar over a history of many days and reports how long it took from asking for
// the window to its first paint, the way File > Calendar... opens it: the history file opened,
// the month's days read, the folder listed, the window laid out and shown.
//
// usage: bench_calendar DAYS FOLDER-FILES
//   DAYS days of one source in one folder go into a fresh history (one row each, a tenth of them
//   failures), FOLDER-FILES of them have their file in the folder; the month shown is the last.
#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/SpecialFolders.h"
#include "core/download/Placeholders.h"
#include "core/history/History.h"
#include "gui/winCalendar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s DAYS FOLDER-FILES\n", argv[0]);
        return 2;
    }
    const int dayCount = args[1].toInt();
    const int fileCount = args[2].toInt();
    QTemporaryDir dataFolder;
    QTemporaryDir downloads;
    SpecialFolders::SetUserDataFolderForTesting(dataFolder.path());
    const Source source(QStringLiteral("Bench"), QStringLiteral("http://127.0.0.1:9/puz/cs<YYYY><MM><DD>.puz"));
    const QDate last(2026, 12, 13);
    const QDate first = last.addDays(1 - dayCount);
    Clock::SetNowForTesting(QDateTime(last, QTime(12, 0)));

    QElapsedTimer build;
    build.start();
    {
        History history;
        if (!history.Open(History::DefaultPath())) {
            std::fprintf(stderr, "%s\n", qPrintable(history.Error()));
            return 2;
        }
        QList<HistoryEntry> entries;
        entries.reserve(dayCount);
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            HistoryEntry e;
            e.source = source.name;
            e.urlTemplate = source.urlTemplate;
            e.folder = downloads.path();
            e.day = day;
            e.fileName =
                FileNameFromURL(ExpandPlaceholders(source.urlTemplate, Date(day.year(), day.month(), day.day())));
            const bool failed = day.day() % 10 == 3;
            e.kind = failed ? QStringLiteral("http-status") : QStringLiteral("ok");
            e.result = failed ? QStringLiteral("404:Not Found") : QStringLiteral("OK");
            e.status = failed ? 404 : 200;
            e.bytes = failed ? 0 : 65536;
            e.sha256 = failed ? QString() : QString(64, QLatin1Char('0'));
            e.at = QDateTime::currentDateTime();
            entries.append(e);
        }
        history.Record(entries);
        history.RememberFolder(source.name, downloads.path(), QDateTime::currentDateTime());
    }
    for (int i = 0; i < fileCount; ++i) {
        const QDate day = last.addDays(-i);
        QFile file(downloads.path() + QLatin1Char('/') +
                   FileNameFromURL(ExpandPlaceholders(source.urlTemplate, Date(day.year(), day.month(), day.day()))));
        file.open(QIODevice::WriteOnly);
    }
    std::printf("history_rows=%d folder_files=%d build_seconds=%.2f\n", dayCount, fileCount,
                double(build.nsecsElapsed()) / 1e9);

    QList<double> opens;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        clock.start();
        winCalendar* calendar = winCalendar::ShowInstance(source, downloads.path(), nullptr);
        if (!QTest::qWaitForWindowExposed(calendar)) {
            std::fprintf(stderr, "the window was never shown\n");
            return 2;
        }
        QApplication::processEvents();
        opens.append(double(clock.nsecsElapsed()) / 1e6);
        calendar->close();
        QApplication::processEvents();
    }
    const double firstOpen = opens.first();
    std::sort(opens.begin(), opens.end());
    std::printf("calendar_first_open_ms=%.1f calendar_open_median_ms=%.1f calendar_open_worst_ms=%.1f\n", firstOpen,
                opens.at(opens.size() / 2), opens.last());
    return 0;
}
