// Runs a real main window offscreen over a range of days and reports how long it took, in
// total and per day at the start and at the end of the run (a log that slows the run down as it
// grows shows up as a larger per-day time at the end).
//
// usage: bench_download_run URL-TEMPLATE FIRST-M/D/Y LAST-M/D/Y FOLDER
#include "app/winMain.h"
#include "http/HTTPSocket.h"
#include "platform/Dialogs.h"
#include "platform/SpecialFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: %s URL-TEMPLATE FIRST-M/D/Y LAST-M/D/Y FOLDER\n", argv[0]);
        return 2;
    }
    QTemporaryDir appFolder;
    QTemporaryDir prefsFolder;
    SpecialFolders::SetApplicationFolderForTesting(appFolder.path());
    SpecialFolders::SetPreferencesFolderForTesting(prefsFolder.path());
    {
        QFile sources(appFolder.path() + QStringLiteral("/sources.txt"));
        sources.open(QIODevice::WriteOnly);
        sources.write("Bench\t" + args[1].toUtf8() + "\n");
    }
    ScriptedDialogs dialogs;
    dialogs.SetNextFolder(FolderItem(args[4]));

    winMain window;
    const QStringList first = args[2].split(QLatin1Char('/'));
    const QStringList last = args[3].split(QLatin1Char('/'));
    window.EditField1->setText(first.value(0));
    window.EditField2->setText(first.value(1));
    window.EditField3->setText(first.value(2));
    window.EditField4->setText(last.value(0));
    window.EditField5->setText(last.value(1));
    window.EditField6->setText(last.value(2));

    QElapsedTimer clock;
    QList<qint64> finishedAt; // nanoseconds since the start, one per day
    QObject::connect(window.HTTPSocket1, &HTTPSocket::DownloadComplete, &window,
                     [&] { finishedAt.append(clock.nsecsElapsed()); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window.InProgressForTesting()) {
            app.quit();
        }
    });
    clock.start();
    window.PushButton1->click();
    poll.start(5);
    app.exec();
    const double total = clock.nsecsElapsed() / 1e9;

    const QString log = window.EditField7->toPlainText();
    const int okDays = log.count(QStringLiteral(" ... OK\n"));
    const int days = finishedAt.size();
    std::printf("days %d ok %d total_seconds %.3f\n", days, okDays, total);
    const int window_ = qMin(500, days / 4);
    if (window_ > 0) {
        auto perDay = [&](int from, int to) { return (finishedAt[to] - finishedAt[from]) / 1e6 / (to - from); };
        const double start = perDay(0, window_);
        const double end = perDay(days - 1 - window_, days - 1);
        std::printf("ms_per_day_start %.3f ms_per_day_end %.3f end_over_start %.2f\n", start, end, end / start);
    }
    if (okDays != days) {
        std::fprintf(stderr, "%s", qPrintable(log.left(2000)));
    }
    return okDays == days ? 0 : 1;
}
