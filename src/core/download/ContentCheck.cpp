/*
 * Judges a downloaded body by its bytes. BodyCheck keeps up to BytesNeeded bytes of its start and
 * passes every piece to a stream check for "puz" or "json". Problem then tests, in order, for
 * emptiness, an HTML page, and the kind's own signature or stream verdict. KindFor picks the kind,
 * and the free Problem runs one BodyCheck over a body held whole.
 */
#include "core/download/ContentCheck.h"

#include "core/base/TextUtils.h"

#include <QByteArrayView>
#include <QXmlStreamReader>

#include <cstring>

namespace ContentCheck {

namespace {

// Enough of a body's start to see its signature, whether it is an HTML page and an XML root.
constexpr qint64 kHeadBytes = 1024 * 1024;

// Rotates the 16-bit sum right by one and adds the byte, wrapping: 0x0001 with byte 1 gives 0x8000
// + 1 = 0x8001.
inline quint16 Step(quint16 checksum, quint8 byte)
{
    return quint16(quint16((checksum >> 1) | (checksum << 15)) + byte);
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
    // Looks only at the first 1024 bytes after trimming, lower-cased, so tag names match in any
    // letter case.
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
    // Only the first element decides. A document with no element, or one where the reader stops on
    // an error before reaching one, is not XML. A head cut at the byte limit still passes once its
    // root element has been read.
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
    // Example: "Daily.JPG?x=1" is cut at '?' and gives "jpeg"; a name without a dot, or with an
    // extension not listed, gives "any".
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
    return kind == QLatin1String("any") ? 0 : kHeadBytes;
}

BodyCheck::BodyCheck(const QString& kind) : _kind(kind) {}

void BodyCheck::Feed(QByteArrayView piece)
{
    _size += piece.size();
    // Never keeps more than BytesNeeded(_kind) bytes in all; for "any" that is 0, so nothing is
    // kept.
    const qsizetype keep = qsizetype(qMin<qint64>(piece.size(), BytesNeeded(_kind) - _head.size()));
    if (keep > 0) {
        _head.append(piece.first(keep));
    }
    if (_kind == QLatin1String("puz")) {
        _puz.Feed(piece);
    } else if (_kind == QLatin1String("json")) {
        _json.Feed(piece);
    }
}

bool BodyCheck::Settled() const
{
    if (_kind == QLatin1String("puz")) {
        return _puz.Settled();
    }
    if (_kind == QLatin1String("json")) {
        // A JSON body is settled only once it has failed, since later bytes can still spoil a
        // valid start; "any" needs no bytes, so it is settled from the start.
        return _json.Failed();
    }
    return _head.size() >= BytesNeeded(_kind);
}

QString BodyCheck::Problem() const
{
    if (_size <= 0) {
        return QStringLiteral("empty file");
    }
    if (_kind == QLatin1String("any")) {
        return QString();
    }
    // The HTML test comes before every kind's own test, so a page served instead of a puzzle is
    // reported as a page. A kind not listed below passes once it clears this test.
    if (IsHtmlPage(_head)) {
        return QStringLiteral("an HTML page, not %1").arg(AKind(_kind));
    }
    const QString notThatKind = QStringLiteral("not %1").arg(AKind(_kind));
    if (_kind == QLatin1String("puz")) {
        return _puz.Problem();
    }
    if (_kind == QLatin1String("pdf")) {
        return _head.startsWith("%PDF-") ? QString() : notThatKind;
    }
    if (_kind == QLatin1String("png")) {
        return _head.startsWith("\x89PNG\r\n\x1a\n") ? QString() : notThatKind;
    }
    if (_kind == QLatin1String("jpeg")) {
        return _head.startsWith("\xff\xd8\xff") ? QString() : notThatKind;
    }
    if (_kind == QLatin1String("gif")) {
        return _head.startsWith("GIF87a") || _head.startsWith("GIF89a") ? QString() : notThatKind;
    }
    if (_kind == QLatin1String("xml")) {
        return XmlProblem(_head);
    }
    if (_kind == QLatin1String("json")) {
        // Too deep is reported before validity, as a reason of its own.
        if (_json.TooDeep()) {
            return QStringLiteral("a json file nested deeper than %1 levels").arg(JsonStream::kMaxDepth);
        }
        return _json.Valid() ? QString() : notThatKind;
    }
    return QString();
}

QString Problem(const QByteArray& body, qint64 size, const QString& kind)
{
    BodyCheck check(kind);
    check.Feed(body);
    // Replaces the length Feed counted, so a body cut short is judged with its full size, and size
    // 0 gives "empty file" whatever was fed.
    check.SetSize(size);
    return check.Problem();
}

} // namespace ContentCheck
