#pragma once

#include "core/base/FolderItem.h"

#include <QByteArray>

// Replacing a file so that a crash or a full disk while writing never leaves it half written.
namespace SafeSave {

enum class Access
{
    Default,   // what the user's umask gives a new file
    OwnerOnly, // readable and writable by its owner only, for files that hold a credential
};

// Writes `bytes` to a temporary file in the same folder and renames it over `file`. On any failure
// the old file stays as it was and false is returned.
bool ReplaceFile(const FolderItem& file, const QByteArray& bytes, Access access = Access::Default);

// While set, every ReplaceFile fails after the bytes are written and before the rename, the way a
// crash at that moment would.
void SetFailBeforeRenameForTesting(bool fail);

} // namespace SafeSave
