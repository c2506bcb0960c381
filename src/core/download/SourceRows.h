#pragma once

#include "core/download/Source.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the Sources window shows and keeps: one row per source, whose first three cells (name, URL
// template, referer) are shown and edited, and whose further cells carry the fields after the third
// (the options first) unseen.

// The rows for the sources.
QList<QStringList> SourceRows(const QList<Source>& sources);

// The sources an OK keeps, in row order: each shown cell has its blanks at both ends removed and any
// TAB or line break inside it turned into a space (either would break the file's format); a row
// whose name or URL is then empty is dropped. A kept source is stored as name TAB URL TAB referer,
// with both TABs even when the referer is empty, then its further fields as they were. Missing
// cells count as empty.
QList<Source> SourcesFromRows(const QList<QStringList>& rows);
