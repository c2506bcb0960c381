#pragma once

#include "core/base/Date.h"

#include <QDateTime>

// Where "now" comes from. Tests fix it so that a window opens on a known day.
namespace Clock {

Date Now();
// The same moment as a point in time, for reckoning in other time zones.
QDateTime CurrentDateTime();
// The same moment in UTC, for comparing points in time and reckoning spans between them: cheaper
// than CurrentDateTime, whose local time looks at the system's zone file each time it is asked.
QDateTime CurrentMoment();

// Makes Now() return `fixed` until ResetForTesting() is called.
void SetNowForTesting(const QDateTime& fixed);
void ResetForTesting();

} // namespace Clock
