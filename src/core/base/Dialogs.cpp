/*
 * Each dialog call goes to one process-wide backend held in a function-local static. That backend
 * starts as the headless one, where message text goes to qWarning, a folder choice returns none
 * and opening a URL reports false.
 */
#include "core/base/Dialogs.h"

#include <QDebug>

namespace {

class HeadlessBackend : public DialogBackend
{
public:
    void MsgBox(const QString& text) override { qWarning().noquote() << text; }
    FolderItem SelectFolder(const QString&, const FolderItem&) override { return {}; }
    bool OpenURL(const QString&) override { return false; }
};

std::unique_ptr<DialogBackend>& Backend()
{
    static std::unique_ptr<DialogBackend> backend = std::make_unique<HeadlessBackend>();
    return backend;
}

} // namespace

namespace Dialogs {

void MsgBox(const QString& text)
{
    Backend()->MsgBox(text);
}

FolderItem SelectFolder(const QString& actionCaption, const FolderItem& initialFolder)
{
    return Backend()->SelectFolder(actionCaption, initialFolder);
}

bool OpenURL(const QString& url)
{
    return Backend()->OpenURL(url);
}

std::unique_ptr<DialogBackend> SetBackend(std::unique_ptr<DialogBackend> backend)
{
    std::unique_ptr<DialogBackend> previous = std::move(Backend());
    // A null argument puts a headless backend back, so Backend() never holds null and the calls
    // above need no check.
    Backend() = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
    return previous;
}

} // namespace Dialogs
