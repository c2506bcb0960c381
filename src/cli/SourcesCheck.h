#pragma once

#include "core/download/Source.h"

#include <QList>

// What the runner says about the sources file it read, before it runs anything: each source whose
// line was not valid UTF-8 (read with U+FFFD in place of its bad bytes) gets one line on standard
// error, so that nothing of the file is taken differently from how it was written without a word.
void WarnAboutSourcesRead(const QList<Source>& sources);
