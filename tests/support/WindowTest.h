#pragma once

#include "core/base/Clock.h"
#include "core/download/DownloadRun.h"
#include "gui/winMain.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolders.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

// What a test of the main window's runs starts from: folders of its own, scripted dialogs, a
// server folder (www/puz) and a downloads folder in the work folder, runs without a pause between
// files, and a fixed clock. Begin() from init(), End() from cleanup().
class WindowTest : public QObject
{
protected:
    void Begin(const QDateTime& now)
    {
        // No pause between files: the tests that are about pacing say so themselves.
        DownloadRun::SetPacingForTesting([](RunPacing& pacing) { pacing.waitMilliseconds = 0; });
        Clock::SetNowForTesting(now);
        _folders = std::make_unique<TestFolders>();
        _dialogs = std::make_unique<ScriptedDialogs>();
        _www = _folders->Work().Path() + QStringLiteral("/www");
        QDir().mkpath(_www + QStringLiteral("/puz"));
        _downloadFolder = _folders->Work().Path() + QStringLiteral("/downloads");
        QDir().mkpath(_downloadFolder);
    }

    void End()
    {
        DownloadRun::SetPacingForTesting({});
        _window.reset();
        _dialogs.reset();
        _folders.reset();
        Clock::ResetForTesting();
    }

    // A main window over a sources.txt of `sourceLines` beside the program.
    winMain* OpenWindow(const QByteArray& sourceLines)
    {
        TestFolders::WriteFile(_folders->App().Child(QStringLiteral("sources.txt")), sourceLines);
        _window = std::make_unique<winMain>();
        return _window.get();
    }

    std::unique_ptr<TestFolders> _folders;
    std::unique_ptr<ScriptedDialogs> _dialogs;
    std::unique_ptr<winMain> _window;
    QString _www;
    QString _downloadFolder;
};
