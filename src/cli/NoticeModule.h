#pragma once

#include <QString>
#include <QStringList>

// The desktop notification of --notify, from a module the runner loads only when it has something to
// tell: the runner itself links no D-Bus library, so a run without a notification does not pay for
// loading one. The module is looked for by absolute path only: beside the runner (as the build tree
// has it), then in the installation's folder for it, found from the runner's own folder.
namespace NoticeModule {

// The files tried, in order, for a runner in `programFolder` (an absolute path; none for another).
QStringList Candidates(const QString& programFolder);

// Shows the notification through the module and waits for it (NoticeEntry::Function). Empty when the
// module was loaded, whether or not a notification could be shown; else why it could not be loaded.
QString ShowAndWait(const QString& summary, const QString& body, const QString& source);

} // namespace NoticeModule
