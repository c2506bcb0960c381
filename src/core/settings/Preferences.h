#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// A small key/value store kept as an XML property list in the user's preferences folder.
class Preferences
{
public:
    Preferences() = default;

    // Bare file names inside the preferences folder.
    QString Filename;
    QString PagePrefsFilename;

    // Adds the pairs of the property-list file to the store. True when the file exists and holds
    // at least one "<key>" with a "</key>" after it.
    bool ReadFile();
    // The last ReadFile found a file it could not use: no plain file, no access to it, larger than
    // MaxFileSize, or text without a single key in it. An empty file is no such file.
    bool FileUnreadable() const { return _fileUnreadable; }
    // No settings file of this program comes near this size; a larger one is not read at all.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    // Replaces the property-list file by all entries of the store.
    void WriteFile();
    // The value under `key`; when there is none, `defaultValue` is stored first and returned.
    QVariant Get(const QString& key, const QVariant& defaultValue);
    void Put(const QString& key, const QVariant& value);
    void Clear();

    // The free-form page-preferences file: the data followed by one line ending, no header.
    void WritePagePrefsFile(const QString& data);
    // Its whole content, or empty when there is no such file.
    QString ReadPagePrefsFile();

    // The property-list text of `entries`, exactly as WriteFile stores it (the final line ending
    // included). Keys and values are written unescaped; the reader relies on plain markers only.
    static QByteArray FormatPropertyList(const QMap<QString, QVariant>& entries);

private:
    // Keys are kept sorted, so the file lists them in a stable order.
    QMap<QString, QVariant> mDict;
    bool _fileUnreadable = false;
};
