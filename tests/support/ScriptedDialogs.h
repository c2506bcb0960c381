#pragma once

#include "core/base/Dialogs.h"

#include <QList>
#include <QStringList>

#include <memory>

// Stands in for the user while it lives: records every message box and every folder request,
// and answers folder requests from a script of answers (cancel when the script is empty). The
// dialogs in use before it come back when it goes.
class ScriptedDialogs
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // The next folder request returns `folder` (a none item means Cancel).
    void SetNextFolder(const FolderItem& folder);

    QStringList messages;
    QStringList openedUrls;
    struct FolderRequest
    {
        QString actionCaption;
        FolderItem initialFolder;
    };
    QList<FolderRequest> folderRequests;
    QList<FolderItem> folderAnswers;

private:
    std::unique_ptr<DialogBackend> _previous;
};
