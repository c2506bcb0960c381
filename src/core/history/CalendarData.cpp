#include "core/history/CalendarData.h"

#include "core/base/Date.h"
#include "core/download/MissingDays.h"
#include "core/download/Placeholders.h"

#include <QFileInfo>

CalendarData::CalendarData(const Source& source, const QString& folder, const QString& historyPath)
    : _source(source), _options(source.Options()), _folder(folder), _historyPath(historyPath)
{
    Reload();
}

void CalendarData::Reload()
{
    _files = _folder.isEmpty() ? QSet<QString>() : MissingDays::FilesIn(_folder);
    _history.Close();
    _historyTried = false;
}

QList<DayStates::DayState> CalendarData::States(const QDate& first, const QDate& last, const QDateTime& now) const
{
    if (!_historyTried) {
        _historyTried = true;
        // No history yet, or one that cannot be read, shows as days never tried.
        _history.Open(_historyPath, History::Mode::ReadOnly);
    }
    const QHash<QDate, DayHistory> known =
        _folder.isEmpty() ? QHash<QDate, DayHistory>() : _history.Days(_source.name, _folder, first, last);
    QList<DayStates::DayState> states;
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        const QString name =
            FileNameFromURL(ExpandPlaceholders(_source.urlTemplate, Date(day.year(), day.month(), day.day())));
        const auto it = known.constFind(day);
        states.append(DayStates::Of(day, !name.isEmpty() && _files.contains(name),
                                    it == known.cend() ? nullptr : &it.value(), _options, now));
    }
    return states;
}

QList<QDate> CalendarData::WantingFetch(const QDate& first, const QDate& last, const QDateTime& now) const
{
    const QList<DayStates::DayState> states = States(first, last, now);
    QList<QDate> days;
    for (int i = 0; i < states.size(); ++i) {
        if (DayStates::WantsFetch(states.at(i).state)) {
            days.append(first.addDays(i));
        }
    }
    return days;
}

QDate CalendarData::OpeningDay(const QDate& today) const
{
    History history;
    if (!history.Open(_historyPath, History::Mode::ReadOnly)) {
        return today;
    }
    const QDate remembered = history.RememberedMonth(_source.name);
    if (remembered.isValid()) {
        return remembered;
    }
    const QDate latest = _folder.isEmpty() ? QDate() : history.LatestDay(_source.name, _folder);
    return latest.isValid() ? latest : today;
}

bool CalendarData::RememberMonth(const QDate& month) const
{
    if (_source.name.isEmpty() || !month.isValid()) {
        return false;
    }
    History history;
    return history.Open(_historyPath) && history.RememberMonth(_source.name, month);
}

QString CalendarData::HistoryStamp() const
{
    QString stamp;
    for (const QString& path : {_historyPath, _historyPath + QStringLiteral("-wal")}) {
        const QFileInfo file(path);
        stamp += file.exists() ? QStringLiteral("%1@%2;").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch())
                               : QStringLiteral("-;");
    }
    return stamp;
}
