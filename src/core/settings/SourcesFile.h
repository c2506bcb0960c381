#pragma once

#include "core/base/FolderItem.h"
#include "core/settings/UserFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The source list file: one source per line, fields (name, URL template, optional referer)
// separated by TAB.

// The source lines of `content`. CR, LF and CR LF end lines in any mix. Lines without a TAB
// (empty lines included) are dropped. A line that is not valid UTF-8 is kept, each byte that cannot
// be read standing as U+FFFD.
QStringList ParseSources(const QByteArray& content);

// The line holds U+FFFD, which is how a line that was not valid UTF-8 comes out of ParseSources: a
// line to mark as not read as it was written (it may also be a line that holds the character).
bool ReadWithReplacement(const QString& line);

// The lines joined by the platform line ending, with none after the last line.
QByteArray FormatSources(const QStringList& sources);

// The source lines of a whole file: as ParseSources, but a UTF-8 byte order mark at its very start
// (which some editors write) is no part of the first line.
QStringList ParseSourcesFile(const QByteArray& content);
// A source list larger than this is not read.
constexpr qint64 MaxSourcesFileSize = 16 * 1024 * 1024;

// Where "sources.txt" lives: beside the program when one is there (a build tree, or a program kept
// in a folder of its own), else in the user's data folder, since the folder of an installed
// program is not the user's to write.
FolderItem SourcesFileLocation();

// Reads "sources.txt" into `out`. When there is none, the user's file is made from the default list
// the program installed ("default-sources.txt" in <prefix>/share/tessaly). A file that cannot be
// read is left in place or set aside as `unreadable` says (set aside, the defaults take its
// place); `notice` (when given) then gets what to tell the user, and stays empty otherwise. False,
// with `out` untouched, when there is no list to read.
bool LoadSourcesFile(QStringList& out, UserFiles::Unreadable unreadable = UserFiles::Unreadable::Leave,
                     QString* notice = nullptr);

// Reads the source list at `file`, one the user named, under the same rules as "sources.txt": a
// regular file of at most MaxSourcesFileSize bytes. False, with `reason` saying why, when it cannot.
bool ReadSourcesFileAt(const FolderItem& file, QStringList& out, QString* reason = nullptr);

// Replaces "sources.txt"; on failure the old file stays whole. Silent. A byte order mark that
// starts the file is kept.
void SaveSourcesFile(const QStringList& sources);
