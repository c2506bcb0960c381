#pragma once

#include "core/http/FileSink.h"

#include <functional>
#include <utility>

// A day's temporary file as the engine writes it; says when a body starts in it, afresh for a
// retried request, once the bytes of an earlier attempt are gone from it.
class DaySink : public FileSink
{
public:
    DaySink(const FolderItem& file, std::function<void()> started) : FileSink(file), _started(std::move(started)) {}

    bool Begin() override
    {
        if (!FileSink::Begin()) {
            return false;
        }
        _started();
        return true;
    }

private:
    std::function<void()> _started;
};
