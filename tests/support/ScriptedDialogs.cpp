/*
 * Replaces the global dialog backend with one that writes every message, folder request and opened
 * URL into the ScriptedDialogs fields; the constructor keeps the backend it replaced and the
 * destructor puts it back.
 */
#include "support/ScriptedDialogs.h"

namespace {

class ScriptBackend : public DialogBackend
{
public:
    explicit ScriptBackend(ScriptedDialogs& script) : _script(script) {}

    void MsgBox(const QString& text) override { _script.messages.append(text); }

    FolderItem SelectFolder(const QString& actionCaption, const FolderItem& initialFolder) override
    {
        _script.folderRequests.append({actionCaption, initialFolder});
        // Answers are used in the order they were set; OpenURL below always reports success.
        return _script.folderAnswers.isEmpty() ? FolderItem() : _script.folderAnswers.takeFirst();
    }

    bool OpenURL(const QString& url) override
    {
        _script.openedUrls.append(url);
        return true;
    }

private:
    ScriptedDialogs& _script;
};

} // namespace

ScriptedDialogs::ScriptedDialogs() : _previous(Dialogs::SetBackend(std::make_unique<ScriptBackend>(*this))) {}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::SetBackend(std::move(_previous));
}

void ScriptedDialogs::SetNextFolder(const FolderItem& folder)
{
    folderAnswers.append(folder);
}
