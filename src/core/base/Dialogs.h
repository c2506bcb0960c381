#pragma once

#include "core/base/FolderItem.h"

#include <QString>

#include <memory>

// Every modal interaction of the program goes through here, so that tests can answer the
// dialogs instead of a person and nothing ever blocks on one.
class DialogBackend
{
public:
    virtual ~DialogBackend() = default;
    virtual void MsgBox(const QString& text) = 0;
    // Returns the chosen folder, or none when the user cancelled.
    virtual FolderItem SelectFolder(const QString& actionCaption, const FolderItem& initialFolder) = 0;
    virtual bool OpenURL(const QString& url) = 0;
};

namespace Dialogs {

// A modal message box with one text and an OK button.
void MsgBox(const QString& text);
// A folder chooser whose action button reads `actionCaption`, opening in `initialFolder` when set.
FolderItem SelectFolder(const QString& actionCaption, const FolderItem& initialFolder = FolderItem());
// Opens a web address in the user's browser.
bool OpenURL(const QString& url);

// The real dialogs are installed by the windowed program; without one, message boxes are
// written to the debug output and folder choices are cancelled. Returns the backend it replaces.
std::unique_ptr<DialogBackend> SetBackend(std::unique_ptr<DialogBackend> backend);

} // namespace Dialogs
