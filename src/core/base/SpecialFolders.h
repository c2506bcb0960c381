#pragma once

#include "core/base/FolderItem.h"

// The two folders the program keeps files in. Tests point them elsewhere.
namespace SpecialFolders {

// The folder that holds the executable (the sources list lives there).
FolderItem ApplicationFolder();
// The user's configuration folder (the settings file lives there).
FolderItem PreferencesFolder();
// The program's folder in the user's data folder (~/.local/share/tessaly): what an installed
// program keeps for its user, whose own folder it may not write to.
FolderItem UserDataFolder();
// The read-only data of an installed program: <prefix>/share/tessaly beside <prefix>/bin.
FolderItem InstalledDataFolder();

void SetApplicationFolderForTesting(const QString& path);
void SetPreferencesFolderForTesting(const QString& path);
void SetUserDataFolderForTesting(const QString& path);
void ResetForTesting();

} // namespace SpecialFolders
