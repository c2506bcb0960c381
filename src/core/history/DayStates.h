#pragma once

#include "core/download/SourceOptions.h"
#include "core/history/History.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// What is known of one day of a source in its folder, as the calendar shows it.
namespace DayStates {

enum class State
{
    Fetched,      // the file is in the folder and Tessaly fetched it
    InFolder,     // the file is in the folder, but Tessaly never fetched it
    Failed,       // no file; the last try failed
    Removed,      // no file, though Tessaly fetched it once
    NotPublished, // no file, and the source's schedule says there is none to fetch (yet)
    NeverTried,   // no file, never tried
};

struct DayState
{
    State state = State::NeverTried;
    // Why, in the log's words: the failure's text ("404:Not Found"), the schedule's reason
    // ("not published on Sundays"); empty when there is nothing more to say.
    QString reason;
    // What the day's file in the folder holds, as the history says (see CalendarData::States).
    std::optional<PuzzleDetails> puzzle;
};

// Decides one day: `present` says whether its file is in the folder; `history` is what the
// history holds of it (null: nothing); `options` the source's schedule; `now` the moment asked.
// Pure.
DayState Of(const QDate& day, bool present, const DayHistory* history, const SourceOptions& options,
            const QDateTime& now);

// The state in a few words, for legends and screen readers ("fetched", "failed", ...).
QString Name(State state);
// A day of this state still wants its file fetched.
bool WantsFetch(State state);

} // namespace DayStates
