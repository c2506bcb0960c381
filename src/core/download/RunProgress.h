#pragma once

#include <QString>
#include <QtGlobal>

// The line that shows how far a run has come: "Day 3 of 31: cs080303.puz, 12.0 KiB of 64.0 KiB
// (18%)"; without an announced length, only the bytes so far. Pure.
QString RunProgressText(qint64 day, qint64 days, const QString& fileName, qint64 bytes, qint64 announced);
