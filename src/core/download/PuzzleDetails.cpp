#include "core/download/PuzzleDetails.h"

#include "core/download/PuzLayout.h"

#include <QFile>

namespace {

using namespace PuzLayout;
// The grids follow the header.
constexpr qsizetype kGridsAt = kHeaderBytes;
// The most of the three strings that is read: a title, author or copyright longer than this is
// no puzzle's.
constexpr qsizetype kMaxStrings = 3 * 4096;

// How many of a puzzle's first bytes hold its details, for a header of at least kGridsAt bytes:
// the header, the grids and at most kMaxStrings of strings.
qsizetype DetailsLength(const QByteArray& head)
{
    return kGridsAt + 2 * qsizetype(quint8(head.at(kWidthAt))) * quint8(head.at(kHeightAt)) + kMaxStrings;
}

} // namespace

std::optional<PuzzleDetails> ReadPuzzleDetails(const QByteArray& head)
{
    if (head.size() < kGridsAt ||
        QByteArrayView(head).sliced(kMagicAt, sizeof kMagic) != QByteArrayView(kMagic, sizeof kMagic)) {
        return std::nullopt;
    }
    PuzzleDetails details;
    details.width = quint8(head.at(kWidthAt));
    details.height = quint8(head.at(kHeightAt));
    const QByteArray version = head.mid(kVersionAt, kVersionSize);
    const qsizetype dot = version.indexOf('.');
    bool ok = false;
    const int major = version.left(dot < 0 ? version.indexOf('\0') : dot).toInt(&ok);
    const bool utf8 = ok && major >= 2;
    const auto text = [utf8](const QByteArray& bytes) {
        return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    };
    qsizetype at = kGridsAt + 2 * qsizetype(details.width) * details.height;
    QString* const fields[] = {&details.title, &details.author, &details.copyright};
    for (QString* field : fields) {
        const qsizetype end = head.indexOf('\0', at);
        if (at > head.size() || end < 0) {
            return std::nullopt;
        }
        *field = text(head.mid(at, end - at));
        at = end + 1;
    }
    return details;
}

std::optional<PuzzleDetails> PuzzleDetailsOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray header = file.read(kGridsAt);
    // Any other kind of file costs one small read.
    if (header.size() < kGridsAt || !header.sliced(kMagicAt).startsWith(QByteArrayView(kMagic, sizeof kMagic))) {
        return std::nullopt;
    }
    return ReadPuzzleDetails(header + file.read(DetailsLength(header) - kGridsAt));
}

std::optional<PuzzleDetails> PuzzleDetailsOfBody(const QByteArray& body)
{
    if (body.size() < kGridsAt) {
        return std::nullopt;
    }
    // As much as a file's first bytes give: strings longer than that are no puzzle's either way.
    return ReadPuzzleDetails(body.first(qMin<qsizetype>(body.size(), DetailsLength(body))));
}

QString PuzzleSummary(const PuzzleDetails& details)
{
    QStringList parts;
    if (!details.title.isEmpty()) {
        parts.append(details.title);
    }
    if (!details.author.isEmpty()) {
        parts.append(details.author.startsWith(QLatin1String("by "), Qt::CaseInsensitive)
                         ? details.author
                         : QStringLiteral("by ") + details.author);
    }
    if (details.width > 0 && details.height > 0) {
        parts.append(QStringLiteral("%1\u00d7%2").arg(details.width).arg(details.height));
    }
    return parts.join(QStringLiteral(", "));
}
