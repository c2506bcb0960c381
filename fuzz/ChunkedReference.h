#pragma once

#include "core/http/ResponseReader.h"

#include <QByteArray>
#include <QByteArrayView>

// A chunked body decoded the plain way, from all its bytes at once, for the fuzzers to hold the
// response reader's piecemeal decoding against. Lines end in LF, with or without a CR before it;
// no other CR may stand in a size or trailer line; a size is hexadecimal digits below 2^62, then
// blanks and ";" extensions; lines and trailers are bounded as ResponseReader says.
struct ChunkedReference
{
    enum class Outcome
    {
        Complete,      // the last chunk, the trailer and the blank line after it are all there
        TrailerCutOff, // every chunk is there, the trailer's end is not: still a whole body
        Broken,        // malformed, or cut off before the last chunk
    };
    Outcome outcome = Outcome::Broken;
    QByteArray data;
    // Where the body ends in the bytes (Complete only).
    qsizetype end = 0;

    static ChunkedReference Decode(QByteArrayView in)
    {
        ChunkedReference result;
        qsizetype pos = 0;
        // The next line from `pos`, without its line end: false when it is not all there.
        QByteArrayView line;
        bool tooLong = false;
        const auto nextLine = [&]() {
            const qsizetype lf = in.indexOf('\n', pos);
            if (lf < 0) {
                tooLong = in.size() - pos > ResponseReader::kMaxChunkLine + 1;
                return false;
            }
            const qsizetype length = lf > pos && in.at(lf - 1) == '\r' ? lf - 1 - pos : lf - pos;
            tooLong = length > ResponseReader::kMaxChunkLine;
            line = in.sliced(pos, length);
            pos = lf + 1;
            return !tooLong;
        };
        for (;;) {
            if (!nextLine()) {
                return result;
            }
            qint64 size = 0;
            qsizetype i = 0;
            for (; i < line.size(); ++i) {
                const char c = line.at(i);
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0) {
                    break;
                }
                if (size > ((qint64(1) << 62) - 1 - digit) / 16) {
                    return result;
                }
                size = size * 16 + digit;
            }
            qsizetype rest = i;
            while (rest < line.size() && (line.at(rest) == ' ' || line.at(rest) == '\t')) {
                ++rest;
            }
            if (i == 0 || line.contains('\r') || (rest < line.size() && line.at(rest) != ';')) {
                return result;
            }
            if (size == 0) {
                break;
            }
            if (in.size() - pos < size) {
                result.data += in.sliced(pos);
                return result;
            }
            result.data += in.sliced(pos, qsizetype(size));
            pos += qsizetype(size);
            if (in.sliced(pos).startsWith("\n")) {
                pos += 1;
            } else if (in.sliced(pos).startsWith("\r\n")) {
                pos += 2;
            } else {
                return result;
            }
        }
        qsizetype trailer = 0;
        for (;;) {
            const qsizetype start = pos;
            if (!nextLine()) {
                if (!tooLong) {
                    result.outcome = Outcome::TrailerCutOff;
                }
                return result;
            }
            if (line.isEmpty()) {
                result.outcome = Outcome::Complete;
                result.end = pos;
                return result;
            }
            trailer += pos - start;
            if (trailer > ResponseReader::kMaxHeaderBlock || line.contains('\r')) {
                return result;
            }
        }
    }
};
