// Runs a real main window over a range of days and reports how long it took from pressing Start
// to the end of the run, the time per day at the start and at the end of the run (a log that
// slows the run down as it grows shows up as a larger per-day time at the end), the longest
// pause of the event loop and the peak resident memory.
//
// The window is shown on whatever platform Qt is given: QT_QPA_PLATFORM=offscreen paints nothing;
// under xvfb-run it paints to a real X display as it would for a user.
//
// The window keeps its history in a scratch folder of its own; --no-history switches it off, for
// the comparison that tells what keeping it costs.
//
// usage: bench_download_run [--no-history] URL-TEMPLATE FIRST-M/D/Y LAST-M/D/Y FOLDER
#include "core/base/Dialogs.h"
#include "core/base/SpecialFolders.h"
#include "core/download/DownloadRun.h"
#include "core/fetch/Fetcher.h"
#include "gui/winMain.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool keepHistory = !args.contains(QStringLiteral("--no-history"));
    args.removeAll(QStringLiteral("--no-history"));
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: %s [--no-history] URL-TEMPLATE FIRST-M/D/Y LAST-M/D/Y FOLDER\n", argv[0]);
        return 2;
    }
    QTemporaryDir appFolder;
    QTemporaryDir prefsFolder;
    QTemporaryDir dataFolder;
    SpecialFolders::SetApplicationFolderForTesting(appFolder.path());
    SpecialFolders::SetPreferencesFolderForTesting(prefsFolder.path());
    SpecialFolders::SetUserDataFolderForTesting(dataFolder.path());
    winMain::KeepHistoryForTesting(keepHistory);
    {
        QFile sources(appFolder.path() + QStringLiteral("/sources.txt"));
        sources.open(QIODevice::WriteOnly);
        // No pause between files: the peers make none either.
        sources.write("Bench\t" + args[1].toUtf8() + "\t\twait=0\n");
    }
    ScriptedDialogs dialogs;
    dialogs.SetNextFolder(FolderItem(args[4]));

    auto owned = std::make_unique<winMain>();
    winMain& window = *owned;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 2;
    }
    const QStringList first = args[2].split(QLatin1Char('/'));
    const QStringList last = args[3].split(QLatin1Char('/'));
    window.EditField1->setText(first.value(0));
    window.EditField2->setText(first.value(1));
    window.EditField3->setText(first.value(2));
    window.EditField4->setText(last.value(0));
    window.EditField5->setText(last.value(1));
    window.EditField6->setText(last.value(2));

    QElapsedTimer clock;
    QList<qint64> finishedAt; // nanoseconds since Start, one per day
    QObject::connect(window.fetcher, &Fetcher::Log, &window, [&](const QString&, const QString& text) {
        if (text.endsWith(QLatin1Char('\n'))) {
            finishedAt.append(clock.nsecsElapsed());
        }
    });
    // A timer that should fire every millisecond: the widest gap between two firings is the
    // longest time the event loop was kept from input, painting and Cancel.
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
    });
    qint64 runNanoseconds = 0;
    QObject::connect(window.fetcher, &Fetcher::Finished, &app, [&] {
        runNanoseconds = clock.nsecsElapsed();
        // Let the last lines reach the screen before the window goes.
        QTimer::singleShot(50, &app, &QApplication::quit);
    });
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        probe.start();
        window.PushButton1->click();
    });
    app.exec();
    const double total = double(runNanoseconds) / 1e9;
    // The history is written behind the run; the window waits for the last of it when it goes.
    const QString log = window.EditField7->toPlainText();
    owned.reset();
    const double historyWritten = double(clock.nsecsElapsed() - runNanoseconds) / 1e6;

    const int okDays = int(log.count(QStringLiteral(" ... OK\n")));
    const int days = int(finishedAt.size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("days=%d ok=%d seconds=%.3f longest_stall_ms=%.1f peak_rss_mib=%.1f history_written_after_ms=%.1f\n",
                days, okDays, total, double(longestStall) / 1e6, double(usage.ru_maxrss) / 1024.0,
                keepHistory ? historyWritten : 0.0);
    const int span = qMin(500, days / 4);
    if (span > 0) {
        auto perDay = [&](int from, int to) { return double(finishedAt[to] - finishedAt[from]) / 1e6 / (to - from); };
        const double start = perDay(0, span);
        const double end = perDay(days - 1 - span, days - 1);
        std::printf("ms_per_day_start=%.3f ms_per_day_end=%.3f end_over_start=%.2f\n", start, end, end / start);
    }
    if (okDays != days) {
        std::fprintf(stderr, "%s", qPrintable(log.left(2000)));
    }
    return okDays == days ? 0 : 1;
}
