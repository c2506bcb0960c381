/*
 * Converts sources to and from the Sources window's rows. A row is the name, URL template and
 * referer, followed by the source's later fields. Reading rows back cleans the three shown cells
 * and drops any row left with no name or URL.
 */
#include "core/download/SourceRows.h"

namespace {

// A column past the row's end reads as empty; e.g. "  a\tb \n" becomes "  a b  " and then "a b".
QString CleanCell(const QStringList& row, int column)
{
    if (column >= row.size()) {
        return QString();
    }
    QString cell = row.at(column);
    for (QChar& c : cell) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            c = QLatin1Char(' ');
        }
    }
    return cell.trimmed();
}

} // namespace

QList<QStringList> SourceRows(const QList<Source>& sources)
{
    QList<QStringList> rows;
    rows.reserve(sources.size());
    for (const Source& source : sources) {
        rows.append(QStringList{source.name, source.urlTemplate, source.referer} + source.LaterFields());
    }
    return rows;
}

QList<Source> SourcesFromRows(const QList<QStringList>& rows)
{
    QList<Source> sources;
    for (const QStringList& row : rows) {
        const QString name = CleanCell(row, 0);
        const QString url = CleanCell(row, 1);
        if (name.isEmpty() || url.isEmpty()) {
            continue;
        }
        Source source(name, url, CleanCell(row, 2));
        // Cells after the third are kept exactly as given: they are not cleaned like the shown
        // cells.
        QStringList later = row.mid(3);
        // A row whose later fields are all empty stores no TAB for them.
        while (!later.isEmpty() && later.last().isEmpty()) {
            later.removeLast();
        }
        source.SetLaterFields(later);
        sources.append(source);
    }
    return sources;
}
