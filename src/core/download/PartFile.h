#pragma once

#include "core/base/FolderItem.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The hidden temporary file a day is downloaded into, beside the file it is to become, held under
// a lock for as long as a run writes it. The lock tells every other run, in this process or
// another, that a live run is writing the file; it goes with the run, so a run that is killed
// leaves an unheld file behind, which the next run may take over or remove.
//
// The temporary file's name follows from the target's name alone: two runs that want the same
// file at the same moment meet at the same temporary file, and only the one that holds it writes.
class PartFile
{
public:
    enum class Claim
    {
        Held,   // this object holds the file now: it exists, it is empty, and no other run writes it
        Busy,   // another live run holds it: that run is fetching the same file at this moment
        Failed, // it cannot be made: no such folder, no right to write there, or a name refused
    };

    PartFile() = default;
    // Removes a file still held.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Takes the temporary file of `target`, a file in a folder whose entries may have names of
    // `nameMax` bytes. A file held before is removed first.
    Claim Take(const FolderItem& target, int nameMax);
    bool IsHeld() const { return _fd >= 0; }
    // The file held; none when nothing is.
    FolderItem Item() const { return _item; }
    // The held file opened for writing from its start, emptied of what an earlier stream wrote: the
    // same open file as the lock's, so its name is not looked up again. None when nothing is held.
    std::unique_ptr<OutputStream> OpenForWriting();
    // Gives the held file `at` as its modification time, which it keeps when it is renamed.
    bool SetModified(const QDateTime& at);
    // Renames the held file over `target` in one step and lets it go. False, with the file still
    // held, when it cannot be renamed.
    bool MoveOver(const FolderItem& target);
    // Removes the held file and lets it go. Does nothing when none is held.
    void Discard();

    // The temporary file's name for a file called `name`: ".NAME.TAG.part", where NAME is `name`
    // cut by bytes, on a character boundary, so that the whole fits in `nameMax` bytes, and TAG is
    // 12 hex digits taken from the whole name (so two names that are cut alike still differ).
    static QString NameFor(const QString& name, int nameMax);
    // `name` cut as NameFor cuts it.
    static QString CutName(const QString& name, int nameMax);
    // For a folder entry named like a temporary file, the cut name of the file it was to become.
    // Also takes the random tags that earlier versions used.
    static std::optional<QString> CutNameOf(const QString& entry);
    // The longest name, in bytes, that the file system of `folder` takes (255 when it cannot tell).
    static int NameMax(const FolderItem& folder);
    // Removes `item` unless a live run holds it or it is no plain file. True when it is gone.
    static bool RemoveIfAbandoned(const FolderItem& item);

private:
    int _fd = -1;
    // A stream was opened on the held file: it may hold bytes.
    bool _written = false;
    FolderItem _item;
};

// The temporary files that earlier runs, killed before they could clean up, left in a folder, by
// the (cut) name of the file each was to become. The folder is looked at once per run, however
// many days the run has; each day removes its own leftovers that no live run holds.
class LeftoverParts
{
public:
    void Find(const FolderItem& folder);
    // Removes the leftovers of the file called `name`, but not the day's own temporary file, which
    // is taken over.
    void RemoveFor(const FolderItem& folder, const QString& name, int nameMax);
    void Clear() { _byName.clear(); }

private:
    QHash<QString, QStringList> _byName;
};
