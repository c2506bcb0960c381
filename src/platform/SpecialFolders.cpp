/*
 * Each folder answers the path set by its setter, if one is set, and otherwise the system
 * location. ResetForTesting clears both overrides.
 */
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {
QString g_appFolder;
QString g_prefsFolder;
} // namespace

namespace SpecialFolders {

FolderItem ApplicationFolder()
{
    // An empty override counts as none, so setting an empty path is the same as resetting it.
    if (!g_appFolder.isEmpty()) {
        return FolderItem(g_appFolder);
    }
    return FolderItem(QCoreApplication::applicationDirPath());
}

FolderItem PreferencesFolder()
{
    if (!g_prefsFolder.isEmpty()) {
        return FolderItem(g_prefsFolder);
    }
    return FolderItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void SetApplicationFolderForTesting(const QString& path)
{
    g_appFolder = path;
}

void SetPreferencesFolderForTesting(const QString& path)
{
    g_prefsFolder = path;
}

void ResetForTesting()
{
    g_appFolder.clear();
    g_prefsFolder.clear();
}

} // namespace SpecialFolders
