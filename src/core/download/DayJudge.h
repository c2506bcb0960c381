#pragma once

#include "core/download/DayResult.h"

#include <QString>

// Judges a day the server answered (`answered.kind` is Answered): the same result with its kind
// set. `fileName` is the name the day's file is saved under; a 200 page whose first line names it
// is the server's "no such file" page, not the file.
DayResult JudgeDay(DayResult answered, const QString& fileName);
