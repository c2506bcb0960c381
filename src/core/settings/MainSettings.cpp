/*
 * Reads and writes the main window's place and size and the proxy settings through a Preferences
 * store. Reading loads the file and then asks for each key with a default, so a missing or
 * unusable file simply yields defaults. Writing builds a fresh store, puts every field, names the
 * file and replaces it whole. The proxy password passes through EncodeStoredPassword on the way
 * out and DecodeStoredPassword on the way in.
 */
#include "core/settings/MainSettings.h"

#include "core/base/SpecialFolders.h"
#include "core/settings/EncodingUtils.h"
#include "core/settings/Preferences.h"

namespace {

// These match the initial left and top of MainWindowSettings, so a reset position lands where a
// first start does.
const int kDefaultLeft = 10;
const int kDefaultTop = 50;
const int kBase64LineLength = 76;

} // namespace

QString MainSettingsFilename()
{
    return QStringLiteral("TessalyPrefs.plist");
}

QString EncodeStoredPassword(const QString& password)
{
    const QByteArray encoded = EncodingUtils::EncryptString(password.toUtf8(), EncodingUtils::ScrambleKey()).toBase64();
    QByteArray wrapped;
    // A 100-character encoding gives a line of 76 and one of 24 joined by a single LF, with none
    // after the last; an empty password gives an empty string, since the loop never runs.
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength) {
        if (at > 0) {
            wrapped += '\n';
        }
        wrapped += encoded.mid(at, kBase64LineLength);
    }
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(wrapped);
}

QString DecodeStoredPassword(const QString& stored)
{
    // Line breaks of any style (and any other stray character) are skipped by the decoder.
    const QByteArray scrambled = QByteArray::fromBase64(stored.toLatin1());
    // The same call undoes the scrambling, because the keystream is combined twice; an empty
    // stored value gives an empty password.
    return QString::fromUtf8(EncodingUtils::EncryptString(scrambled, EncodingUtils::ScrambleKey()));
}

void ReadMainSettings(MainWindowSettings& settings, UserFiles::Unreadable unreadable, QString* notice)
{
    Preferences prefs;
    prefs.Filename = MainSettingsFilename();
    // The result is not needed: a failed read leaves this fresh store empty, so every Get below
    // falls back to its default.
    prefs.ReadFile();
    if (prefs.FileUnreadable()) {
        // Set aside, the file cannot be replaced by the next save and its owner can still look
        // into it; left in place, it is only read.
        const FolderItem file = SpecialFolders::PreferencesFolder().Child(MainSettingsFilename());
        // With Leave, `aside` stays a default FolderItem, and the notice is built with it.
        const FolderItem aside =
            unreadable == UserFiles::Unreadable::SetAside ? UserFiles::SetAside(file) : FolderItem();
        if (notice) {
            *notice = UserFiles::UnreadableNotice(QStringLiteral("settings file"), file, aside) +
                      QStringLiteral(" The default settings are used.");
        }
    }

    // Values read from the file are strings, and toInt turns text that is no number into 0.
    settings.left = prefs.Get(QStringLiteral("MainLeft"), kDefaultLeft).toInt();
    settings.top = prefs.Get(QStringLiteral("MainTop"), kDefaultTop).toInt();
    // Both are reset when either is negative: left 30 and top -5 become 10 and 50.
    if (settings.left < 0 || settings.top < 0) {
        settings.left = kDefaultLeft;
        settings.top = kDefaultTop;
    }
    // The caller's current size is the default, so it survives a file without these keys.
    settings.width = prefs.Get(QStringLiteral("MainWidth"), settings.width).toInt();
    settings.height = prefs.Get(QStringLiteral("MainHeight"), settings.height).toInt();

    settings.proxy.use = prefs.Get(QStringLiteral("Proxy"), false).toBool();
    settings.proxy.address = prefs.Get(QStringLiteral("Proxy_IP"), QString()).toString();
    settings.proxy.port = prefs.Get(QStringLiteral("Proxy_Port"), qint32(0)).toInt();
    settings.proxy.auth = prefs.Get(QStringLiteral("ProxyAuth"), false).toBool();
    settings.proxy.username = prefs.Get(QStringLiteral("ProxyUsername"), QString()).toString();
    settings.proxy.password = DecodeStoredPassword(prefs.Get(QStringLiteral("ProxyPassword"), QString()).toString());
}

void WriteMainSettings(const MainWindowSettings& settings)
{
    // A fresh store means keys that only the old file held are dropped when it is replaced.
    Preferences prefs;
    if (settings.left >= 0 && settings.top >= 0) {
        prefs.Put(QStringLiteral("MainLeft"), qint32(settings.left));
        prefs.Put(QStringLiteral("MainTop"), qint32(settings.top));
    }
    prefs.Put(QStringLiteral("MainWidth"), qint32(settings.width));
    prefs.Put(QStringLiteral("MainHeight"), qint32(settings.height));
    prefs.Put(QStringLiteral("Proxy"), settings.proxy.use);
    prefs.Put(QStringLiteral("Proxy_IP"), settings.proxy.address);
    prefs.Put(QStringLiteral("Proxy_Port"), settings.proxy.port);
    prefs.Put(QStringLiteral("ProxyAuth"), settings.proxy.auth);
    prefs.Put(QStringLiteral("ProxyUsername"), settings.proxy.username);
    prefs.Put(QStringLiteral("ProxyPassword"), EncodeStoredPassword(settings.proxy.password));
    prefs.Filename = MainSettingsFilename();
    prefs.WriteFile();
}
