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
        // The next key is searched after the value's end: every byte is looked at a fixed number of
        // times, and no byte belongs to two values, so neither the time nor the memory the pairs
        // take grows faster than the text.
        from = valueEnd + stringClose.size();
    }
    return entries;
}

} // namespace PropertyListScan
