/*
 * Byte and text helpers: a bounded decimal reader, scans for a line end and a URL's path end, and
 * a file-name escaper. None of them keeps state.
 */
#include "core/base/TextUtils.h"

#include <cstring>

std::optional<qint64> ParseDecimal(QByteArrayView text, qint64 limit)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && IsBlank(text.at(end - 1))) {
        --end;
    }
    if (begin == end) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // Both halves are needed: for a limit below the digit, (limit - digit) / 10 rounds to 0.
        if (digit > limit || value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

qsizetype FirstLineEnd(QByteArrayView bytes)
{
    // Two library scans, which look at many bytes at a time: bodies without a line break (puzzle
    // files) are scanned whole as they arrive.
    const char* begin = bytes.data();
    const size_t size = size_t(bytes.size());
    if (size == 0) {
        return -1;
    }
    // Only the bytes before the first LF are searched for a CR, so "ab\r\ncd" gives 2 and "a\nb\r"
    // gives 1.
    const void* lf = std::memchr(begin, '\n', size);
    const size_t before = lf ? size_t(static_cast<const char*>(lf) - begin) : size;
    if (const void* cr = std::memchr(begin, '\r', before)) {
        return static_cast<const char*>(cr) - begin;
    }
    return lf ? qsizetype(before) : -1;
}

qsizetype PathEnd(QStringView url)
{
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url.at(i) == u'?' || url.at(i) == u'#') {
            return i;
        }
    }
    return -1;
}

QString SafeFileName(const QString& sourceName)
{
    if (sourceName.isEmpty()) {
        return QStringLiteral("%");
    }
    if (sourceName == QLatin1String(".") || sourceName == QLatin1String("..")) {
        // Each dot becomes "%2E": "." gives one and ".." gives two. Other names that contain dots
        // keep them.
        return QStringLiteral("%2E").repeated(sourceName.size());
    }
    QString name;
    name.reserve(sourceName.size());
    const auto escape = [&name](const QString& part) {
        for (const char byte : part.toUtf8()) {
            // Each UTF-8 byte becomes two upper-case hex digits: "/" gives "%2F" and "%" gives
            // "%25".
            name += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
        }
    };
    for (qsizetype i = 0; i < sourceName.size(); ++i) {
        const QChar c = sourceName.at(i);
        if (c == QLatin1Char('%') || c == QLatin1Char('/') || c.category() == QChar::Other_Control) {
            escape(QString(c));
        } else {
            name += c;
        }
    }
    return name;
}
