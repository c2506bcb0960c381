#pragma once

#include "core/base/FolderItem.h"
#include "core/download/DayResult.h"
#include "core/download/SourceOptions.h"

#include <QString>

// A day answered OK, looked at before its body may replace anything: is the body the kind of file
// the source publishes, big enough, and not the previous day's file again? The same result when
// it passes, else the result rejected with its reason. Reads the body's file (and the previous
// day's, to compare); writes nothing.
//
// `body` is the downloaded file, saved as `fileName`; `previousDay` the file the source names for
// the day before, which may not exist. `held` is the body's whole content when it is in memory
// (the file is then not read), `previousHeld` the content of the previous day's file when the run
// saved it and kept it (that file is then not read either).
struct HeldBodies
{
    const QByteArray* held = nullptr;
    const QByteArray* previousHeld = nullptr;
};
DayResult InspectBody(const DayResult& judged, const FolderItem& body, const QString& fileName,
                      const SourceOptions& options, const FolderItem& previousDay, HeldBodies bodies = {});
