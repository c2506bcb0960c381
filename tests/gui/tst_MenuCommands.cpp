/*
 * Tests for MenuCommands, a registry in which handlers are keyed by command name and owned by an
 * object, and for the MenuBar1 menus. Dispatch reports whether some handler took the command. A
 * handler returning false counts as not taken. Unregister, or destroying the owner, removes an
 * owner's handlers, and when two windows register the same name only the active window's handler
 * runs. The menu tests check each item's caption, shortcut, role and menu, the order of the items,
 * that triggering an item dispatches its own name, and that the Edit items act on the focused
 * field.
 */
#include "gui/MenuBar1.h"
#include "gui/MenuCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

class tst_MenuCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dispatchByName();
    void windowHandlerGoesWithWindow();
    void activeWindowComesFirst();
    void menuBarItems_data();
    void menuBarItems();
    void menuOrder();
    void itemDispatchesItsName();
    void editItemsActOnFocusedField();
};

void tst_MenuCommands::dispatchByName()
{
    int about = 0;
    int help = 0;
    QObject owner;
    MenuCommands::Register(&owner, QStringLiteral("AppleAbout"), [&] {
        ++about;
        return true;
    });
    MenuCommands::Register(&owner, QStringLiteral("HelpHelp"), [&] {
        ++help;
        return true;
    });
    // Each Dispatch reaches only the handler registered under that exact name: the other counter
    // stays unchanged.
    QVERIFY(MenuCommands::Dispatch(QStringLiteral("HelpHelp")));
    QCOMPARE(help, 1);
    QCOMPARE(about, 0);
    QVERIFY(MenuCommands::Dispatch(QStringLiteral("AppleAbout")));
    QCOMPARE(about, 1);
    QVERIFY(!MenuCommands::Dispatch(QStringLiteral("Nobody")));
    // Names match case-sensitively, so "helphelp" finds no handler, just like an unknown name.
    QVERIFY(!MenuCommands::Dispatch(QStringLiteral("helphelp")));

    // A handler that declines leaves the command unhandled.
    QObject other;
    MenuCommands::Register(&other, QStringLiteral("Declined"), [] { return false; });
    QVERIFY(!MenuCommands::Dispatch(QStringLiteral("Declined")));
    // Unregistering by owner removes every handler that owner registered, so HelpHelp no longer
    // reaches anyone.
    MenuCommands::Unregister(&owner);
    MenuCommands::Unregister(&other);
    QVERIFY(!MenuCommands::Dispatch(QStringLiteral("HelpHelp")));
}

void tst_MenuCommands::windowHandlerGoesWithWindow()
{
    int calls = 0;
    {
        QWidget window;
        MenuCommands::Register(&window, QStringLiteral("FileSources"), [&] {
            ++calls;
            return true;
        });
        QVERIFY(MenuCommands::IsHandled(QStringLiteral("FileSources")));
        QVERIFY(MenuCommands::Dispatch(QStringLiteral("FileSources")));
    }
    QVERIFY(!MenuCommands::IsHandled(QStringLiteral("FileSources")));
    QVERIFY(!MenuCommands::Dispatch(QStringLiteral("FileSources")));
    QCOMPARE(calls, 1);
}

void tst_MenuCommands::activeWindowComesFirst()
{
    QStringList order;
    QWidget first;
    QWidget second;
    MenuCommands::Register(&first, QStringLiteral("EditSelectAll"), [&] {
        order << "first";
        return true;
    });
    MenuCommands::Register(&second, QStringLiteral("EditSelectAll"), [&] {
        order << "second";
        return true;
    });
    first.show();
    second.show();
    first.activateWindow();
    QApplication::setActiveWindow(&first);
    // Activation goes through the window system, so the test waits for it before dispatching.
    QTRY_COMPARE(QApplication::activeWindow(), &first);
    QVERIFY(MenuCommands::Dispatch(QStringLiteral("EditSelectAll")));
    QApplication::setActiveWindow(&second);
    QTRY_COMPARE(QApplication::activeWindow(), &second);
    QVERIFY(MenuCommands::Dispatch(QStringLiteral("EditSelectAll")));
    // Exactly two entries means each Dispatch ran one handler only, the active window's, even
    // though both windows registered EditSelectAll.
    QCOMPARE(order, QStringList({"first", "second"}));
}

void tst_MenuCommands::menuBarItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<int>("role");

    // On macOS, Qt moves items with the Preferences, Quit and About roles into the application
    // menu. All other items keep NoRole.
    const int none = QAction::NoRole;
    QTest::newRow("FilePreferences") << "FilePreferences"
                                     << "FileMenu"
                                     << "&Preferences..." << QKeySequence() << int(QAction::PreferencesRole);
    QTest::newRow("FileSources") << "FileSources"
                                 << "FileMenu"
                                 << "&Sources..." << QKeySequence() << none;
    QTest::newRow("FileCalendar") << "FileCalendar"
                                  << "FileMenu"
                                  << "&Calendar..." << QKeySequence() << none;
    QTest::newRow("FileOpenFolder") << "FileOpenFolder"
                                    << "FileMenu"
                                    << "&Open Folder" << QKeySequence() << none;
    QTest::newRow("FileQuit") << "FileQuit"
                              << "FileMenu"
                              << "&Quit" << QKeySequence(QStringLiteral("Ctrl+Q")) << int(QAction::QuitRole);
    QTest::newRow("EditUndo") << "EditUndo"
                              << "EditMenu"
                              << "&Undo" << QKeySequence(QStringLiteral("Ctrl+Z")) << none;
    QTest::newRow("EditCut") << "EditCut"
                             << "EditMenu"
                             << "Cu&t" << QKeySequence(QStringLiteral("Ctrl+X")) << none;
    QTest::newRow("EditCopy") << "EditCopy"
                              << "EditMenu"
                              << "&Copy" << QKeySequence(QStringLiteral("Ctrl+C")) << none;
    QTest::newRow("EditPaste") << "EditPaste"
                               << "EditMenu"
                               << "&Paste" << QKeySequence(QStringLiteral("Ctrl+V")) << none;
    QTest::newRow("EditClear") << "EditClear"
                               << "EditMenu"
                               << "&Delete" << QKeySequence() << none;
    // Unlike the other items, Select All has no "&" mnemonic in its caption.
    QTest::newRow("EditSelectAll") << "EditSelectAll"
                                   << "EditMenu"
                                   << "Select All" << QKeySequence(QStringLiteral("Ctrl+A")) << none;
    QTest::newRow("HelpHelp") << "HelpHelp"
                              << "HelpMenu"
                              << "&Help..." << QKeySequence() << none;
    QTest::newRow("AppleAbout") << "AppleAbout"
                                << "HelpMenu"
                                << "&About Tessaly..." << QKeySequence() << int(QAction::AboutRole);
}

void tst_MenuCommands::menuBarItems()
{
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(int, role);
    MenuBar1 bar;
    QAction* item = bar.Item(name);
    QVERIFY(item);
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->shortcut(), shortcut);
    QCOMPARE(int(item->menuRole()), role);
    QVERIFY(item->isEnabled());
    // Each item's parent must be a QMenu whose objectName matches the menu column, such as
    // "FileMenu".
    auto* parentMenu = qobject_cast<QMenu*>(item->parent());
    QVERIFY(parentMenu);
    QCOMPARE(parentMenu->objectName(), menu);
}

void tst_MenuCommands::menuOrder()
{
    MenuBar1 bar;
    QStringList menus;
    for (QAction* a : bar.actions()) {
        menus << a->text();
    }
    // Help has no mnemonic, while File and Edit do.
    QCOMPARE(menus, QStringList({"&File", "&Edit", "Help"}));
    QStringList file;
    for (QAction* a : bar.findChild<QMenu*>(QStringLiteral("FileMenu"))->actions()) {
        // Separators are recorded as "-", so the expected lists show where the menu is divided.
        file << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    }
    QCOMPARE(file,
             QStringList({"FilePreferences", "-", "FileSources", "FileCalendar", "FileOpenFolder", "-", "FileQuit"}));
    QStringList edit;
    for (QAction* a : bar.findChild<QMenu*>(QStringLiteral("EditMenu"))->actions()) {
        edit << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    }
    QCOMPARE(edit,
             QStringList({"EditUndo", "-", "EditCut", "EditCopy", "EditPaste", "EditClear", "-", "EditSelectAll"}));
}

void tst_MenuCommands::itemDispatchesItsName()
{
    MenuBar1 bar;
    QStringList seen;
    QObject owner;
    for (const char* name : {"FilePreferences", "FileSources", "HelpHelp", "AppleAbout"}) {
        // `name` points to a string literal, so capturing the pointer by value stays valid. `seen`
        // is captured by reference so the test can read it afterwards.
        MenuCommands::Register(&owner, QString::fromLatin1(name), [&seen, name] {
            seen << QString::fromLatin1(name);
            return true;
        });
    }
    bar.Item(QStringLiteral("FileSources"))->trigger();
    bar.Item(QStringLiteral("AppleAbout"))->trigger();
    bar.Item(QStringLiteral("HelpHelp"))->trigger();
    bar.Item(QStringLiteral("FilePreferences"))->trigger();
    // The recorded order follows the triggers, not the registration order, which shows that each
    // item dispatches its own name.
    QCOMPARE(seen, QStringList({"FileSources", "AppleAbout", "HelpHelp", "FilePreferences"}));
}

void tst_MenuCommands::editItemsActOnFocusedField()
{
    QWidget window;
    MenuBar1 bar(&window);
    auto* field = new QLineEdit(QStringLiteral("hello world"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // Cleared first, so any selection afterwards can only come from Select All.
    field->deselect();
    bar.Item(QStringLiteral("EditSelectAll"))->trigger();
    QCOMPARE(field->selectedText(), QStringLiteral("hello world"));
    bar.Item(QStringLiteral("EditClear"))->trigger();
    QCOMPARE(field->text(), QString());
    bar.Item(QStringLiteral("EditUndo"))->trigger();
    // Undo brings back the text that Delete removed, so Delete must change the field in a way its
    // undo history records.
    QCOMPARE(field->text(), QStringLiteral("hello world"));
}

QTEST_MAIN(tst_MenuCommands)
#include "tst_MenuCommands.moc"
