#pragma once

#include "core/base/Date.h"
#include "core/download/Source.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What a run of every source decides before it fetches anything: where each source's files go and
// which sources share a server. Pure: the history's folders and the home folder are given.
namespace AllSourcesPlan {

// A source's name as one folder's name inside another: the name itself, except that "%", "/" and
// control characters become "%XX" (their UTF-8 bytes in hex), "." and ".." become "%2E" and
// "%2E%2E", and an empty name becomes "%". Never reaches outside the parent folder, and two
// different names never give the same folder.
QString FolderName(const QString& sourceName);

// The folder a source's files go to: `parent`/NAME when -d named `parent`; else the folder its
// files went to last (`remembered`, empty when none); else `home`/Tessaly/NAME.
QString FolderFor(const QString& sourceName, const QString& parent, const QString& remembered, const QString& home);

// The server a source's URL of `day` connects to, as "scheme://host:port" in lower case with the port
// always given (the scheme as the HTTP engine reads it: https, or else http).
QByteArray ServerOf(const Source& source, const Date& day);

// The sources' rows grouped by server, each group in the order of the list, the groups in the order
// of their first source.
QList<QList<int>> ByServer(const QList<Source>& sources, const Date& day);

} // namespace AllSourcesPlan
