#pragma once

#include "core/download/DayResult.h"
#include "core/download/PartFile.h"
#include "core/http/FileSink.h"

#include <QByteArray>

#include <functional>

// A day's temporary file as the engine writes it, through the PartFile's own open file.
//
// A small body is also held in memory as it passes, so that the run judges it, compares it with the
// day before, reads its details and hashes it without reading the file back: bytes are moved into
// the file directly, past the memory, only once the body is larger than that.
//
// Says when the body becomes one that others must follow in the file (it grew past kHeldMax, or
// bytes went past the memory); a retried request starts the body again, and it says so again once
// the new body is that large.
class DaySink : public FileSink
{
public:
    // The largest body held in memory.
    static constexpr qint64 kHeldMax = 256 * 1024;
    // The largest body hashed at once, on the run's own thread, when it ends: a larger one that
    // is held is hashed from memory on the hashing thread.
    static constexpr qint64 kHashedAtOnce = 16 * 1024;

    DaySink(PartFile& part, std::function<void()> followed);

    bool Begin() override;
    bool Write(const QByteArray& bytes) override;

    // The whole body, when every byte of it passed through here and it is no larger than kHeldMax;
    // else none.
    const QByteArray* Held() const;
    // Completes the report of a day saved from `held` (its whole body, when it was held; else
    // none): the puzzle's details, and its hash or its content for DayHasher to hash.
    static void Describe(DayReport& report, const QByteArray* held);

protected:
    std::unique_ptr<OutputStream> OpenStream() override;
    bool MayMove(qint64 wanted) const override;
    void BytesAdded() override;

private:
    PartFile& _part;
    std::function<void()> _follow;
    QByteArray _held;
    bool _holding = true;
    bool _announced = false;
};
