/*
 * Opens the last run's folder through the dialog seam, with a message when there is none or
 * nothing could open it; always returns true.
 */
#include "gui/OpenFolder.h"

#include "core/base/Dialogs.h"

#include <QUrl>

bool OpenFolderOfLastRun(const FolderItem& folder)
{
    if (!folder.IsValid() || !folder.IsFolder()) {
        Dialogs::MsgBox(QStringLiteral("No run has saved files in a folder yet."));
        return true;
    }
    if (!Dialogs::OpenURL(QUrl::fromLocalFile(folder.Path()).toString())) {
        Dialogs::MsgBox(QStringLiteral("No program could open %1.").arg(folder.Path()));
    }
    return true;
}
