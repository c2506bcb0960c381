#pragma once

#include "platform/FolderItem.h"

// The two folders the program keeps files in. Tests point them elsewhere.
namespace SpecialFolders {

// The folder that holds the executable (the sources list lives there).
FolderItem ApplicationFolder();
// The user's configuration folder (the settings file lives there).
FolderItem PreferencesFolder();

void SetApplicationFolderForTesting(const QString& path);
void SetPreferencesFolderForTesting(const QString& path);
void ResetForTesting();

} // namespace SpecialFolders
