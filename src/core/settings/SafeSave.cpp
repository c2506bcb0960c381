#include "core/settings/SafeSave.h"

#include <QSaveFile>

namespace {
bool g_failBeforeRename = false;
} // namespace

namespace SafeSave {

bool ReplaceFile(const FolderItem& file, const QByteArray& bytes, Access access)
{
    if (!file.IsValid() || file.IsFolder()) {
        return false;
    }
    QSaveFile out(file.Path());
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Set on the temporary file, so the content is never readable by others, not even for a moment.
    if (access == Access::OwnerOnly && !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        return false;
    }
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    if (g_failBeforeRename) {
        out.cancelWriting();
    }
    return out.commit();
}

void SetFailBeforeRenameForTesting(bool fail)
{
    g_failBeforeRename = fail;
}

} // namespace SafeSave
