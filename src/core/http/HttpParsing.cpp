#include "core/http/HttpParsing.h"

#include "core/base/TextUtils.h"
#include "core/http/InternetHeaders.h"

#include <QList>

#include <algorithm>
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

// The value of a hexadecimal digit, -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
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

qint64 StrictContentLength(const InternetHeaders& headers)
{
    static const QByteArray kName = QByteArrayLiteral("Content-length");
    const int fields = headers.NameCount(kName);
    qint64 length = -1;
    for (int n = 0; n < fields; ++n) {
        for (const QByteArray& value : headers.Value(kName, n).split(',')) {
            const std::optional<qint64> parsed = ::ParseDecimal(value, std::numeric_limits<qint64>::max());
            if (!parsed || (length >= 0 && *parsed != length)) {
                return -1;
            }
            length = *parsed;
        }
    }
    return length;
}

bool IsHttp11OrLater(const QByteArray& headerText)
{
    static const QByteArray kPrefix = QByteArrayLiteral("HTTP/");
    if (!headerText.startsWith(kPrefix)) {
        return false;
    }
    const qsizetype lineEnd = FirstLineEnd(headerText);
    const QByteArrayView line = QByteArrayView(headerText).first(lineEnd < 0 ? headerText.size() : lineEnd);
    const qsizetype space = line.indexOf(' ');
    const QByteArrayView version = line.sliced(kPrefix.size(), (space < 0 ? line.size() : space) - kPrefix.size());
    const qsizetype dot = version.indexOf('.');
    if (dot < 0) {
        return false;
    }
    // Blanks around a number are no part of a version.
    const QByteArrayView majorText = version.first(dot);
    const QByteArrayView minorText = version.sliced(dot + 1);
    const auto digitsOnly = [](QByteArrayView text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digitsOnly(majorText) || !digitsOnly(minorText)) {
        return false;
    }
    const qint64 major = ::ParseDecimal(majorText, 1000).value_or(0);
    const qint64 minor = ::ParseDecimal(minorText, 1000).value_or(0);
    return major > 1 || (major == 1 && minor >= 1);
}

bool HasToken(const QByteArray& values, const QByteArray& token)
{
    for (const QByteArray& value : values.split(',')) {
        if (value.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool EndsInChunked(const QByteArray& values)
{
    const QList<QByteArray> codings = values.split(',');
    return !codings.isEmpty() && codings.last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
}

bool IsChunkedAlone(const QByteArray& values)
{
    const QList<QByteArray> codings = values.split(',');
    return codings.size() == 1 && codings.first().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
}

qint64 AnnouncedLength(const InternetHeaders& headers)
{
    return headers.NameCount("Transfer-encoding") > 0 ? -1 : ContentLength(headers);
}

std::optional<qint64> ParseChunkSize(QByteArrayView line)
{
    // A size that needs more than 62 bits is no size any server sends; refusing it keeps every
    // sum of sizes within 64 bits.
    constexpr qint64 kLimit = (qint64(1) << 62) - 1;
    qint64 size = 0;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        const int digit = HexDigit(line.at(i));
        if (digit < 0) {
            break;
        }
        if (size > (kLimit - digit) / 16) {
            return std::nullopt;
        }
        size = size * 16 + digit;
    }
    if (i == 0 || line.contains('\r')) {
        return std::nullopt;
    }
    while (i < line.size() && IsBlank(line.at(i))) {
        ++i;
    }
    if (i < line.size() && line.at(i) != ';') {
        return std::nullopt;
    }
    return size;
}

} // namespace HttpParsing
