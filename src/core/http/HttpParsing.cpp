#include "core/http/HttpParsing.h"

#include "core/base/TextUtils.h"
#include "core/http/InternetHeaders.h"

#include <iterator>
#include <limits>

namespace HttpParsing {

namespace {

// The blank line is first sought with the block's own line end (twice), then as LF LF,
// CR LF CR LF and CR CR. Without a CR LF anywhere the own line end is LF or CR, so the order
// comes down to the two lists below.
HeaderBlockEnd FirstBlankLine(const QByteArray& received, bool hasCRLF, qsizetype from)
{
    static const QByteArray withCRLF[] = {QByteArrayLiteral("\r\n\r\n"), QByteArrayLiteral("\n\n"),
                                          QByteArrayLiteral("\r\r")};
    static const QByteArray withoutCRLF[] = {QByteArrayLiteral("\n\n"), QByteArrayLiteral("\r\r")};
    const QByteArray* begin = hasCRLF ? std::begin(withCRLF) : std::begin(withoutCRLF);
    const QByteArray* end = hasCRLF ? std::end(withCRLF) : std::end(withoutCRLF);
    for (const QByteArray* blank = begin; blank != end; ++blank) {
        const qsizetype at = received.indexOf(*blank, from);
        if (at >= 0) {
            return {at, int(blank->size())};
        }
    }
    return {};
}

} // namespace

QByteArray DetermineEOLCharacter(const QByteArray& text)
{
    if (text.contains(kCRLF)) {
        return kCRLF;
    }
    if (text.contains('\n')) {
        return QByteArrayLiteral("\n");
    }
    if (text.contains('\r')) {
        return QByteArrayLiteral("\r");
    }
    return kCRLF;
}

HeaderBlockEnd FindHeaderBlockEnd(const QByteArray& received)
{
    return FirstBlankLine(received, received.contains(kCRLF), 0);
}

HeaderBlockEnd HeaderBlockScanner::Scan(const QByteArray& received)
{
    // No blank line lay wholly inside the part scanned before, so any blank line now overlaps
    // the new bytes; the longest pattern is four bytes.
    const qsizetype from = qMax<qsizetype>(0, _scanned - 3);
    if (!_hasCRLF) {
        _hasCRLF = received.indexOf(kCRLF, qMax<qsizetype>(0, _scanned - 1)) >= 0;
    }
    _scanned = received.size();
    return FirstBlankLine(received, _hasCRLF, from);
}

int ParseStatusCode(const QByteArray& headerText)
{
    const QByteArray eol = DetermineEOLCharacter(headerText);
    const qsizetype lineEnd = headerText.indexOf(eol);
    const QByteArray firstLine = lineEnd < 0 ? headerText : headerText.left(lineEnd);
    const qsizetype firstSpace = firstLine.indexOf(' ');
    if (firstSpace < 0) {
        return 0;
    }
    const qsizetype secondSpace = firstLine.indexOf(' ', firstSpace + 1);
    const QByteArray field = firstLine.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1);
    if (field.isEmpty() || IsBlank(field.front()) || IsBlank(field.back())) {
        return 0;
    }
    return int(::ParseDecimal(field, std::numeric_limits<int>::max()).value_or(0));
}

qint64 ContentLength(const InternetHeaders& headers)
{
    // A field that is not there reads as empty, which is no number either.
    static const QByteArray kName = QByteArrayLiteral("Content-length");
    return ::ParseDecimal(headers.Value(kName), std::numeric_limits<qint64>::max()).value_or(-1);
}

} // namespace HttpParsing
