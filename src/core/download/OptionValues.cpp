/*
 * Strict checks for single option values: an ISO day read at fixed positions, a file name screened
 * for control characters, and percent-encoded text turned into bytes and then decoded as strict
 * UTF-8.
 */
#include "core/download/OptionValues.h"

#include <QStringDecoder>

namespace OptionValues {

namespace {

// Gives the value of one hex digit, or -1 for anything else, which PercentDecoded treats as a
// broken escape.
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<QDate> IsoDay(const QString& text)
{
    const QString t = text.trimmed();
    // Length and dash positions are checked first, so the digit loop and the fixed mid() offsets
    // below only ever see the YYYY-MM-DD shape.
    if (t.size() != 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-')) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (i != 4 && i != 7 && (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))) {
            return std::nullopt;
        }
    }
    // QDate rejects impossible days such as month 13 or day 31 of a 30-day month, which the digit
    // check lets through.
    const QDate day(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    if (!day.isValid()) {
        return std::nullopt;
    }
    return day;
}

bool IsFileName(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

std::optional<QString> PercentDecoded(const QString& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('%')) {
            // A surrogate pair is taken whole, so it becomes one four-byte UTF-8 sequence rather
            // than two broken halves.
            const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            bytes += text.mid(i, length).toUtf8();
            i += length - 1;
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text.at(i + 1)) : -1;
        const int low = i + 2 < text.size() ? HexValue(text.at(i + 2)) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Escapes add raw bytes, so "%C3%A9" adds two bytes that turn into one character only when
        // the bytes are decoded after the loop.
        bytes += char(high * 16 + low);
        i += 2;
    }
    // Decoding all the bytes at once lets escapes spell out a multi-byte character; bytes that are
    // not valid UTF-8, such as a lone "%FF", set hasError and the whole value is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace OptionValues
