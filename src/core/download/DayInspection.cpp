#include "core/download/DayInspection.h"

#include "core/download/ContentCheck.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

namespace {

// The content check of a file, read a piece at a time: memory stays the same whatever its size.
QString FileProblem(const FolderItem& file, qint64 size, const QString& kind)
{
    ContentCheck::BodyCheck check(kind);
    QFile f(file.Path());
    if (kind != QLatin1String("any") && f.open(QIODevice::ReadOnly)) {
        constexpr qint64 kPiece = 64 * 1024;
        static thread_local std::vector<char> piece(kPiece);
        while (!check.Settled()) {
            const qint64 n = f.read(piece.data(), kPiece);
            if (n <= 0) {
                break;
            }
            check.Feed(QByteArrayView(piece.data(), n));
        }
    }
    // The length the run counted is the body's, whatever could be read back.
    check.SetSize(size);
    return check.Problem();
}

// Whether two files hold the same bytes, read a piece at a time.
bool SameBytes(const FolderItem& a, const FolderItem& b)
{
    QFile fa(a.Path());
    QFile fb(b.Path());
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    // Two buffers for every comparison of the run: days are compared one after the other, and a
    // fresh large buffer for each would cost more than reading the pages of a cached file.
    constexpr qint64 kPiece = 64 * 1024;
    static thread_local std::vector<char> pieceA(kPiece);
    static thread_local std::vector<char> pieceB(kPiece);
    // Different days differ near their start (a puzzle's checksums come first): a small first
    // piece settles most comparisons.
    qint64 piece = 4096;
    for (;; piece = kPiece) {
        const qint64 n = fa.read(pieceA.data(), piece);
        if (n < 0 || fb.read(pieceB.data(), n) != n) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (std::memcmp(pieceA.data(), pieceB.data(), size_t(n)) != 0) {
            return false;
        }
    }
}

// Whether the file, of `size` bytes, holds exactly `bytes`.
bool SameBytes(const QByteArray& bytes, const FolderItem& file, qint64 size)
{
    QFile f(file.Path());
    if (size != bytes.size() || !f.open(QIODevice::ReadOnly)) {
        return false;
    }
    // One byte more than expected tells a file that grew since.
    return f.read(bytes.size() + 1) == bytes;
}

} // namespace

DayResult InspectBody(const DayResult& judged, const FolderItem& body, const QString& fileName,
                      const SourceOptions& options, const FolderItem& previousDay, HeldBodies bodies)
{
    if (judged.kind != DayResult::Kind::Ok) {
        return judged;
    }
    const QString kind = ContentCheck::KindFor(options.kind, fileName);
    const QString problem =
        bodies.held ? ContentCheck::Problem(*bodies.held, judged.bytes, kind) : FileProblem(body, judged.bytes, kind);
    if (!problem.isEmpty()) {
        return judged.Rejected(problem);
    }
    if (judged.bytes < options.minBytes) {
        return judged.Rejected(QStringLiteral("smaller than %1 bytes").arg(options.minBytes));
    }
    // The source gave the previous day's file again under this day's name.
    // Only a regular file is compared: opening a FIFO that stands under that name would wait for a
    // writer for ever.
    if (options.repeatAllowed || !previousDay.IsValid() || previousDay.Name() == fileName) {
        return judged;
    }
    bool same = false;
    if (bodies.held && bodies.previousHeld) {
        same = *bodies.held == *bodies.previousHeld;
    } else if (const QFileInfo previous(previousDay.Path()); previous.isFile()) {
        same = bodies.held ? SameBytes(*bodies.held, previousDay, previous.size()) : SameBytes(body, previousDay);
    }
    if (same) {
        return judged.Rejected(QStringLiteral("same as %1").arg(previousDay.Name()));
    }
    return judged;
}
