/*
 * Answers the calendar's questions about one source's days in one folder. It combines the folder
 * listing taken at construction or Reload, a read-only history connection opened lazily, and
 * DayStates::Of. Known opens the history at most once per Reload and queries only the range asked
 * for. NameOf picks the file name a day is looked up under, and States, FileOf and WantingFetch
 * build on these two. OpeningDay and RememberMonth each open a History of their own per call.
 */
#include "core/history/CalendarData.h"

#include "core/base/Date.h"
#include "core/download/MissingDays.h"
#include "core/download/PageLink.h"

#include <QDir>

#include <QFileInfo>

CalendarData::CalendarData(const Source& source, const QString& folder, const QString& historyPath)
    : _source(source), _options(source.Options()), _folder(folder), _historyPath(historyPath)
{
    Reload();
}

void CalendarData::Reload()
{
    // Without a folder there are no files, so every day reads as absent.
    _files = _folder.isEmpty() ? QSet<QString>() : MissingDays::FilesIn(_folder);
    // Closing and clearing the flag makes the next Known open afresh and see what runs wrote
    // since.
    _history.Close();
    _historyTried = false;
}

QHash<QDate, DayHistory> CalendarData::Known(const QDate& first, const QDate& last) const
{
    // Only one attempt is made per Reload. A failed open leaves the history closed, and Days then
    // returns nothing, so all days read as never tried.
    if (!_historyTried) {
        _historyTried = true;
        // No history yet, or one that cannot be read, shows as days never tried.
        _history.Open(_historyPath, History::Mode::ReadOnly);
    }
    return _folder.isEmpty() ? QHash<QDate, DayHistory>() : _history.Days(_source.name, _folder, first, last);
}

QString CalendarData::NameOf(const QDate& day, const DayHistory* history) const
{
    const QString name = DayFileName(_source, Date::FromQDate(day));
    // The source's own name wins. When it is empty, the latest OK file name from the history is
    // used, or an empty name without history.
    return name.isEmpty() && history != nullptr ? history->okFileName : name;
}

QList<DayStates::DayState> CalendarData::States(const QDate& first, const QDate& last, const QDateTime& now) const
{
    const QHash<QDate, DayHistory> known = Known(first, last);
    QList<DayStates::DayState> states;
    // The range is inclusive, and an invalid `first` gives an empty list.
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        const auto it = known.constFind(day);
        const DayHistory* history = it == known.cend() ? nullptr : &it.value();
        const QString name = NameOf(day, history);
        // A day whose name is unknown can never count as present.
        const bool present = !name.isEmpty() && _files.contains(name);
        DayStates::DayState state = DayStates::Of(day, present, history, _options, now);
        // The history's details belong to the file it saved under that name.
        if (present && history != nullptr && history->okFileName == name) {
            state.puzzle = history->okPuzzle;
        }
        states.append(state);
    }
    return states;
}

CalendarData::DayFile CalendarData::FileOf(const QDate& day) const
{
    const QHash<QDate, DayHistory> known = Known(day, day);
    const auto it = known.constFind(day);
    const DayHistory* history = it == known.cend() ? nullptr : &it.value();
    const QString name = NameOf(day, history);
    DayFile file;
    if (!name.isEmpty() && _files.contains(name)) {
        file.path = QDir(_folder).filePath(name);
        // The history's details belong to the file it saved under that name.
        if (history != nullptr && history->okFileName == name) {
            file.puzzle = history->okPuzzle;
        }
    }
    return file;
}

QList<QDate> CalendarData::WantingFetch(const QDate& first, const QDate& last, const QDateTime& now) const
{
    const QList<DayStates::DayState> states = States(first, last, now);
    QList<QDate> days;
    for (int i = 0; i < states.size(); ++i) {
        if (DayStates::WantsFetch(states.at(i).state)) {
            // States appends exactly one entry per day in order, so entry i belongs to first plus
            // i days.
            days.append(first.addDays(i));
        }
    }
    return days;
}

QDate CalendarData::OpeningDay(const QDate& today) const
{
    History history;
    // With no history file, or one that cannot be opened, the calendar opens on today.
    if (!history.Open(_historyPath, History::Mode::ReadOnly)) {
        return today;
    }
    const QDate remembered = history.RememberedMonth(_source.name);
    if (remembered.isValid()) {
        return remembered;
    }
    // Without a folder there is no latest day to look up.
    const QDate latest = _folder.isEmpty() ? QDate() : history.LatestDay(_source.name, _folder);
    return latest.isValid() ? latest : today;
}

bool CalendarData::RememberMonth(const QDate& month) const
{
    // Nothing is written for a nameless source or an invalid month. The history is then opened for
    // writing, which creates or migrates the file.
    if (_source.name.isEmpty() || !month.isValid()) {
        return false;
    }
    History history;
    return history.Open(_historyPath) && history.RememberMonth(_source.name, month);
}

QString CalendarData::HistoryStamp() const
{
    QString stamp;
    // Each of the two files adds "size@msecs;", or "-;" when it does not exist, so writing to
    // either one changes the stamp.
    for (const QString& path : {_historyPath, _historyPath + QStringLiteral("-wal")}) {
        const QFileInfo file(path);
        stamp += file.exists() ? QStringLiteral("%1@%2;").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch())
                               : QStringLiteral("-;");
    }
    return stamp;
}
