#pragma once

#include "core/settings/ProxySettings.h"
#include "core/settings/UserFiles.h"

#include <QString>
#include <QtGlobal>

// The main window's position and size and the web-proxy settings, as kept between runs.
struct MainWindowSettings
{
    int left = 10;
    int top = 50;
    int width = 0;
    int height = 0;
    ProxySettings proxy;
};

// The settings file in the user's preferences folder.
QString MainSettingsFilename();

// Fills `settings` from the settings file. `width` and `height` come in as the window's current
// size and stay when the file has none; a missing file leaves every other field at its default.
// A file that cannot be read counts as missing, and is left in place or set aside as `unreadable`
// says; `notice` (when given) then gets what to tell the user, and stays empty otherwise.
void ReadMainSettings(MainWindowSettings& settings, UserFiles::Unreadable unreadable = UserFiles::Unreadable::Leave,
                      QString* notice = nullptr);

// Replaces the settings file by `settings`. The position is left out when left or top is negative,
// so the next start falls back to the default place.
void WriteMainSettings(const MainWindowSettings& settings);

// The password as stored: scrambled, then Base64 in lines of at most 76 characters joined by LF.
QString EncodeStoredPassword(const QString& password);
QString DecodeStoredPassword(const QString& stored);
