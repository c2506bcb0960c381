#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

// Which days of a range still lack their file, and the spans a run fetches them in.
namespace MissingDays {

// The days from `first` to `last` whose file, as `urlTemplate` names it, is not among
// `filesInFolder`. A file counts as there whoever put it there. Pure.
QList<QDate> Missing(const QString& urlTemplate, const QDate& first, const QDate& last,
                     const QSet<QString>& filesInFolder);

// The names of the files (not folders) in `folder`; none when it cannot be listed.
QSet<QString> FilesIn(const QString& folder);

// Consecutive days joined into spans, in order; a day given twice counts once. Pure.
struct Span
{
    QDate first;
    QDate last;
    friend bool operator==(const Span& a, const Span& b) { return a.first == b.first && a.last == b.last; }
};
QList<Span> Spans(QList<QDate> days);

} // namespace MissingDays
