#pragma once

#include <QList>
#include <QString>

// Turns the small markup of the About credits and the Help text into plain text with style runs.
//
// "<" opens a tag and the first ">" after it closes it; the tag's name is its text up to the first
// space. "b", "/b", "i" and "/i" switch bold and italic on and off; `<font size="N">` sets the
// size to N points (the first double-quoted value, fraction cut off) and "/font" sets it back to
// the size in force at the most recent font tag. There is one remembered size, not a stack, so
// after nested font tags both closing tags give the outer size. "tt" and "/tt" switch a
// fixed-width font on and off (for text set in columns). Every change lasts from the tag's
// place to the end of the text. Any other tag is removed and changes nothing. A "<" with no ">"
// after it is kept as text, with everything after it. Tag names match in any letter case.
//
// With entities decoded (the Help text), "&lt;" and "&gt;" then become "<" and ">" in the style of
// the text they stand in; since this happens after the tags are read, they are never read as tags.
// Any other "&" is kept as it is.
//
// Line breaks are kept as they are. Time is linear in the length of the text.

struct MarkupStyle
{
    bool bold = false;
    bool italic = false;
    // Points; 0 is the field's own size (the starting size, and what "/font" before any font tag
    // gives back).
    int size = 0;
    // A fixed-width font, for text set in columns.
    bool fixed = false;

    friend bool operator==(const MarkupStyle& a, const MarkupStyle& b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.size == b.size && a.fixed == b.fixed;
    }
    friend bool operator!=(const MarkupStyle& a, const MarkupStyle& b) { return !(a == b); }
};

// A stretch of characters in one style.
struct MarkupRun
{
    qsizetype start = 0;
    qsizetype length = 0;
    MarkupStyle style;
};

// The plain text and its styles: the runs follow each other without gaps from the first character
// to the last, and two neighbours never share a style. Empty text has no runs.
struct StyledText
{
    QString text;
    QList<MarkupRun> runs;
};

enum class MarkupEntities
{
    Keep,  // "&lt;" stays as typed (the About credits)
    Decode // "&lt;" and "&gt;" become "<" and ">" (the Help text)
};

// The largest size a font tag can set; larger values are cut to it.
constexpr int MaxMarkupSize = 288;

StyledText ParseMarkup(const QString& markup, MarkupEntities entities);
