#include "core/settings/PropertyListScan.h"

namespace PropertyListScan {

std::optional<QList<Entry>> Scan(const QByteArray& text)
{
    static const QByteArray keyOpen = QByteArrayLiteral("<key>");
    static const QByteArray keyClose = QByteArrayLiteral("</key>");
    static const QByteArray stringOpen = QByteArrayLiteral("<string>");
    static const QByteArray stringClose = QByteArrayLiteral("</string>");

    const qsizetype firstKey = text.indexOf(keyOpen);
    if (firstKey < 0 || text.indexOf(keyClose, firstKey) < 0) {
        return std::nullopt;
    }

    QList<Entry> entries;
    qsizetype from = 0;
    for (;;) {
        const qsizetype keyAt = text.indexOf(keyOpen, from);
        if (keyAt < 0) {
            break;
        }
        const qsizetype keyStart = keyAt + keyOpen.size();
        const qsizetype keyEnd = text.indexOf(keyClose, keyStart);
        if (keyEnd < 0) {
            break;
        }
        const qsizetype stringAt = text.indexOf(stringOpen, keyEnd);
        if (stringAt < 0) {
            break;
        }
        const qsizetype valueStart = stringAt + stringOpen.size();
        const qsizetype valueEnd = text.indexOf(stringClose, valueStart);
        if (valueEnd < 0) {
            break;
        }
        entries.append({text.mid(keyStart, keyEnd - keyStart), text.mid(valueStart, valueEnd - valueStart)});
        // The next key is searched from just after the value's first character, so the scan always
        // moves forward and ends.
        from = valueStart + 1;
    }
    return entries;
}

} // namespace PropertyListScan
