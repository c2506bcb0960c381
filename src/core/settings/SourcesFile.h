#pragma once

#include "core/base/FolderItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The source list file: one source per line, fields (name, URL template, optional referer)
// separated by TAB.

// The source lines of `content`. CR, LF and CR LF end lines in any mix. Lines without a TAB
// (empty lines included) and lines that are not valid UTF-8 are dropped.
QStringList ParseSources(const QByteArray& content);

// The lines joined by the platform line ending, with none after the last line.
QByteArray FormatSources(const QStringList& sources);

// Where "sources.txt" lives: beside the program when one is there (a build tree, or a program kept
// in a folder of its own), else in the user's data folder, since the folder of an installed
// program is not the user's to write.
FolderItem SourcesFileLocation();

// Reads "sources.txt" into `out`. On an installed program's first start, the user's file is made
// from the default list the program installed. False, with `out` untouched, when the
// file is absent or cannot be read.
bool LoadSourcesFile(QStringList& out);

// Replaces "sources.txt"; on failure the old file stays whole. Silent.
void SaveSourcesFile(const QStringList& sources);
