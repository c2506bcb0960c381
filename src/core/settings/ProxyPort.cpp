/*
 * Reads the leading signed integer of a text and clamps it to the 32-bit range.
 */
#include "core/settings/ProxyPort.h"

#include <limits>

qint32 ProxyPortFromText(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulated in 64 bits and capped, so no text of any length can overflow.
    const qint64 cap = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        // The cap is one past the maximum so the minimum is reachable: "-99999999999" saturates at
        // 2147483648 and its negation clamps to -2147483648.
        value = qMin(cap, value * 10 + (text.at(i).unicode() - '0'));
        ++i;
    }
    if (negative) {
        return qint32(qMax(qint64(std::numeric_limits<qint32>::min()), -value));
    }
    return qint32(qMin(qint64(std::numeric_limits<qint32>::max()), value));
}
