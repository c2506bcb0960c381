/*
 * Builds the bytes of a .puz file from the struct's fields: a 52-byte header whose checksums come
 * from Sum, then the solution, the blank grid and the NUL-ended strings. OfSize fills a 15 by 15
 * puzzle and adds clues until the estimated size reaches the target.
 */
#include "support/PuzFile.h"

namespace {

// The format's running checksum: rotate the 16-bit sum right by one bit, then add the byte.
quint16 Sum(const QByteArray& region, quint16 sum)
{
    for (int i = 0; i < region.size(); ++i) {
        // Example: sum 0x0001 with byte 0x41 has its low bit set, so the shift gives 0x8000, and
        // adding the byte gives 0x8041.
        const bool low = sum & 1;
        sum >>= 1;
        if (low) {
            sum |= 0x8000;
        }
        sum = quint16(sum + static_cast<unsigned char>(region[i]));
    }
    return sum;
}

void PutLe16(QByteArray& bytes, int at, quint16 value)
{
    // Low byte first, as every 16-bit field of the header is stored.
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

} // namespace

QByteArray PuzFile::Bytes() const
{
    QByteArray grid = solution;
    for (char& c : grid) {
        // The player's grid is blank: '-' for every letter square, '.' kept for black ones.
        c = c == '.' ? '.' : '-';
    }
    QByteArray header(0x34, '\0');
    header.replace(0x02, 12, QByteArray("ACROSS&DOWN\0", 12));
    header.replace(0x18, 4, (version + QByteArray(4, '\0')).left(4));
    // Width and height are single bytes, so values above 255 keep only their low byte.
    header[0x2C] = char(width);
    header[0x2D] = char(height);
    PutLe16(header, 0x2E, quint16(clues.size()));
    PutLe16(header, 0x30, 0x0001);

    // The header checksum covers the 8 bytes from 0x2C: width, height, clue count and the 0x0001
    // field.
    const quint16 cib = Sum(header.mid(0x2C, 8), 0);
    // The strings: title, author and copyright with their NUL when not empty, the clues without it,
    // and the notes with it when not empty.
    auto strings = [this](quint16 sum) {
        for (const QByteArray& s : {title, author, copyright}) {
            if (!s.isEmpty()) {
                sum = Sum(s + QByteArray(1, '\0'), sum);
            }
        }
        for (const QByteArray& clue : clues) {
            sum = Sum(clue, sum);
        }
        if (notesCounted && !notes.isEmpty()) {
            sum = Sum(notes + QByteArray(1, '\0'), sum);
        }
        return sum;
    };
    const quint16 whole = strings(Sum(grid, Sum(solution, cib)));
    const quint16 parts[4] = {cib, Sum(solution, 0), Sum(grid, 0), strings(0)};
    PutLe16(header, 0x00, whole);
    PutLe16(header, 0x0E, cib);
    for (int i = 0; i < 4; ++i) {
        // Each part's low byte is XORed with a letter of the first literal and its high byte with
        // a letter of the second.
        header[0x10 + i] = char("ICHE"[i] ^ (parts[i] & 0xff));
        header[0x14 + i] = char("ATED"[i] ^ (parts[i] >> 8));
    }

    QByteArray bytes = header + solution + grid;
    for (const QByteArray& s : {title, author, copyright}) {
        bytes += s + QByteArray(1, '\0');
    }
    for (const QByteArray& clue : clues) {
        bytes += clue + QByteArray(1, '\0');
    }
    bytes += notes + QByteArray(1, '\0');
    return bytes;
}

PuzFile PuzFile::OfSize(int size, const QByteArray& tag)
{
    PuzFile puz;
    puz.width = 15;
    puz.height = 15;
    puz.solution.clear();
    for (int i = 0; i < 15 * 15; ++i) {
        puz.solution += i % 6 == 5 ? '.' : char('A' + (i * 7 + tag.size()) % 26);
    }
    puz.title = "Daily puzzle " + tag;
    puz.clues.clear();
    int count = 0;
    // Starting from 542 bytes, one clue is added per 24 bytes: size 600 passes 542, 566 and 590,
    // giving 3 clues, and any size up to 542 gives none.
    for (int total = 52 + 2 * 15 * 15 + 40; total < size; total += 24) {
        puz.clues.append("Clue " + QByteArray::number(++count) + " of " + tag);
    }
    return puz;
}
