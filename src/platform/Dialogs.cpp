/*
 * Sends the message box, folder picker and URL opener either to a ScriptedDialogs recorder, if one
 * exists, or to the installed backend. By default that backend logs messages, picks no folder and
 * opens nothing. A ScriptedDialogs makes itself current when it is constructed, so the newest one
 * wins. It stops recording when it is destroyed, but only while it is still current.
 */
#include "platform/Dialogs.h"

#include <QDebug>

namespace {

class HeadlessBackend : public DialogBackend
{
public:
    void MsgBox(const QString& text) override { qWarning().noquote() << text; }
    FolderItem SelectFolder(const QString&, const FolderItem&) override { return {}; }
    bool OpenURL(const QString&) override { return false; }
};

// Created on first use, so a headless backend is there before any SetBackend call.
std::unique_ptr<DialogBackend>& Backend()
{
    static std::unique_ptr<DialogBackend> backend = std::make_unique<HeadlessBackend>();
    return backend;
}

ScriptedDialogs* g_script = nullptr;

} // namespace

namespace Dialogs {

void MsgBox(const QString& text)
{
    if (g_script) {
        g_script->messages.append(text);
        return;
    }
    Backend()->MsgBox(text);
}

FolderItem SelectFolder(const QString& actionCaption, const FolderItem& initialFolder)
{
    if (g_script) {
        g_script->folderRequests.append({actionCaption, initialFolder});
        // Answers come back in the order they were queued; when the queue is empty the result is a
        // default FolderItem.
        return g_script->folderAnswers.isEmpty() ? FolderItem() : g_script->folderAnswers.takeFirst();
    }
    return Backend()->SelectFolder(actionCaption, initialFolder);
}

bool OpenURL(const QString& url)
{
    if (g_script) {
        g_script->openedUrls.append(url);
        // A scripted run always reports that the URL opened.
        return true;
    }
    return Backend()->OpenURL(url);
}

void SetBackend(std::unique_ptr<DialogBackend> backend)
{
    // A null backend brings back the headless one, so Backend() never holds null.
    Backend() = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
}

} // namespace Dialogs

ScriptedDialogs::ScriptedDialogs()
{
    g_script = this;
}

ScriptedDialogs::~ScriptedDialogs()
{
    // A newer recorder may have taken over; an older one is not restored when this one goes.
    if (g_script == this) {
        g_script = nullptr;
    }
}

void ScriptedDialogs::SetNextFolder(const FolderItem& folder)
{
    folderAnswers.append(folder);
}
