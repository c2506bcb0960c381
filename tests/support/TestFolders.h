#pragma once

#include "core/base/FolderItem.h"

#include <QTemporaryDir>

// Gives a test its own application and preferences folders for as long as it lives.
class TestFolders
{
public:
    TestFolders();
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    FolderItem App() const;
    FolderItem Prefs() const;
    // The user's data folder, where an installed program keeps sources.txt.
    FolderItem UserData() const;
    // A scratch folder for downloads and the like.
    FolderItem Work() const;

    // Writes `bytes` to `item`, creating folders on the way.
    static void WriteFile(const FolderItem& item, const QByteArray& bytes);

private:
    QTemporaryDir _root;
};
