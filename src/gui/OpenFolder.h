#pragma once

#include "core/base/FolderItem.h"

// File > Open Folder: shows `folder` (the last run's) in the desktop's file manager, through the
// dialog seam; says so when no run has chosen a folder yet. Always handles the command.
bool OpenFolderOfLastRun(const FolderItem& folder);
