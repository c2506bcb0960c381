// Fetches one URL into a file with HTTPSocket (asynchronous GET) and prints the time taken, the
// peak resident memory and the longest pause of the event loop while the transfer ran.
#include "core/http/HTTPSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const FolderItem file(QString::fromLocal8Bit(argv[2]));

    // A timer that should fire every millisecond; the widest gap between two firings is the
    // longest time the event loop was kept from its other work.
    QElapsedTimer probeClock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    qint64 bytes = 0;
    qint64 stallAtBytes = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        if (now - lastTick > longestStall) {
            longestStall = now - lastTick;
            stallAtBytes = bytes;
        }
        lastTick = now;
    });

    HTTPSocket socket;
    FileSink sink(file);
    QElapsedTimer transfer;
    int result = 1;
    // The largest piece handed over at once, and the longest time from one piece to the next
    // (socket read and file write together).
    qint64 largestPiece = 0;
    qint64 slowestPiece = 0;
    qint64 lastPiece = 0;
    QObject::connect(&socket, &HTTPSocket::ReceiveProgress, [&](int, int, const QByteArray&) {
        // Bytes moved straight into the file come without their content: count by the length.
        const qint64 piece = sink.Bytes() - bytes;
        bytes = sink.Bytes();
        largestPiece = qMax<qint64>(largestPiece, piece);
        const qint64 now = probeClock.nsecsElapsed();
        slowestPiece = qMax(slowestPiece, now - lastPiece);
        lastPiece = now;
    });
    QObject::connect(&socket, &HTTPSocket::DownloadComplete,
                     [&](const QString&, int status, const InternetHeaders*, const FolderItem&) {
                         result = status == 200 ? 0 : 1;
                         if (result != 0) {
                             std::fprintf(stderr, "status %d\n", status);
                         }
                         app.quit();
                     });
    QObject::connect(&socket, &HTTPSocket::Error, [&](int code) {
        std::fprintf(stderr, "error %d\n", code);
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        transfer.start();
        probeClock.start();
        probe.start();
        socket.Get(url, sink);
    });
    app.exec();
    const double seconds = double(transfer.nsecsElapsed()) / 1e9;
    probe.stop();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("tessaly_seconds=%.3f bytes=%lld peak_rss_mib=%.1f longest_stall_ms=%.1f largest_piece_kib=%lld "
                "slowest_piece_ms=%.1f stall_after_mib=%lld\n",
                seconds, static_cast<long long>(bytes), double(usage.ru_maxrss) / 1024.0, double(longestStall) / 1e6,
                static_cast<long long>(largestPiece / 1024), double(slowestPiece) / 1e6,
                static_cast<long long>(stallAtBytes >> 20));
    return result;
}
