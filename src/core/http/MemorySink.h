#pragma once

#include "core/http/BodySink.h"

// A response's body kept in memory.
class MemorySink : public BodySink
{
public:
    bool Begin() override
    {
        _content.clear();
        return true;
    }
    bool Write(const QByteArray& bytes) override
    {
        // The first piece is shared, not copied.
        _content += bytes;
        return true;
    }
    qint64 Bytes() const override { return _content.size(); }

    const QByteArray& Content() const { return _content; }

private:
    QByteArray _content;
};
