#include "core/settings/SourcesFile.h"

#include "core/base/SpecialFolders.h"
#include "core/base/TextUtils.h"
#include "core/settings/SafeSave.h"

#include <QDir>
#include <QStringDecoder>

namespace {

const QString SourcesFileName = QStringLiteral("sources.txt");

void AddLine(QStringList& sources, const QByteArray& line)
{
    if (!line.contains('\t')) {
        return;
    }
    // A line that is not UTF-8 could not be written back as it stands, so it is left out. A byte
    // order mark is kept as text, so the file's bytes survive a save unchanged.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(line);
    if (decoder.hasError()) {
        return;
    }
    sources.append(text);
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

FolderItem SourcesFileLocation()
{
    const FolderItem beside = SpecialFolders::ApplicationFolder().Child(SourcesFileName);
    if (beside.Exists()) {
        return beside;
    }
    return SpecialFolders::UserDataFolder().Child(SourcesFileName);
}

bool LoadSourcesFile(QStringList& out)
{
    const FolderItem file = SourcesFileLocation();
    if (!file.Exists()) {
        const FolderItem installed = SpecialFolders::InstalledDataFolder().Child(SourcesFileName);
        bool ok = false;
        const QByteArray defaults = installed.Exists() ? installed.ReadAll(&ok) : QByteArray();
        if (!ok) {
            return false;
        }
        QDir().mkpath(file.Parent().Path());
        if (!SafeSave::ReplaceFile(file, defaults)) {
            // The user's folder cannot be written: the defaults are still shown.
            out = ParseSources(defaults);
            return true;
        }
    }
    bool ok = false;
    const QByteArray content = file.ReadAll(&ok);
    if (!ok) {
        return false;
    }
    out = ParseSources(content);
    return true;
}

void SaveSourcesFile(const QStringList& sources)
{
    const FolderItem file = SourcesFileLocation();
    QDir().mkpath(file.Parent().Path());
    SafeSave::ReplaceFile(file, FormatSources(sources));
}
