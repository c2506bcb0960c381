#pragma once

#include "core/base/Dialogs.h"

// The real dialogs: QMessageBox, QFileDialog and QDesktopServices.
class QtDialogBackend : public DialogBackend
{
public:
    void MsgBox(const QString& text) override;
    FolderItem SelectFolder(const QString& actionCaption, const FolderItem& initialFolder) override;
    bool OpenURL(const QString& url) override;
};
