#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the Sources window shows and keeps: one row of three cells (name, URL template, referer)
// per source line.

// The rows for the source lines: each line is split at TAB, a line of fewer than two fields is
// skipped, and fields past the third are not shown.
QList<QStringList> SourceRowsFromLines(const QStringList& lines);

// The source lines an OK keeps, in row order: each cell has its blanks at both ends removed and
// any TAB or line break inside it turned into a space (either would break the file's format); a
// row whose name or URL is then empty is dropped. A kept line is name TAB URL TAB referer, with
// both TABs even when the referer is empty. Missing cells count as empty.
QStringList SourceLinesFromRows(const QList<QStringList>& rows);
