#include "core/base/TextUtils.h"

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
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\r' || bytes.at(i) == '\n') {
            return i;
        }
    }
    return -1;
}
