/*
 * Works out which days of a range lack their file by expanding the URL template for each day and
 * looking up its file name in a folder listing, then merges days into spans.
 */
#include "core/download/MissingDays.h"

#include "core/base/Date.h"
#include "core/download/Placeholders.h"

#include <QDir>

#include <algorithm>

namespace MissingDays {

QList<QDate> Missing(const QString& urlTemplate, const QDate& first, const QDate& last,
                     const QSet<QString>& filesInFolder)
{
    QList<QDate> missing;
    // When addDays runs past the range QDate can hold it gives an invalid date, which ends the
    // loop; a `first` after `last` yields no days.
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        const QString name = FileNameFromURL(ExpandPlaceholders(urlTemplate, Date::FromQDate(day)));
        if (!filesInFolder.contains(name)) {
            missing.append(day);
        }
    }
    return missing;
}

QSet<QString> FilesIn(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return QSet<QString>(names.cbegin(), names.cend());
}

QList<Span> Spans(QList<QDate> days)
{
    std::sort(days.begin(), days.end());
    QList<Span> spans;
    for (const QDate& day : std::as_const(days)) {
        // A day equal to or one after the current span's end extends it; the sorted days 3, 3, 4,
        // 6 give the spans 3–4 and 6–6.
        if (!spans.isEmpty() && day <= spans.last().last.addDays(1)) {
            spans.last().last = qMax(spans.last().last, day);
        } else {
            spans.append(Span{day, day});
        }
    }
    return spans;
}

} // namespace MissingDays
