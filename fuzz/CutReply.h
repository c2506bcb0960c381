#pragma once

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// How the receive fuzzers read their input: byte 0 is a mode for the fuzzer, byte 1 the number of
// cuts (up to 15), then two bytes per cut (an offset into the reply), then the reply itself.
struct CutReply
{
    uint8_t mode = 0;
    // Where the reply is cut into pieces, in ascending order.
    QList<qsizetype> cuts;
    QByteArray reply;

    // False for an input too short to hold the mode and the count.
    bool Read(const uint8_t* data, size_t size)
    {
        if (size < 2) {
            return false;
        }
        mode = data[0];
        const size_t count = data[1] % 16;
        size_t offset = 2;
        for (size_t i = 0; i < count && offset + 2 <= size; ++i, offset += 2) {
            cuts.append(qsizetype(data[offset]) << 8 | data[offset + 1]);
        }
        reply = QByteArray(reinterpret_cast<const char*>(data + offset), qsizetype(size - offset));
        std::sort(cuts.begin(), cuts.end());
        return true;
    }
};
