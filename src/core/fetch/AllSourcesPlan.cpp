/*
 * Plans a run over every source before any fetch. Each source gets a destination folder, and the
 * sources are grouped by the server their URL reaches on the given day.
 */
#include "core/fetch/AllSourcesPlan.h"

#include "core/base/TextUtils.h"
#include "core/download/Placeholders.h"
#include "core/http/HttpRequest.h"

#include <QHash>

namespace AllSourcesPlan {

namespace {

// The port a URL without one is fetched on, as the download run's HTTP client has it.
constexpr int kDefaultHttpPort = 80;

} // namespace

QString FolderName(const QString& sourceName)
{
    return SafeFileName(sourceName);
}

QString FolderFor(const QString& sourceName, const QString& parent, const QString& remembered, const QString& home)
{
    // A -d parent wins over a remembered folder, which wins over the default under home. A
    // remembered folder is used as it is, with no name appended.
    if (!parent.isEmpty()) {
        return parent + QLatin1Char('/') + FolderName(sourceName);
    }
    if (!remembered.isEmpty()) {
        return remembered;
    }
    return home + QStringLiteral("/Tessaly/") + FolderName(sourceName);
}

QByteArray ServerOf(const Source& source, const Date& day)
{
    // The template is expanded for the day first, so grouping uses that day's host. The authority
    // is lowercased so case alone never splits a group.
    const HttpRequest::URL url = HttpRequest::ParseURL(ExpandPlaceholders(source.urlTemplate, day), kDefaultHttpPort);
    return (url.secure ? QByteArray("https://") : QByteArray("http://")) + url.authority.toLower();
}

QList<QList<int>> ByServer(const QList<Source>& sources, const Date& day)
{
    QList<QList<int>> groups;
    // groupOf maps each server to its index in groups; e.g. rows on x, y, x give [[0, 2], [1]].
    QHash<QByteArray, qsizetype> groupOf;
    for (int row = 0; row < sources.size(); ++row) {
        const QByteArray server = ServerOf(sources.at(row), day);
        const auto found = groupOf.constFind(server);
        if (found == groupOf.cend()) {
            groupOf.insert(server, groups.size());
            groups.append(QList<int>{row});
        } else {
            groups[*found].append(row);
        }
    }
    return groups;
}

} // namespace AllSourcesPlan
