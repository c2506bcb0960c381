#include "core/settings/SourcesFile.h"

#include "core/base/SpecialFolders.h"
#include "core/base/TextUtils.h"
#include "core/settings/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

const QString SourcesFileName = QStringLiteral("sources.txt");
// Not "sources.txt": installed into ~/.local, the default list would land on the user's own list.
const QString DefaultSourcesFileName = QStringLiteral("default-sources.txt");
const QByteArray ByteOrderMark = QByteArrayLiteral("\xef\xbb\xbf");

void AddLine(QStringList& sources, const QByteArray& line)
{
    if (!line.contains('\t')) {
        return;
    }
    // A line that is not UTF-8 is kept, its bad bytes read as U+FFFD, so that no source goes
    // missing and none takes another's number; whoever shows it says so (ReadWithReplacement). A
    // byte order mark is kept as text, so the file's bytes survive a save unchanged.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    sources.append(decoder.decode(line));
}

} // namespace

QStringList ParseSources(const QByteArray& content)
{
    QStringList sources;
    qsizetype start = 0;
    const qsizetype size = content.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = content.at(i);
        if (c != '\r' && c != '\n') {
            continue;
        }
        AddLine(sources, content.mid(start, i - start));
        if (c == '\r' && i + 1 < size && content.at(i + 1) == '\n') {
            ++i;
        }
        start = i + 1;
    }
    AddLine(sources, content.mid(start));
    return sources;
}

bool ReadWithReplacement(const QString& line)
{
    return line.contains(QChar::ReplacementCharacter);
}

QByteArray FormatSources(const QStringList& sources)
{
    QByteArray content;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (i > 0) {
            content += EndOfLineBytes();
        }
        content += sources.at(i).toUtf8();
    }
    return content;
}

QStringList ParseSourcesFile(const QByteArray& content)
{
    return ParseSources(content.startsWith(ByteOrderMark) ? content.mid(ByteOrderMark.size()) : content);
}

FolderItem SourcesFileLocation()
{
    const FolderItem beside = SpecialFolders::ApplicationFolder().Child(SourcesFileName);
    if (beside.Exists()) {
        return beside;
    }
    return SpecialFolders::UserDataFolder().Child(SourcesFileName);
}

bool LoadSourcesFile(QStringList& out, UserFiles::Unreadable unreadable, QString* notice)
{
    using Status = UserFiles::Content::Status;
    const FolderItem file = SourcesFileLocation();
    const UserFiles::Content content = UserFiles::Read(file, MaxSourcesFileSize);
    if (content.status == Status::Read) {
        out = ParseSourcesFile(content.bytes);
        return true;
    }
    // The user's list may only be made from the defaults where nothing of the user's stands.
    bool mayWrite = content.status == Status::Missing;
    FolderItem aside;
    if (content.status == Status::Unreadable) {
        if (unreadable == UserFiles::Unreadable::SetAside) {
            aside = UserFiles::SetAside(file);
            mayWrite = aside.IsValid();
        }
        if (notice) {
            *notice = UserFiles::UnreadableNotice(QStringLiteral("sources file"), file, aside);
        }
        if (unreadable == UserFiles::Unreadable::Leave) {
            return false;
        }
    }
    const UserFiles::Content defaults =
        UserFiles::Read(SpecialFolders::InstalledDataFolder().Child(DefaultSourcesFileName), MaxSourcesFileSize);
    if (defaults.status != Status::Read) {
        return false;
    }
    if (notice && !notice->isEmpty()) {
        *notice += QStringLiteral(" The default sources are used.");
    }
    if (mayWrite) {
        // When the user's folder cannot be written, the defaults are still shown.
        QDir().mkpath(file.Parent().Path());
        SafeSave::ReplaceFile(file, defaults.bytes);
    }
    out = ParseSourcesFile(defaults.bytes);
    return true;
}

bool ReadSourcesFileAt(const FolderItem& file, QStringList& out, QString* reason)
{
    const UserFiles::Content content = UserFiles::Read(file, MaxSourcesFileSize);
    if (content.status != UserFiles::Content::Status::Read) {
        if (reason) {
            *reason = content.reason;
        }
        return false;
    }
    out = ParseSourcesFile(content.bytes);
    return true;
}

void SaveSourcesFile(const QStringList& sources)
{
    const FolderItem file = SourcesFileLocation();
    QDir().mkpath(file.Parent().Path());
    // An editor that starts the file with a byte order mark finds it there again.
    QFile old(file.Path());
    const bool marked = old.open(QIODevice::ReadOnly) && old.read(ByteOrderMark.size()) == ByteOrderMark;
    old.close();
    SafeSave::ReplaceFile(file, (marked ? ByteOrderMark : QByteArray()) + FormatSources(sources));
}
