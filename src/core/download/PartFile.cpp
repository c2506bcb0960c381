#include "core/download/PartFile.h"

#include <QDir>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTagLength = 12;
// What surrounds the cut name: ".", ".", the tag and ".part".
constexpr int kFrameLength = 1 + 1 + kTagLength + 5;
constexpr int kDefaultNameMax = 255;

// Locks that belong to the open file, not to the process (as flock's do, but on every file system
// that has POSIX locks): the engine's own descriptor of the same file, opened and closed while the
// run holds the lock, cannot let it go.
bool LockWholeFile(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool HeldElsewhere(int error)
{
    return error == EAGAIN || error == EACCES;
}

// The path still names the file that `fd` has open: nobody removed or replaced it meanwhile.
// `open` is the open file's status.
bool StillNamed(int fd, const QByteArray& path, struct stat& open)
{
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool StillNamed(int fd, const QByteArray& path)
{
    struct stat open = {};
    return StillNamed(fd, path, open);
}

void Pause(long milliseconds)
{
    const timespec pause = {0, milliseconds * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

PartFile::~PartFile()
{
    Discard();
}

PartFile::Claim PartFile::Take(const FolderItem& target, int nameMax)
{
    Discard();
    const FolderItem item = target.Parent().Child(NameFor(target.Name(), nameMax));
    const QByteArray path = QFile::encodeName(item.Path());
    int busy = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Never through a link: the file is created or reused here, nowhere else.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) {
            return Claim::Failed;
        }
        if (!LockWholeFile(fd) && HeldElsewhere(errno)) {
            ::close(fd);
            // A run that removes a leftover holds it for a moment; a run that fetches, for the
            // whole transfer.
            if (++busy > 3) {
                return Claim::Busy;
            }
            Pause(2);
            continue;
        }
        // Without locks on this file system the file is still written, only unguarded. A run that
        // removed the file between the open and the lock leaves this one holding nothing: again.
        struct stat status = {};
        if (!StillNamed(fd, path, status)) {
            ::close(fd);
            continue;
        }
        // A file that a killed run left behind starts afresh. A new one is left alone: on ext4 a
        // file cut to nothing is written back to disk when it is closed, which would make the
        // close of a large download wait for the disk.
        if (status.st_size > 0 && ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return Claim::Failed;
        }
        _fd = fd;
        _item = item;
        _written = false;
        return Claim::Held;
    }
    return Claim::Failed;
}

std::unique_ptr<OutputStream> PartFile::OpenForWriting()
{
    if (!IsHeld()) {
        return nullptr;
    }
    // The copy shares the file's offset and its lock, which stays until the last copy is closed.
    if (_written && (::ftruncate(_fd, 0) != 0 || ::lseek(_fd, 0, SEEK_SET) != 0)) {
        return nullptr;
    }
    const int fd = ::fcntl(_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    _written = true;
    return std::make_unique<OutputStream>(fd);
}

bool PartFile::SetModified(const QDateTime& at)
{
    if (!IsHeld() || !at.isValid()) {
        return false;
    }
    const qint64 ms = at.toMSecsSinceEpoch();
    // Whole seconds rounded down, so a time before 1970 keeps its milliseconds positive.
    const qint64 seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(ms - seconds * 1000) * 1000 * 1000}};
    return ::futimens(_fd, times) == 0;
}

bool PartFile::MoveOver(const FolderItem& target)
{
    if (!IsHeld() || !_item.MoveOver(target)) {
        return false;
    }
    ::close(_fd);
    _fd = -1;
    _item = FolderItem();
    return true;
}

void PartFile::Discard()
{
    if (!IsHeld()) {
        return;
    }
    // Removed while still held, so no other run can take the name over before it is gone.
    const QByteArray path = QFile::encodeName(_item.Path());
    if (StillNamed(_fd, path)) {
        ::unlink(path.constData());
    }
    ::close(_fd);
    _fd = -1;
    _item = FolderItem();
}

QString PartFile::CutName(const QString& name, int nameMax)
{
    const QByteArray whole = QFile::encodeName(name);
    qsizetype keep = qMax(1, nameMax - kFrameLength);
    if (keep >= whole.size()) {
        return name;
    }
    // Back to the start of the character the cut falls into: UTF-8 continuation bytes are 10xxxxxx.
    while (keep > 0 && (uchar(whole.at(keep)) & 0xC0) == 0x80) {
        --keep;
    }
    return QFile::decodeName(whole.left(keep));
}

QString PartFile::NameFor(const QString& name, int nameMax)
{
    const QByteArray tag =
        QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha1).toHex().left(kTagLength);
    return QLatin1Char('.') + CutName(name, nameMax) + QLatin1Char('.') + QString::fromLatin1(tag) +
           QStringLiteral(".part");
}

std::optional<QString> PartFile::CutNameOf(const QString& entry)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{%1}\\.part$").arg(kTagLength),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(entry);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

int PartFile::NameMax(const FolderItem& folder)
{
    const long max = ::pathconf(QFile::encodeName(folder.Path()).constData(), _PC_NAME_MAX);
    return max > kFrameLength && max < 65536 ? int(max) : kDefaultNameMax;
}

bool PartFile::RemoveIfAbandoned(const FolderItem& item)
{
    if (!item.IsValid()) {
        return false;
    }
    const QByteArray path = QFile::encodeName(item.Path());
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat info = {};
    // Held while it is removed, so a run cannot take it over in between and lose it.
    bool removed = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockWholeFile(fd) && StillNamed(fd, path)) {
        removed = ::unlink(path.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

void LeftoverParts::Find(const FolderItem& folder)
{
    _byName.clear();
    const QStringList entries =
        QDir(folder.Path()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (const std::optional<QString> cut = PartFile::CutNameOf(entry)) {
            _byName[*cut].append(entry);
        }
    }
}

void LeftoverParts::RemoveFor(const FolderItem& folder, const QString& name, int nameMax)
{
    if (_byName.isEmpty()) {
        return;
    }
    const QString own = PartFile::NameFor(name, nameMax);
    const QStringList stale = _byName.take(PartFile::CutName(name, nameMax));
    for (const QString& entry : stale) {
        if (entry != own) {
            PartFile::RemoveIfAbandoned(folder.Child(entry));
        }
    }
}
