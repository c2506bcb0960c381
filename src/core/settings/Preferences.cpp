/*
 * Keeps a sorted map of keys to values and moves it to and from a property-list file in the
 * preferences folder. ReadFile loads the file through UserFiles::Read and PropertyListScan and
 * adds each pair as a string; WriteFile formats the whole map and replaces the file through
 * SafeSave, readable by its owner only. Filename must be set before either call, or a message box
 * is shown and nothing is read or written. The page-preferences file is a separate plain text file
 * under PagePrefsFilename.
 */
#include "core/settings/Preferences.h"

#include "core/base/Dialogs.h"
#include "core/base/SpecialFolders.h"
#include "core/base/TextUtils.h"
#include "core/settings/PropertyListScan.h"
#include "core/settings/SafeSave.h"
#include "core/settings/UserFiles.h"

#include <QDir>

namespace {

// The folder may be missing on a fresh account; the store creates it when it first writes.
FolderItem PreferencesChild(const QString& name)
{
    const FolderItem folder = SpecialFolders::PreferencesFolder();
    if (folder.IsValid() && !folder.Exists()) {
        QDir().mkpath(folder.Path());
    }
    return folder.Child(name);
}

} // namespace

bool Preferences::ReadFile()
{
    if (Filename.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("Can't read preferences because no filename has been set"));
        return false;
    }
    // Reset first, so the flag describes this read only.
    _fileUnreadable = false;
    const UserFiles::Content content =
        UserFiles::Read(SpecialFolders::PreferencesFolder().Child(Filename), MaxFileSize);
    if (content.status != UserFiles::Content::Status::Read) {
        // Only the Unreadable status sets the flag; any other failed status, such as no file at
        // all, leaves it false.
        _fileUnreadable = content.status == UserFiles::Content::Status::Unreadable;
        return false;
    }
    const auto entries = PropertyListScan::Scan(content.bytes);
    if (!entries) {
        // An empty file holds no key either, but it counts as missing, not unreadable.
        _fileUnreadable = !content.bytes.isEmpty();
        return false;
    }
    for (const PropertyListScan::Entry& entry : *entries) {
        // Every value comes back as a string whatever was written, and callers convert it; a key
        // that appears twice keeps its last value, since insert replaces.
        Put(QString::fromUtf8(entry.first), QVariant(QString::fromUtf8(entry.second)));
    }
    return true;
}

void Preferences::WriteFile()
{
    if (Filename.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("can't write preferences because no filename has been set"));
        return;
    }
    // With nothing to write, the old file is kept as it is.
    if (mDict.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("can't write preferences because none have been set"));
        return;
    }
    const QByteArray text = FormatPropertyList(mDict);
    const FolderItem file = PreferencesChild(Filename);
    // The file holds the proxy password, so nobody but its owner may read it.
    if (!file.IsValid() || !SafeSave::ReplaceFile(file, text, SafeSave::Access::OwnerOnly)) {
        Dialogs::MsgBox(QStringLiteral("couldn't write preferences File"));
    }
}

QVariant Preferences::Get(const QString& key, const QVariant& defaultValue)
{
    auto it = mDict.find(key);
    if (it == mDict.end()) {
        // The default is stored too, so a later WriteFile writes it out.
        it = mDict.insert(key, defaultValue);
    }
    return it.value();
}

void Preferences::Put(const QString& key, const QVariant& value)
{
    mDict.insert(key, value);
}

void Preferences::Clear()
{
    mDict.clear();
}

void Preferences::WritePagePrefsFile(const QString& data)
{
    if (PagePrefsFilename.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("can't write page preferences because no filename has been set"));
        return;
    }
    const FolderItem file = PreferencesChild(PagePrefsFilename);
    // Unlike the settings file, this one gets the default access.
    if (!file.IsValid() || !SafeSave::ReplaceFile(file, data.toUtf8() + EndOfLineBytes())) {
        Dialogs::MsgBox(QStringLiteral("couldn't write page preferences File"));
    }
}

QString Preferences::ReadPagePrefsFile()
{
    if (PagePrefsFilename.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("Can't read preferences because no filename has been set"));
        return QString();
    }
    const FolderItem file = SpecialFolders::PreferencesFolder().Child(PagePrefsFilename);
    if (!file.Exists()) {
        return QString();
    }
    return QString::fromUtf8(file.ReadAll());
}

QByteArray Preferences::FormatPropertyList(const QMap<QString, QVariant>& entries)
{
    QByteArray text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    text += "<plist version=\"1.0\">\n";
    text += "<dict>";
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // A bool value is written through toString as "true", and on reading
        // QVariant("true").toBool() gives true again.
        text += "\n\t<key>" + it.key().toUtf8() + "</key>\n\t";
        text += "\n\t<string>" + it.value().toString().toUtf8() + "</string>\n\t";
    }
    text += "</dict>\n";
    text += "</plist>\n";
    return text + EndOfLineBytes();
}
