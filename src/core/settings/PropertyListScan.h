#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

// Reads back the key/value pairs of the property-list text the preference store writes.
namespace PropertyListScan {

using Entry = QPair<QByteArray, QByteArray>;

// Scans `text` for "<key>"..."</key>" followed by "<string>"..."</string>" and returns the pairs in
// file order, taken exactly as they stand between the markers. Empty optional when the text holds
// no "<key>" with a "</key>" after it. Any other text is skipped; the scan stops at the first pair
// left incomplete by the end of the text. A value runs to the first "</string>" after it, markers
// inside it included, and the next pair is looked for after that: time and memory stay linear in
// the size of the text whatever it holds.
std::optional<QList<Entry>> Scan(const QByteArray& text);

} // namespace PropertyListScan
