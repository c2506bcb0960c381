#pragma once

#include <QByteArray>
#include <QtGlobal>

// Where the HTTP engine puts a response's body, one transaction at a time.
class BodySink
{
public:
    virtual ~BodySink() = default;

    // A body starts, or starts again for a retried request: whatever an earlier attempt left is
    // dropped. False when the sink cannot take a body at all.
    virtual bool Begin() = 0;
    // False when the bytes could not be kept whole.
    virtual bool Write(const QByteArray& bytes) = 0;
    // Body bytes taken so far.
    virtual qint64 Bytes() const = 0;
};
