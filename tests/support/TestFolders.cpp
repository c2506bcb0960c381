/*
 * Creates app, prefs, work and data folders in a temporary directory and points SpecialFolders at
 * app, prefs and data until the destructor resets it. Work is never registered and serves as
 * scratch space.
 */
#include "support/TestFolders.h"

#include "core/base/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

TestFolders::TestFolders()
{
    QDir root(_root.path());
    root.mkpath(QStringLiteral("app"));
    root.mkpath(QStringLiteral("prefs"));
    root.mkpath(QStringLiteral("work"));
    root.mkpath(QStringLiteral("data"));
    SpecialFolders::SetApplicationFolderForTesting(App().Path());
    SpecialFolders::SetPreferencesFolderForTesting(Prefs().Path());
    SpecialFolders::SetUserDataFolderForTesting(UserData().Path());
}

TestFolders::~TestFolders()
{
    SpecialFolders::ResetForTesting();
}

FolderItem TestFolders::App() const
{
    return FolderItem(_root.path() + QStringLiteral("/app"));
}

FolderItem TestFolders::Prefs() const
{
    return FolderItem(_root.path() + QStringLiteral("/prefs"));
}

FolderItem TestFolders::UserData() const
{
    return FolderItem(_root.path() + QStringLiteral("/data"));
}

FolderItem TestFolders::Work() const
{
    return FolderItem(_root.path() + QStringLiteral("/work"));
}

void TestFolders::WriteFile(const FolderItem& item, const QByteArray& bytes)
{
    // Creating the parent folders first lets an item deep in a new tree be written.
    QDir().mkpath(QFileInfo(item.Path()).absolutePath());
    QFile file(item.Path());
    // On failure these macros record it and return from WriteFile only, so the calling test
    // carries on unless it checks.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(item.Path()));
    QCOMPARE(file.write(bytes), bytes.size());
}
