#include "core/download/DaySink.h"

#include "core/base/Sha256.h"
#include "core/download/PuzzleDetails.h"

#include <utility>

DaySink::DaySink(PartFile& part, std::function<void()> followed)
    : FileSink(part.Item()), _part(part), _follow(std::move(followed))
{
}

bool DaySink::Begin()
{
    _held.clear();
    _holding = true;
    _announced = false;
    return FileSink::Begin();
}

std::unique_ptr<OutputStream> DaySink::OpenStream()
{
    return _part.OpenForWriting();
}

bool DaySink::Write(const QByteArray& bytes)
{
    // Held before the file counts them, so that the count and the memory agree when it does.
    if (_holding) {
        if (_held.size() + bytes.size() <= kHeldMax) {
            _held.append(bytes);
        } else {
            _holding = false;
            _held = QByteArray();
        }
    }
    return FileSink::Write(bytes);
}

bool DaySink::MayMove(qint64 wanted) const
{
    // Bytes moved straight into the file would leave the memory's copy short: a body that ends
    // within the limit goes through Write.
    return !(_holding && wanted >= 0 && Bytes() + wanted <= kHeldMax);
}

const QByteArray* DaySink::Held() const
{
    // Bytes moved past Write make the count larger than what is held.
    return _holding && _held.size() == Bytes() ? &_held : nullptr;
}

void DaySink::BytesAdded()
{
    if (_announced || Held() != nullptr) {
        return;
    }
    _announced = true;
    _follow();
}

void DaySink::Describe(DayReport& report, const QByteArray* held)
{
    // Whatever the source's kind says: a puzzle saved as kind=any is still a puzzle.
    report.puzzle = held ? PuzzleDetailsOfBody(*held) : PuzzleDetailsOfFile(report.savedPath);
    if (held && held->size() <= kHashedAtOnce) {
        report.sha256 = Sha256::Of(*held);
    } else if (held) {
        report.content = *held;
    }
}
