/*
 * Converts between tab-separated lines and rows of three cells: name, URL and referer. Reading
 * keeps only lines with a tab and pads each row to three cells; writing cleans each cell and drops
 * rows that lack a name or a URL.
 */
#include "core/settings/SourceRows.h"

namespace {

QString CleanCell(const QStringList& row, int column)
{
    if (column >= row.size()) {
        return QString();
    }
    QString cell = row.at(column);
    for (QChar& c : cell) {
        // Tabs and line breaks become spaces, so a cell cannot split its line: " a\tb " becomes "a
        // b".
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            c = QLatin1Char(' ');
        }
    }
    return cell.trimmed();
}

} // namespace

QList<QStringList> SourceRowsFromLines(const QStringList& lines)
{
    QList<QStringList> rows;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A line without a tab is skipped; "n\tu" becomes n, u and an empty referer, and fields
        // after the third are dropped.
        if (fields.size() < 2) {
            continue;
        }
        QStringList row = fields.mid(0, 3);
        while (row.size() < 3) {
            row.append(QString());
        }
        rows.append(row);
    }
    return rows;
}

QStringList SourceLinesFromRows(const QList<QStringList>& rows)
{
    QStringList lines;
    const QChar tab = QLatin1Char('\t');
    for (const QStringList& row : rows) {
        const QString name = CleanCell(row, 0);
        const QString url = CleanCell(row, 1);
        const QString referer = CleanCell(row, 2);
        if (name.isEmpty() || url.isEmpty()) {
            continue;
        }
        lines.append(name + tab + url + tab + referer);
    }
    return lines;
}
