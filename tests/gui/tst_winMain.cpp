/*
 * Checks the main window against a fixed clock and throwaway folders. It covers date fields opened
 * on today, control rectangles at the laid-out size and after growing, the minimum size, texts and
 * tab order, enabling for a run, the log, select-all on the focused field, the sources popup, and
 * saved settings including damaged files. Every test that builds a winMain first creates a
 * TestFolders, because the window reads sources.txt from the app folder and TessalyPrefs.plist
 * from the prefs folder, and the settings file has been written by the time the window's scope
 * ends. ScriptedDialogs, where present, collects the messages the window would show, so tests
 * compare them as a list.
 */
#include "core/base/Clock.h"
#include "core/base/Dialogs.h"
#include "gui/MenuBar1.h"
#include "gui/MenuCommands.h"
#include "gui/MiscUtilities.h"
#include "gui/winMain.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolders.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class tst_winMain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensOnToday();
    void layout_data();
    void layout();
    void minimumSize();
    void texts();
    void enableDisable();
    void logAppendsWithoutLineEnds();
    void focusedDateFieldSelectAll();
    void menuCommandsReachTheWindow();
    void returnInDateFieldPressesStart();
    void sourcesFillTheMenu();
    void settingsFirstStartAndRoundTrip();
    void negativePositionResetsOnNextStart();
    void damagedFilesDoNotStopTheStart_data();
    void damagedFilesDoNotStopTheStart();

private:
    QWidget* Control(winMain& w, const char* name);
};

void tst_winMain::init()
{
    // Fixing the clock makes the date fields predictable: every window opens with this moment's
    // month, day and year in both date rows.
    Clock::SetNowForTesting(QDateTime(QDate(2007, 4, 9), QTime(13, 45, 10)));
}

void tst_winMain::cleanup()
{
    Clock::ResetForTesting();
}

QWidget* tst_winMain::Control(winMain& w, const char* name)
{
    // Finds a control by object name at any depth; it returns null when no child has that name,
    // which layout treats as a failure.
    return w.findChild<QWidget*>(QString::fromLatin1(name));
}

void tst_winMain::opensOnToday()
{
    TestFolders folders;
    winMain w;
    // EditField1 to 3 hold the first date's month, day and year, and EditField4 to 6 the last
    // date's, both on the clock's day, with no leading zero on month or day.
    QCOMPARE(w.EditField1->text(), QStringLiteral("4"));
    QCOMPARE(w.EditField2->text(), QStringLiteral("9"));
    QCOMPARE(w.EditField3->text(), QStringLiteral("2007"));
    QCOMPARE(w.EditField4->text(), QStringLiteral("4"));
    QCOMPARE(w.EditField5->text(), QStringLiteral("9"));
    QCOMPARE(w.EditField6->text(), QStringLiteral("2007"));
    QCOMPARE(w.EditField7->toPlainText(), QString());
    QCOMPARE(w.PopupMenu1->count(), 0);
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    QVERIFY(!w.InProgressForTesting());
    QCOMPARE(w.windowTitle(), QStringLiteral("Tessaly"));
}

void tst_winMain::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("laidOut");
    QTest::addColumn<QRect>("wider");  // after 100 wider
    QTest::addColumn<QRect>("taller"); // after 50 taller

    auto row = [](const char* name, QRect r, QRect wide, QRect tall) {
        QTest::newRow(name) << QString::fromLatin1(name) << r << wide << tall;
    };
    // Each row gives a control's rectangle at the laid-out size, then 100 wider, then 50 taller.
    // Widening stretches both group boxes, the popup and the log by 100 (246 to 346, 224 to 324,
    // 223 to 323) and moves the button from 185 to 285. Growing taller only lengthens the Status
    // box from 202 to 252 and the log from 160 to 210. Every other control stays put.
    row("GroupBox1", {20, 14, 246, 193}, {20, 14, 346, 193}, {20, 14, 246, 193});
    row("StaticText3", {30, 34, 100, 20}, {30, 34, 100, 20}, {30, 34, 100, 20});
    row("PopupMenu1", {30, 57, 224, 20}, {30, 57, 324, 20}, {30, 57, 224, 20});
    row("StaticText1", {30, 89, 200, 22}, {30, 89, 200, 22}, {30, 89, 200, 22});
    row("EditField1", {30, 112, 30, 22}, {30, 112, 30, 22}, {30, 112, 30, 22});
    row("EditField2", {65, 112, 30, 22}, {65, 112, 30, 22}, {65, 112, 30, 22});
    row("EditField3", {100, 112, 60, 22}, {100, 112, 60, 22}, {100, 112, 60, 22});
    row("StaticText2", {30, 151, 200, 22}, {30, 151, 200, 22}, {30, 151, 200, 22});
    row("EditField4", {30, 174, 30, 22}, {30, 174, 30, 22}, {30, 174, 30, 22});
    row("EditField5", {65, 174, 30, 22}, {65, 174, 30, 22}, {65, 174, 30, 22});
    row("EditField6", {100, 174, 60, 22}, {100, 174, 60, 22}, {100, 174, 60, 22});
    row("PushButton1", {185, 174, 69, 20}, {285, 174, 69, 20}, {185, 174, 69, 20});
    row("GroupBox2", {20, 219, 246, 202}, {20, 219, 346, 202}, {20, 219, 246, 252});
    row("EditField7", {31, 249, 223, 160}, {31, 249, 323, 160}, {31, 249, 223, 210});
}

void tst_winMain::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, laidOut);
    QFETCH(QRect, wider);
    QFETCH(QRect, taller);
    TestFolders folders;
    winMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* control = Control(w, name.toLatin1().constData());
    QVERIFY(control);
    // The shown window starts at exactly LayoutWidth by LayoutHeight, which the laidOut rectangles
    // assume.
    QCOMPARE(w.Width(), winMain::LayoutWidth);
    QCOMPARE(w.Height(), winMain::LayoutHeight);
    QCOMPARE(w.WindowRectForTesting(control), laidOut);

    // SetBounds keeps the position and changes one dimension; Width is polled because the window
    // system applies the new size later.
    w.SetBounds(w.Left(), w.Top(), winMain::LayoutWidth + 100, winMain::LayoutHeight);
    QTRY_COMPARE(w.Width(), winMain::LayoutWidth + 100);
    QCOMPARE(w.WindowRectForTesting(control), wider);

    // Width goes back to LayoutWidth in the same call, so the taller case is measured from the
    // laid-out width and not the widened one.
    w.SetBounds(w.Left(), w.Top(), winMain::LayoutWidth, winMain::LayoutHeight + 50);
    QTRY_COMPARE(w.Height(), winMain::LayoutHeight + 50);
    QCOMPARE(w.Width(), winMain::LayoutWidth);
    QCOMPARE(w.WindowRectForTesting(control), taller);
}

void tst_winMain::minimumSize()
{
    TestFolders folders;
    winMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A plain resize and SetBounds below the laid-out size both end at LayoutWidth by
    // LayoutHeight, so that size is also the minimum.
    w.resize(100, 100);
    QTRY_COMPARE(w.Width(), winMain::LayoutWidth);
    QCOMPARE(w.Height(), winMain::LayoutHeight);
    w.SetBounds(10, 50, 50, 50);
    QTRY_COMPARE(w.Width(), winMain::LayoutWidth);
    QCOMPARE(w.Height(), winMain::LayoutHeight);
}

void tst_winMain::texts()
{
    TestFolders folders;
    winMain w;
    QCOMPARE(w.GroupBox1->title(), QStringLiteral("Parameters"));
    QCOMPARE(w.GroupBox2->title(), QStringLiteral("Status"));
    QCOMPARE(w.StaticText1->text(), QStringLiteral("First Date (MM DD YYYY):"));
    QCOMPARE(w.StaticText2->text(), QStringLiteral("Last Date (MM DD YYYY):"));
    QCOMPARE(w.StaticText3->text(), QStringLiteral("Source:"));
    QVERIFY(w.PushButton1->isDefault());
    QVERIFY(w.EditField7->isReadOnly());
    // The log always shows its vertical scroll bar and uses a smaller font than the date fields.
    QCOMPARE(w.EditField7->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(w.EditField7->font().pointSizeF() < w.EditField1->font().pointSizeF());

    // Tab order within the parameters, then on to the log.
    QList<QWidget*> chain;
    QWidget* at = w.EditField1;
    // Follows the focus chain from the first date field for nine stops, skipping each widget that
    // takes no focus or is disabled.
    for (int i = 0; i < 9; ++i) {
        chain << at;
        at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus || !at->isEnabled()) {
            at = at->nextInFocusChain();
        }
    }
    // The expected order runs through the date fields, then the Start button, then back up to the
    // source popup, then into the log.
    QCOMPARE(chain, (QList<QWidget*>{w.EditField1, w.EditField2, w.EditField3, w.EditField4, w.EditField5, w.EditField6,
                                     w.PushButton1, w.PopupMenu1, w.EditField7}));
}

void tst_winMain::enableDisable()
{
    TestFolders folders;
    winMain w;
    const QList<QWidget*> inputs{w.EditField1, w.EditField2,  w.EditField3,  w.EditField4,  w.EditField5,
                                 w.EditField6, w.StaticText1, w.StaticText2, w.StaticText3, w.PopupMenu1};
    // While a run is in progress the button becomes Cancel and stays enabled, and the log stays
    // enabled, while every date field, label and the popup is disabled.
    w.DisableGUI();
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Cancel"));
    for (QWidget* control : inputs) {
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    QVERIFY(w.PushButton1->isEnabled());
    QVERIFY(w.EditField7->isEnabled());
    // EnableGUI restores the Start caption and re-enables every input.
    w.EnableGUI();
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Start"));
    for (QWidget* control : inputs) {
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }
}

void tst_winMain::logAppendsWithoutLineEnds()
{
    TestFolders folders;
    winMain w;
    // LogEvent appends its text as given with no line end of its own, so a name and its result
    // written in two calls share one line, and line breaks come only from the text itself.
    w.LogEvent(QStringLiteral("cs070409.puz ... "));
    w.LogEvent(QStringLiteral("OK"));
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs070409.puz ... OK"));
    w.LogEvent(QStringLiteral("\n"));
    w.LogEvent(QStringLiteral("b ... 404:Not Found\n"));
    QCOMPARE(w.EditField7->toPlainText(), QStringLiteral("cs070409.puz ... OK\nb ... 404:Not Found\n"));
}

void tst_winMain::focusedDateFieldSelectAll()
{
    TestFolders folders;
    winMain w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.EditField3->setFocus();
    // CurrentEditField follows focus through the event loop, hence the polling. SelectAll acts on
    // that field, and deselecting first shows that the selection comes from SelectAll.
    QTRY_COMPARE(MiscUtilities::CurrentEditField.data(), static_cast<QWidget*>(w.EditField3));
    w.EditField3->deselect();
    MiscUtilities::SelectAll();
    QCOMPARE(w.EditField3->selectedText(), QStringLiteral("2007"));
    w.EditField7->setFocus();
    // The read-only log still counts as an edit field, while focus on the button leaves
    // CurrentEditField null.
    QTRY_COMPARE(MiscUtilities::CurrentEditField.data(), static_cast<QWidget*>(w.EditField7));
    w.PushButton1->setFocus();
    QTRY_VERIFY(MiscUtilities::CurrentEditField.isNull());
}

void tst_winMain::menuCommandsReachTheWindow()
{
    TestFolders folders;
    winMain w;
    // With a winMain built, its menu bar has the FileSources item and MenuCommands reports
    // handlers for it and for FilePreferences.
    QVERIFY(w.menuBar1->Item(QStringLiteral("FileSources")));
    QVERIFY(MenuCommands::IsHandled(QStringLiteral("FileSources")));
    QVERIFY(MenuCommands::IsHandled(QStringLiteral("FilePreferences")));
}

void tst_winMain::returnInDateFieldPressesStart()
{
    TestFolders folders;
    ScriptedDialogs dialogs;
    winMain w;
    // Return in a date field triggers the default Start button. With no source chosen the start
    // stops with this message, which ScriptedDialogs records instead of showing.
    QTest::keyClick(w.EditField5, Qt::Key_Return);
    QCOMPARE(dialogs.messages, QStringList{QStringLiteral("No source selected")});
}

void tst_winMain::sourcesFillTheMenu()
{
    TestFolders folders;
    // The file mixes CRLF, CR and LF line ends and holds a line with no TAB and an empty line.
    // Only the two TAB-separated lines come back, in file order and without their line ends.
    TestFolders::WriteFile(folders.App().Child(QStringLiteral("sources.txt")),
                           "First\thttp://a/<D>.puz\r\nno tab here\rSecond\thttp://b/<D>.puz\tref\n\n");
    winMain w;
    QCOMPARE(LinesFromSources(w.sources), QStringList({"First\thttp://a/<D>.puz", "Second\thttp://b/<D>.puz\tref"}));
    QCOMPARE(w.PopupMenu1->count(), 2);
    // The popup lists each source by the text before its first TAB, and the first one is selected.
    QCOMPARE(w.PopupMenu1->itemText(1), QStringLiteral("Second"));
    QCOMPARE(w.PopupMenu1->currentIndex(), 0);

    // Saving writes the list back; loading again gives the same rows.
    w.sources.append(*Source::FromLine(QStringLiteral("Third\thttp://c/<D>.puz")));
    // Saving then loading rebuilds the popup from the file: the appended Third comes back as item
    // 2 and the selection returns to item 0.
    w.SaveSources();
    w.LoadSources();
    QCOMPARE(w.PopupMenu1->count(), 3);
    QCOMPARE(w.PopupMenu1->itemText(2), QStringLiteral("Third"));
    QCOMPARE(w.PopupMenu1->currentIndex(), 0);
}

void tst_winMain::settingsFirstStartAndRoundTrip()
{
    TestFolders folders;
    {
        winMain w;
        // With no settings file the window opens at 10, 50 with the laid-out size and no proxy.
        QCOMPARE(w.Left(), 10);
        QCOMPARE(w.Top(), 50);
        QCOMPARE(w.Width(), winMain::LayoutWidth);
        QCOMPARE(w.Height(), winMain::LayoutHeight);
        QVERIFY(!w.proxy.use);
        QCOMPARE(w.proxy.port, 0);
        QCOMPARE(w.proxy.password, QString());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Moves and sizes the window and sets every proxy field, including a password with a space
        // and a non-ASCII letter, so the next start can be compared field by field.
        w.SetBounds(120, 80, 400, 500);
        QTRY_COMPARE(w.Width(), 400);
        w.proxy.use = true;
        w.proxy.address = QStringLiteral("proxy.example");
        w.proxy.port = 8080;
        w.proxy.auth = true;
        w.proxy.username = QStringLiteral("reader");
        w.proxy.password = QStringLiteral("pa55 w\u00f6rd");
        w.close();
    }
    const QByteArray file = folders.Prefs().Child(QStringLiteral("TessalyPrefs.plist")).ReadAll();
    // The port is written as a plist string, and the password's text does not appear in the file,
    // yet the next window reads it back unchanged.
    QVERIFY(file.contains("<string>8080</string>"));
    QVERIFY(!file.contains("pa55"));
    winMain again;
    QCOMPARE(again.Left(), 120);
    QCOMPARE(again.Top(), 80);
    QCOMPARE(again.Width(), 400);
    QCOMPARE(again.Height(), 500);
    QVERIFY(again.proxy.use);
    QCOMPARE(again.proxy.address, QStringLiteral("proxy.example"));
    QCOMPARE(again.proxy.port, 8080);
    QVERIFY(again.proxy.auth);
    QCOMPARE(again.proxy.username, QStringLiteral("reader"));
    QCOMPARE(again.proxy.password, QStringLiteral("pa55 w\u00f6rd"));
}

void tst_winMain::negativePositionResetsOnNextStart()
{
    TestFolders folders;
    {
        winMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A negative left edge puts part of the window off the left of the screen.
        w.SetBounds(-20, 100, winMain::LayoutWidth, winMain::LayoutHeight);
        QTRY_COMPARE(w.Left(), -20);
        w.close();
    }
    const QByteArray file = folders.Prefs().Child(QStringLiteral("TessalyPrefs.plist")).ReadAll();
    // MainLeft is left out while MainWidth is still written. On the next start both left and top
    // fall back to 10, 50, so the top of 100 that was set is not kept either.
    QVERIFY(!file.contains("MainLeft"));
    QVERIFY(file.contains("MainWidth"));
    winMain again;
    QCOMPARE(again.Left(), 10);
    QCOMPARE(again.Top(), 50);
}

void tst_winMain::damagedFilesDoNotStopTheStart_data()
{
    // unreadable says whether the settings file is expected to be reported and renamed; the
    // nested-strings row must still start on default settings with no settings message.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("unreadable");
    // Strings that never close, the kind that made every start abort.
    QTest::newRow("nested open strings") << QByteArray("<key>a</key><string>").repeated(30000) + "</string>" << false;
    // Bytes given in hex that the settings reader cannot parse at all. Only this row expects a
    // rename and a message about the settings file.
    QTest::newRow("no settings in it") << QByteArray::fromHex("00016269 6e617279ff") << true;
}

void tst_winMain::damagedFilesDoNotStopTheStart()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, unreadable);
    TestFolders folders;
    ScriptedDialogs dialogs;
    const FolderItem settingsFile = folders.Prefs().Child(QStringLiteral("TessalyPrefs.plist"));
    TestFolders::WriteFile(settingsFile, settings);
    // And a source list that is no file at all.
    const FolderItem sourcesFile = folders.App().Child(QStringLiteral("sources.txt"));
    // A directory at the sources file's path makes a sources.txt that exists but cannot be read as
    // a file.
    QVERIFY(QDir().mkpath(sourcesFile.Path()));
    {
        winMain w;
        QCOMPARE(w.Left(), 10);
        QCOMPARE(w.Top(), 50);
        QVERIFY(!w.proxy.use);
        QCOMPARE(w.PopupMenu1->count(), 0);
        // The sources message is expected in both rows; when the settings message is expected too,
        // it comes first in the list.
        QStringList told{QStringLiteral("The sources file %1 could not be read. It has been renamed to "
                                        "sources.txt.unreadable.")
                             .arg(sourcesFile.Path())};
        if (unreadable) {
            told.prepend(QStringLiteral("The settings file %1 could not be read. It has been renamed to "
                                        "TessalyPrefs.plist.unreadable. The default settings are used.")
                             .arg(settingsFile.Path()));
            // The renamed settings file keeps the original bytes unchanged.
            QCOMPARE(folders.Prefs().Child(QStringLiteral("TessalyPrefs.plist.unreadable")).ReadAll(), settings);
        }
        QCOMPARE(dialogs.messages, told);
        // The sources directory is renamed as well and is still a folder.
        QVERIFY(folders.App().Child(QStringLiteral("sources.txt.unreadable")).IsFolder());
        w.close();
    }
    // The next start has nothing to tell.
    dialogs.messages.clear();
    // With both damaged files moved aside, the second start has nothing to report and still opens
    // at the default position.
    winMain again;
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(again.Left(), 10);
}

QTEST_MAIN(tst_winMain)
#include "tst_winMain.moc"
