#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include "core/download/StreamChecks.h"

// Whether a downloaded body is the kind of file its source publishes, judged from its bytes alone
// before it may replace anything. Pure.
namespace ContentCheck {

// The kind to check for: the source's "kind" option when it has one, else what the file name's
// extension says (".puz"; ".pdf"; ".png"; ".jpg", ".jpeg"; ".gif"; ".jpz", ".xml"; ".ipuz",
// ".json"), else "any". A query or fragment after the name does not count as its extension.
QString KindFor(const QString& kindOption, const QString& fileName);

// How many of a body's first bytes a check keeps in memory for `kind` (its signature, whether it
// is an HTML page, an XML root): the rest is only looked at as it passes.
qint64 BytesNeeded(const QString& kind);

// Whether a body is a good file of `kind`, fed piece by piece in order, in memory that does not
// grow with the body: BytesNeeded(kind) bytes of its start, and for "puz" and "json" (checked
// whole) a state of their own that does not grow either (see StreamChecks.h).
class BodyCheck
{
public:
    explicit BodyCheck(const QString& kind);
    void Feed(QByteArrayView piece);
    // The body's whole length when only part of it is fed (a check of its start alone).
    void SetSize(qint64 size) { _size = size; }
    // Why the body fed is not a good file of its kind, as the log says it after "Rejected (";
    // empty when it is. Every kind rejects an empty body; every kind but "any" rejects an HTML
    // page; "puz" needs the magic text, a header whose sizes fit and matching checksums; "pdf",
    // "png", "jpeg" and "gif" their signatures; "xml" a root element other than html; "json" one
    // document, an object or an array nested at most JsonStream::kMaxDepth deep.
    QString Problem() const;
    // The verdict can no longer change with more of the body: the rest need not be read.
    bool Settled() const;

private:
    QString _kind;
    QByteArray _head;
    qint64 _size = 0;
    PuzStream _puz;
    JsonStream _json;
};

// The same for a body held whole (`size` its length; a shorter `body` is judged as its start).
QString Problem(const QByteArray& body, qint64 size, const QString& kind);

// The checksum the puzzle format uses over a region of bytes, continued from `start`.
quint16 PuzChecksum(QByteArrayView bytes, quint16 start = 0);

} // namespace ContentCheck
