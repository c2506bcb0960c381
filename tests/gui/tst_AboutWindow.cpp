/*
 * Qt Test cases for the About window, reached only through the static AboutWindow::Show and
 * AboutWindow::Instance, so one window is shared across calls. cleanup deletes that window after
 * every test, so each test builds it again from nothing. The tests check the fixed layout at its
 * two heights, the label texts, the formatting of the rendered credits, the drawn icons, and that
 * the badge opens its page through ScriptedDialogs. They also check that Select All reaches the
 * credits through MenuCommands and that the window closes by key, by Escape or by its button.
 */
#include "TessalyVersion.h"
#include "core/base/Dialogs.h"
#include "core/base/VersionString.h"
#include "gui/AboutWindow.h"
#include "gui/App.h"
#include "gui/MenuBar1.h"
#include "gui/MenuCommands.h"
#include "gui/MiscUtilities.h"
#include "gui/winMain.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

class tst_AboutWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void layouts_data();
    void layouts();
    void texts();
    void creditsRendered();
    void creditsUnrendered();
    void pictures();
    void badgeOpensTheWebPage();
    void selectAllAndClose();
    void closesWithEscapeAndItsButton_data();
    void closesWithEscapeAndItsButton();
    void oneInstanceFromTheMenu();
};

namespace {

// QTextCursor::charFormat gives the format of the character just before the cursor, so the cursor
// goes one past `position` to read the character at `position` itself.
QTextCharFormat FormatAt(QTextEdit* field, int position)
{
    QTextCursor cursor(field->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

} // namespace

// Deleting a null pointer does nothing, so this is harmless when a test has already closed the
// window.
void tst_AboutWindow::cleanup()
{
    delete AboutWindow::Instance();
}

void tst_AboutWindow::layouts_data()
{
    QTest::addColumn<bool>("credits");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("copyrightTop");
    QTest::addColumn<int>("badgeTop");
    QTest::newRow("with credits") << true << 366 << 280 << 324;
    QTest::newRow("without credits") << false << 218 << 132 << 176;
}

void tst_AboutWindow::layouts()
{
    QFETCH(bool, credits);
    QFETCH(int, height);
    QFETCH(int, copyrightTop);
    QFETCH(int, badgeTop);
    QWidget owner;
    // Each showing sets the window up afresh, whichever layout came before.
    AboutWindow::Show(&owner, !credits);
    // The earlier call with the opposite flag means this call has to switch the layout. The window
    // it returns is the one checked.
    AboutWindow* w = AboutWindow::Show(&owner, credits);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->size(), QSize(284, height));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->EditAppCredits->isVisible(), credits);
    // Each label is 244 wide, which is the 284-wide window less a 20-pixel margin on each side.
    QCOMPARE(w->StatAppCopyright->geometry(), QRect(20, copyrightTop, 244, 32));
    // The badge is centred: (284 - 216) / 2 = 34. The icon below is centred the same way: (284 -
    // 64) / 2 = 110.
    QCOMPARE(w->ZephIconCanvas->geometry(), QRect(34, badgeTop, 216, 30));
    QCOMPARE(w->AppIconCanvas->geometry(), QRect(110, 8, 64, 64));
    QCOMPARE(w->StatAppName->geometry(), QRect(20, 86, 244, 16));
    QCOMPARE(w->StatAppVersion->geometry(), QRect(20, 112, 244, 12));
    if (credits) {
        QCOMPARE(w->EditAppCredits->geometry(), QRect(0, 132, 284, 140));
    }
}

void tst_AboutWindow::texts()
{
    QWidget owner;
    AboutWindow* w = AboutWindow::Show(&owner, true);
    // The window is expected to have an empty title.
    QCOMPARE(w->windowTitle(), QString());
    QCOMPARE(w->StatAppName->text(), QStringLiteral("Tessaly"));
    QVERIFY(w->StatAppName->font().bold());
    QCOMPARE(w->StatAppName->font().pixelSize(), 13);
    // Each label's text fits its box.
    for (QLabel* label : {w->StatAppName, w->StatAppVersion, w->StatAppCopyright}) {
        // boundingRect, given the label's own rectangle, its alignment and word wrap, returns the
        // area the text needs. If that area lies inside the label, no text is cut off. On failure
        // the label's objectName is printed.
        const QRect needed =
            label->fontMetrics().boundingRect(label->rect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
        QVERIFY2(label->rect().contains(needed), qPrintable(label->objectName()));
    }
    // The version is checked two ways, through VersionString and against the build macros, so the
    // two sources must agree.
    QCOMPARE(w->StatAppVersion->text(), QStringLiteral("Version ") + VersionString(AppVersionRecord()));
    QCOMPARE(w->StatAppVersion->text(),
             QStringLiteral("Version %1 (%2)").arg(QStringLiteral(TESSALY_VERSION)).arg(TESSALY_VERSION_NONRELEASE));
    const QStringList copyright = w->StatAppCopyright->text().split(QLatin1Char('\n'));
    QCOMPARE(copyright.size(), 2);
    QVERIFY(copyright.at(0).startsWith(QStringLiteral("Copyright")));
}

void tst_AboutWindow::creditsRendered()
{
    QWidget owner;
    AboutWindow* w = AboutWindow::Show(&owner, true);
    QTextEdit* field = w->EditAppCredits;
    QVERIFY(field->isReadOnly());
    const QString text = field->toPlainText();
    // The rendered credits begin with a heading line and then an indented line. The "no '<'" check
    // below shows that the markup was rendered rather than shown as text.
    QVERIFY(text.startsWith(QStringLiteral("Author:\n      ")));
    QVERIFY(!text.contains(QLatin1Char('<')));
    const int disclaimer = int(text.indexOf(QStringLiteral("Disclaimer:")));
    const int warranty = int(text.indexOf(QStringLiteral("WITHOUT WARRANTY")));
    // Disclaimer must be found and not at the start (> 0), and the warranty text must come after
    // it.
    QVERIFY(disclaimer > 0 && warranty > disclaimer);
    QCOMPARE(FormatAt(field, 0).fontWeight(), int(QFont::Bold));
    // "Author:\n" takes positions 0 to 7, so position 9 falls in the indent of the next line. That
    // is body text: normal weight at 12 points, while the heading at 0 is bold.
    QCOMPARE(FormatAt(field, 9).fontWeight(), int(QFont::Normal));
    QCOMPARE(FormatAt(field, 9).fontPointSize(), 12.0);
    QCOMPARE(FormatAt(field, disclaimer).fontWeight(), int(QFont::Bold));
    QCOMPARE(FormatAt(field, warranty).fontPointSize(), 10.0);
    QCOMPARE(FormatAt(field, warranty).fontWeight(), int(QFont::Normal));
    // Opens at its first line with nothing selected.
    QCOMPARE(field->verticalScrollBar()->value(), 0);
    QVERIFY(!field->textCursor().hasSelection());
    QCOMPARE(field->textCursor().position(), 0);
}

void tst_AboutWindow::creditsUnrendered()
{
    QWidget owner;
    AboutWindow* w = AboutWindow::Show(&owner, true);
    // With false the string is shown exactly as given. With true the tags are dropped, and the
    // test expects the entity text to stay as written.
    w->SetCreditsFieldText(QStringLiteral("<b>x</b> &lt;"), false);
    QCOMPARE(w->EditAppCredits->toPlainText(), QStringLiteral("<b>x</b> &lt;"));
    w->SetCreditsFieldText(QStringLiteral("<b>x</b> &lt;"), true);
    QCOMPARE(w->EditAppCredits->toPlainText(), QStringLiteral("x &lt;"));
}

void tst_AboutWindow::pictures()
{
    QWidget owner;
    AboutWindow* w = AboutWindow::Show(&owner, true);
    // The window must be on screen before grab() can capture what the canvases paint.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QColor background = w->palette().color(QPalette::Window);
    const QImage icon = w->AppIconCanvas->grab().toImage();
    QCOMPARE(icon.size(), QSize(64, 64));
    // The mask leaves the corner clear and the middle painted.
    QCOMPARE(QColor(icon.pixel(0, 63)), background);
    QVERIFY(QColor(icon.pixel(32, 40)) != background);
    const QImage badge = w->ZephIconCanvas->grab().toImage();
    QCOMPARE(badge.size(), QSize(216, 30));
    // The same check for the 216x30 badge: its top-left corner is background, and the point (108,
    // 26), near the bottom centre, is painted.
    QCOMPARE(QColor(badge.pixel(0, 0)), background);
    QVERIFY(QColor(badge.pixel(108, 26)) != background);
}

void tst_AboutWindow::badgeOpensTheWebPage()
{
    // ScriptedDialogs records the URLs asked to open instead of opening them, so the test can read
    // openedUrls.
    ScriptedDialogs dialogs;
    QWidget owner;
    AboutWindow* w = AboutWindow::Show(&owner, true);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::mouseClick(w->AppIconCanvas, Qt::LeftButton);
    // Clicking the app icon must open nothing. Only the badge click below opens a page, exactly
    // once.
    QCOMPARE(dialogs.openedUrls, QStringList{});
    QTest::mouseClick(w->ZephIconCanvas, Qt::LeftButton, {}, QPoint(100, 15));
    QCOMPARE(dialogs.openedUrls, QStringList{AboutWindow::BadgeURL()});
    QVERIFY(AboutWindow::BadgeURL().startsWith(QStringLiteral("https://")));
}

void tst_AboutWindow::selectAllAndClose()
{
    QWidget owner;
    AboutWindow* w = AboutWindow::Show(&owner, true);
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EditAppCredits->setFocus();
    // Focus changes arrive through events, so the test waits until MiscUtilities records the
    // credits field as the current edit field.
    QTRY_COMPARE(MiscUtilities::CurrentEditField.data(), static_cast<QWidget*>(w->EditAppCredits));
    QVERIFY(!w->EditAppCredits->textCursor().hasSelection());
    // Handled, but not consumed: the command goes on to whoever else handles it.
    QVERIFY(MenuCommands::IsHandled(QStringLiteral("EditSelectAll")));
    MenuCommands::Dispatch(QStringLiteral("EditSelectAll"));
    // A full selection has the same length as the whole plain text, whatever characters separate
    // the paragraphs.
    QCOMPARE(w->EditAppCredits->textCursor().selectedText().size(), w->EditAppCredits->toPlainText().size());

    QTest::keySequence(w, QKeySequence::Close);
    QTRY_VERIFY(!AboutWindow::Instance());
    // After the window is gone, nothing handles FileCloseWindow any more: the window's own
    // handlers left with it.
    QVERIFY(!MenuCommands::IsHandled(QStringLiteral("FileCloseWindow")));
}

void tst_AboutWindow::closesWithEscapeAndItsButton_data()
{
    QTest::addColumn<bool>("credits");
    QTest::addColumn<bool>("button");
    QTest::newRow("Escape, with credits") << true << false;
    QTest::newRow("Escape, without credits") << false << false;
    QTest::newRow("Close, with credits") << true << true;
    QTest::newRow("Close, without credits") << false << true;
}

void tst_AboutWindow::closesWithEscapeAndItsButton()
{
    QFETCH(bool, credits);
    QFETCH(bool, button);
    QWidget owner;
    AboutWindow* w = AboutWindow::Show(&owner, credits);
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The button is inside the window at either height, clear of the icon.
    QVERIFY(w->rect().contains(w->cmdClose->geometry()));
    // At the short height the button must still fit inside the window and not overlap the icon at
    // the top.
    QVERIFY(!w->cmdClose->geometry().intersects(w->AppIconCanvas->geometry()));
    QVERIFY(w->cmdClose->isVisible());
    if (button) {
        QTest::mouseClick(w->cmdClose, Qt::LeftButton);
    } else {
        QTest::keyClick(w, Qt::Key_Escape);
    }
    QTRY_VERIFY(!AboutWindow::Instance());
}

void tst_AboutWindow::oneInstanceFromTheMenu()
{
    // TestFolders gives the run its own folders. AddMenuHandlers must run before AppleAbout is
    // chosen, or the choice would reach no handler.
    TestFolders folders;
    App::AddMenuHandlers();
    winMain main;
    main.show();
    MenuBar1::Choose(QStringLiteral("AppleAbout"));
    AboutWindow* first = AboutWindow::Instance();
    QVERIFY(first);
    // Chosen from the menu, the window is a child of the main window and uses the credits layout,
    // 366 high.
    QCOMPARE(first->parentWidget(), &main);
    QVERIFY(first->UseCredits);
    QCOMPARE(first->height(), AboutWindow::HeightWithCredits);
    // The selection made here is a marker: choosing About again must clear it while keeping the
    // same, single window.
    first->EditAppCredits->selectAll();
    MenuBar1::Choose(QStringLiteral("AppleAbout"));
    QCOMPARE(AboutWindow::Instance(), first);
    QCOMPARE(main.findChildren<AboutWindow*>().size(), 1);
    // Set up afresh: the credits are rendered again, with nothing selected.
    QVERIFY(!first->EditAppCredits->textCursor().hasSelection());
}

QTEST_MAIN(tst_AboutWindow)
#include "tst_AboutWindow.moc"
