#pragma once

#include <QByteArray>
#include <QList>

// A crossword in the published .puz layout, for tests that serve or check real puzzle files: a
// 52-byte header (file checksum, "ACROSS&DOWN" magic, header checksum, the masked checksums,
// version, width, height, clue count), the solution and the player's grid, then the title, author,
// copyright, clues and notes, each ended by a NUL, with every checksum as the format defines it.
struct PuzFile
{
    int width = 3;
    int height = 3;
    // width * height letters, "." for a black square.
    QByteArray solution = "CAT.A.TAN";
    QByteArray title = "Test puzzle";
    QByteArray author = "Tester";
    QByteArray copyright = "(c) nobody";
    QList<QByteArray> clues = {"Pet", "Brown shade", "Feline", "Bronzed"};
    QByteArray notes;
    QByteArray version = "1.3";
    // Some writers leave the notes out of the checksums.
    bool notesCounted = true;

    QByteArray Bytes() const;

    // A puzzle of about `size` bytes whose title and clues say `tag`; different tags give
    // different files.
    static PuzFile OfSize(int size, const QByteArray& tag);
};
