/*
 * Returns each folder as a FolderItem, from a path a test set when there is one, else from Qt's
 * application or standard locations. The overrides are process-wide globals that ResetForTesting
 * clears.
 */
#include "core/base/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString g_appFolder;
QString g_prefsFolder;
QString g_dataFolder;
} // namespace

namespace SpecialFolders {

FolderItem ApplicationFolder()
{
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

FolderItem UserDataFolder()
{
    if (!g_dataFolder.isEmpty()) {
        return FolderItem(g_dataFolder);
    }
    return FolderItem(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/tessaly"));
}

FolderItem InstalledDataFolder()
{
    // Built from ApplicationFolder, so a test's application folder moves it too; cleanPath folds
    // the "..", so /usr/bin gives /usr/share/tessaly.
    return FolderItem(QDir::cleanPath(ApplicationFolder().Path() + QStringLiteral("/../share/tessaly")));
}

// An empty path restores the default, since every getter treats an empty override as unset.
void SetUserDataFolderForTesting(const QString& path)
{
    g_dataFolder = path;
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
    g_dataFolder.clear();
}

} // namespace SpecialFolders
