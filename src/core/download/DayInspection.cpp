#include "core/download/DayInspection.h"

#include "core/download/ContentCheck.h"

#include <QFile>

namespace {

// The first `count` bytes of a file (all of it when it is shorter).
QByteArray ReadHead(const FolderItem& file, qint64 count)
{
    QFile f(file.Path());
    if (count <= 0 || !f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return f.read(count);
}

// Whether two files hold the same bytes, read a piece at a time.
bool SameBytes(const FolderItem& a, const FolderItem& b)
{
    QFile fa(a.Path());
    QFile fb(b.Path());
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    constexpr qint64 kPiece = 256 * 1024;
    while (!fa.atEnd()) {
        if (fa.read(kPiece) != fb.read(kPiece)) {
            return false;
        }
    }
    return true;
}

} // namespace

DayResult InspectBody(const DayResult& judged, const FolderItem& body, const QString& fileName,
                      const SourceOptions& options, const FolderItem& previousDay)
{
    if (judged.kind != DayResult::Kind::Ok) {
        return judged;
    }
    const QString kind = ContentCheck::KindFor(options.kind, fileName);
    const QString problem = ContentCheck::Problem(ReadHead(body, ContentCheck::BytesNeeded(kind)), judged.bytes, kind);
    if (!problem.isEmpty()) {
        return judged.Rejected(problem);
    }
    if (judged.bytes < options.minBytes) {
        return judged.Rejected(QStringLiteral("smaller than %1 bytes").arg(options.minBytes));
    }
    // The source gave the previous day's file again under this day's name.
    if (!options.repeatAllowed && previousDay.IsValid() && previousDay.Name() != fileName && previousDay.Exists() &&
        !previousDay.IsFolder() && SameBytes(body, previousDay)) {
        return judged.Rejected(QStringLiteral("same as %1").arg(previousDay.Name()));
    }
    return judged;
}
