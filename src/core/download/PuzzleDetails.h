#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// What a crossword file says of itself: its title, author, copyright and grid size, from the
// header and the first strings of the .puz layout (text in Latin-1 before version 2.0, in UTF-8
// from 2.0 on).
struct PuzzleDetails
{
    QString title;
    QString author;
    QString copyright;
    int width = 0;
    int height = 0;

    friend bool operator==(const PuzzleDetails& a, const PuzzleDetails& b)
    {
        return a.title == b.title && a.author == b.author && a.copyright == b.copyright && a.width == b.width &&
               a.height == b.height;
    }
};

// The details of a .puz file from its first bytes; nothing when they are no puzzle's or end before
// its copyright does. Pure.
std::optional<PuzzleDetails> ReadPuzzleDetails(const QByteArray& head);

// The details of the .puz file at `path`, reading only its first bytes; nothing at once for a file
// that is no puzzle.
std::optional<PuzzleDetails> PuzzleDetailsOfFile(const QString& path);
// The same for a file's whole content held in memory.
std::optional<PuzzleDetails> PuzzleDetailsOfBody(const QByteArray& body);

// "Monday Themeless, by A. Setter, 15×15": what the calendar says of a puzzle; the parts that are
// empty left out.
QString PuzzleSummary(const PuzzleDetails& details);
