#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Whether a downloaded body is the kind of file its source publishes, judged from its bytes alone
// before it may replace anything. Pure.
namespace ContentCheck {

// The kind to check for: the source's "kind" option when it has one, else what the file name's
// extension says (".puz"; ".pdf"; ".png"; ".jpg", ".jpeg"; ".gif"; ".jpz", ".xml"; ".ipuz",
// ".json"), else "any". A query or fragment after the name does not count as its extension.
QString KindFor(const QString& kindOption, const QString& fileName);

// How many of a body's first bytes Problem() needs to see for `kind` (the whole body for kinds
// that are checked whole, up to a ceiling past which they are rejected as too large).
qint64 BytesNeeded(const QString& kind);

// Why the body is not a good file of `kind`, as the log says it after "Rejected ("; empty when it
// is. `head` is the body's first bytes (at least BytesNeeded(kind) of them, or all when the body is
// shorter) and `size` the body's whole length. Every kind rejects an empty body; every kind but
// "any" rejects an HTML page; "puz" needs the magic text, a header whose sizes fit and matching
// checksums; "pdf", "png", "jpeg" and "gif" their signatures; "xml" a root element other than html;
// "json" a document that parses.
QString Problem(const QByteArray& head, qint64 size, const QString& kind);

// The checksum the puzzle format uses over a region of bytes, continued from `start`.
quint16 PuzChecksum(QByteArrayView bytes, quint16 start = 0);

} // namespace ContentCheck
