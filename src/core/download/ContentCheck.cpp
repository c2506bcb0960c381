#include "core/download/ContentCheck.h"

#include "core/base/TextUtils.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QXmlStreamReader>

#include <cstring>

namespace ContentCheck {

namespace {

// Bodies of the kinds checked whole are small; past this they are no such file.
constexpr qint64 kWholeCeiling = 64 * 1024 * 1024;
// Enough of a body's start to see its signature, whether it is an HTML page and an XML root.
constexpr qint64 kHeadBytes = 1024 * 1024;

// The puzzle format's header: the file checksum at 0, the magic text at 2, the header checksum at
// 14, the masked checksums at 16 and 20, the version at 24, then width, height, clue count,
// bitmask and scramble tag from 44; the solution and the player's grid start at 52, then the
// title, author, copyright, clues and notes, each ended by a NUL.
constexpr qsizetype kPuzMagicAt = 0x02;
constexpr char kPuzMagic[] = "ACROSS&DOWN";
constexpr qsizetype kPuzHeaderChecksumAt = 0x0E;
constexpr qsizetype kPuzMaskedLowAt = 0x10;
constexpr qsizetype kPuzMaskedHighAt = 0x14;
constexpr qsizetype kPuzWidthAt = 0x2C;
constexpr qsizetype kPuzHeightAt = 0x2D;
constexpr qsizetype kPuzClueCountAt = 0x2E;
constexpr qsizetype kPuzHeaderRegion = 8; // width .. scramble tag, what the header checksum covers
constexpr qsizetype kPuzGridsAt = 0x34;

quint16 Le16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

// Views into the body, which outlives them.
struct PuzText
{
    QByteArrayView title;
    QByteArrayView author;
    QByteArrayView copyright;
    QList<QByteArrayView> clues;
    QByteArrayView notes;
};

// The NUL-terminated strings after the grids; false when the body ends before them.
bool ReadPuzText(QByteArrayView body, qsizetype at, int clueCount, PuzText& text)
{
    auto next = [&body, &at](QByteArrayView& out) {
        const void* nul = std::memchr(body.data() + at, '\0', size_t(body.size() - at));
        if (!nul) {
            return false;
        }
        const qsizetype end = static_cast<const char*>(nul) - body.data();
        out = body.sliced(at, end - at);
        at = end + 1;
        return true;
    };
    if (!next(text.title) || !next(text.author) || !next(text.copyright)) {
        return false;
    }
    text.clues.resize(clueCount);
    for (QByteArrayView& clue : text.clues) {
        if (!next(clue)) {
            return false;
        }
    }
    // Some writers leave the notes out altogether when there are none.
    if (at < body.size() && !next(text.notes)) {
        return false;
    }
    return true;
}

// Two checksums over the same bytes from different starts, in one pass: the two chains do not
// wait for each other, so the processor runs them side by side.
struct SumPair
{
    quint16 a;
    quint16 b;
};

inline quint16 Step(quint16 checksum, quint8 byte)
{
    return quint16(quint16((checksum >> 1) | (checksum << 15)) + byte);
}

SumPair PairChecksum(QByteArrayView bytes, SumPair sums, bool nulAfter)
{
    for (const char c : bytes) {
        sums.a = Step(sums.a, quint8(c));
        sums.b = Step(sums.b, quint8(c));
    }
    if (nulAfter) {
        sums = {Step(sums.a, 0), Step(sums.b, 0)};
    }
    return sums;
}

// The strings' part of the checksums: `sums` carries two running checksums through them.
SumPair TextChecksum(const PuzText& text, SumPair sums, bool withNotes)
{
    for (const QByteArrayView* part : {&text.title, &text.author, &text.copyright}) {
        if (!part->isEmpty()) {
            sums = PairChecksum(*part, sums, true);
        }
    }
    for (const QByteArrayView& clue : text.clues) {
        sums = PairChecksum(clue, sums, false);
    }
    if (withNotes && !text.notes.isEmpty()) {
        sums = PairChecksum(text.notes, sums, true);
    }
    return sums;
}

QString PuzProblem(const QByteArray& body)
{
    if (body.size() < kPuzGridsAt ||
        QByteArrayView(body).sliced(kPuzMagicAt, sizeof kPuzMagic) != QByteArrayView(kPuzMagic, sizeof kPuzMagic)) {
        return QStringLiteral("not a puz file");
    }
    const int width = quint8(body.at(kPuzWidthAt));
    const int height = quint8(body.at(kPuzHeightAt));
    const int clueCount = Le16(body, kPuzClueCountAt);
    const qsizetype area = qsizetype(width) * height;
    PuzText text;
    if (area == 0 || kPuzGridsAt + 2 * area > body.size() ||
        !ReadPuzText(body, kPuzGridsAt + 2 * area, clueCount, text)) {
        return QStringLiteral("puz header does not fit the file");
    }
    const QByteArrayView solution = QByteArrayView(body).sliced(kPuzGridsAt, area);
    const QByteArrayView grid = QByteArrayView(body).sliced(kPuzGridsAt + area, area);
    const quint16 header = PuzChecksum(QByteArrayView(body).sliced(kPuzWidthAt, kPuzHeaderRegion));
    const quint16 solutionSum = PuzChecksum(solution);
    const quint16 gridSum = PuzChecksum(grid);
    if (Le16(body, kPuzHeaderChecksumAt) != header) {
        return QStringLiteral("puz checksums do not match");
    }
    // Writers of version 1.3 and later count the notes; older files are seen both ways.
    for (const bool withNotes : {true, false}) {
        // The file's checksum runs on from the grids' through the strings; the strings' own starts at 0.
        const SumPair sums = TextChecksum(text, {PuzChecksum(grid, PuzChecksum(solution, header)), 0}, withNotes);
        const quint16 file = sums.a;
        const quint16 strings = sums.b;
        const quint16 parts[4] = {header, solutionSum, gridSum, strings};
        const char low[] = "ICHE";
        const char high[] = "ATED";
        bool masked = true;
        for (int i = 0; i < 4; ++i) {
            masked = masked && quint8(body.at(kPuzMaskedLowAt + i)) == quint8(low[i] ^ (parts[i] & 0xff)) &&
                     quint8(body.at(kPuzMaskedHighAt + i)) == quint8(high[i] ^ (parts[i] >> 8));
        }
        if (Le16(body, 0) == file && masked) {
            return QString();
        }
    }
    return QStringLiteral("puz checksums do not match");
}

// The body, less a byte-order mark and blanks at its start.
QByteArrayView Trimmed(const QByteArray& head)
{
    QByteArrayView view(head);
    if (view.startsWith("\xef\xbb\xbf")) {
        view = view.sliced(3);
    }
    qsizetype i = 0;
    while (i < view.size() && (view.at(i) == ' ' || view.at(i) == '\t' || view.at(i) == '\r' || view.at(i) == '\n')) {
        ++i;
    }
    return view.sliced(i);
}

bool IsHtmlPage(const QByteArray& head)
{
    const QByteArrayView trimmed = Trimmed(head);
    const QByteArray start = trimmed.first(qMin<qsizetype>(trimmed.size(), 1024)).toByteArray().toLower();
    if (!start.startsWith('<')) {
        return false;
    }
    for (const char* tag : {"<!doctype html", "<html", "<head", "<body"}) {
        if (start.startsWith(tag)) {
            return true;
        }
    }
    // A comment or a processing instruction may come first, as long as the page follows soon.
    return (start.startsWith("<!--") || start.startsWith("<?xml")) && start.contains("<html");
}

QString XmlProblem(const QByteArray& head)
{
    QXmlStreamReader reader(head);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            return reader.name().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("an HTML page, not an xml file")
                       : QString();
        }
    }
    return QStringLiteral("not an xml file");
}

// "a puz file", "an xml file".
QString AKind(const QString& kind)
{
    return (kind == QLatin1String("xml") ? QStringLiteral("an ") : QStringLiteral("a ")) + kind +
           QStringLiteral(" file");
}

} // namespace

quint16 PuzChecksum(QByteArrayView bytes, quint16 start)
{
    // Rotate right by one, then add.
    quint16 checksum = start;
    for (const char c : bytes) {
        checksum = Step(checksum, quint8(c));
    }
    return checksum;
}

QString KindFor(const QString& kindOption, const QString& fileName)
{
    if (!kindOption.isEmpty()) {
        return kindOption;
    }
    QString name = fileName;
    const qsizetype cut = PathEnd(name);
    if (cut >= 0) {
        name.truncate(cut);
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (extension == QLatin1String("jpg")) {
        return QStringLiteral("jpeg");
    }
    if (extension == QLatin1String("jpz")) {
        return QStringLiteral("xml");
    }
    if (extension == QLatin1String("ipuz")) {
        return QStringLiteral("json");
    }
    for (const char* kind : {"puz", "pdf", "png", "jpeg", "gif", "xml", "json"}) {
        if (extension == QLatin1String(kind)) {
            return extension;
        }
    }
    return QStringLiteral("any");
}

qint64 BytesNeeded(const QString& kind)
{
    if (kind == QLatin1String("puz") || kind == QLatin1String("json")) {
        return kWholeCeiling;
    }
    return kind == QLatin1String("any") ? 0 : kHeadBytes;
}

QString Problem(const QByteArray& head, qint64 size, const QString& kind)
{
    if (size <= 0) {
        return QStringLiteral("empty file");
    }
    if (kind == QLatin1String("any")) {
        return QString();
    }
    if (IsHtmlPage(head)) {
        return QStringLiteral("an HTML page, not %1").arg(AKind(kind));
    }
    if (size > BytesNeeded(kind) && BytesNeeded(kind) == kWholeCeiling) {
        return QStringLiteral("too large for %1").arg(AKind(kind));
    }
    const QString notThatKind = QStringLiteral("not %1").arg(AKind(kind));
    if (kind == QLatin1String("puz")) {
        return PuzProblem(head);
    }
    if (kind == QLatin1String("pdf")) {
        return head.startsWith("%PDF-") ? QString() : notThatKind;
    }
    if (kind == QLatin1String("png")) {
        return head.startsWith("\x89PNG\r\n\x1a\n") ? QString() : notThatKind;
    }
    if (kind == QLatin1String("jpeg")) {
        return head.startsWith("\xff\xd8\xff") ? QString() : notThatKind;
    }
    if (kind == QLatin1String("gif")) {
        return head.startsWith("GIF87a") || head.startsWith("GIF89a") ? QString() : notThatKind;
    }
    if (kind == QLatin1String("xml")) {
        return XmlProblem(head);
    }
    if (kind == QLatin1String("json")) {
        QJsonParseError error;
        QJsonDocument::fromJson(head, &error);
        return error.error == QJsonParseError::NoError ? QString() : notThatKind;
    }
    return QString();
}

} // namespace ContentCheck
