/*
 * Checks the help window: it opens at the top of a read-only field with a bold title, bold
 * headings, italic placeholders and fixed-pitch tables, its field follows the window's size down
 * to a 64 by 64 minimum, the help menu command keeps a single instance, and Close or Escape shuts
 * it. Most tests open it with winHelp::ShowInstance on a throwaway owner widget and close it at
 * the end. Whether a window is still open is judged by winHelp::Instance() becoming null.
 * describesWhatTheProgramDoes reads the raw markup from HelpMarkup instead, so it sees entities
 * such as &lt; that the shown text has turned into characters.
 */
#include "gui/App.h"
#include "gui/MenuBar1.h"
#include "gui/winHelp.h"
#include "gui/winMain.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

class tst_winHelp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensOnItsTitle();
    void placeholdersShowWithBrackets();
    void growsWithTheWindow();
    void oneInstanceFromTheMenu();
    void tablesAreSetInAFixedWidthFont();
    void describesWhatTheProgramDoes();
    void closesWithTheUsualKeys_data();
    void closesWithTheUsualKeys();
};

namespace {

// Returns the format of the character at position. A QTextCursor's charFormat is that of the
// character to the left of the cursor, so the cursor is placed one past it: for position 0 it sits
// at 1 and reports the title's first character.
QTextCharFormat FormatAt(QTextEdit* field, int position)
{
    QTextCursor cursor(field->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

} // namespace

void tst_winHelp::opensOnItsTitle()
{
    QWidget owner;
    winHelp* w = winHelp::ShowInstance(&owner);
    // Waiting for exposure lets the window finish showing, so the size and scroll position checked
    // below belong to the shown window.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("Help"));
    QCOMPARE(w->size(), QSize(400, 400));
    QTextEdit* field = w->EditField1;
    QVERIFY(field->isReadOnly());
    // A fresh window starts scrolled to the top with nothing selected, so the title is the first
    // thing in view.
    QCOMPARE(field->verticalScrollBar()->value(), 0);
    QVERIFY(!field->textCursor().hasSelection());
    QCOMPARE(field->document()->firstBlock().text(), QStringLiteral("Tessaly - Help"));
    QTextCharFormat title = FormatAt(field, 0);
    QCOMPARE(title.fontWeight(), int(QFont::Bold));
    QCOMPARE(title.fontPointSize(), 14.0);
    // Untagged text keeps the field's own 12 points, plain.
    const QString text = field->toPlainText();
    // Positions come from searching the plain text, so the checks follow the words and not fixed
    // offsets into the help.
    const int intro = int(text.indexOf(QStringLiteral("Tessaly downloads")));
    QVERIFY(intro > 0);
    QCOMPARE(FormatAt(field, intro).fontWeight(), int(QFont::Normal));
    QCOMPARE(FormatAt(field, intro).fontPointSize(), 12.0);
    const int italic = int(text.indexOf(QStringLiteral("sources.txt")));
    QVERIFY(FormatAt(field, italic).fontItalic());
    for (const char* heading : {"Downloading Puzzles", "Adding Sources to sources.txt", "Files Found on a Page",
                                "Proxy Settings", "Source Options", "The Calendar", "The Log's Results",
                                "The Command-Line Runner"}) {
        const int at = int(text.indexOf(QString::fromLatin1(heading)));
        QVERIFY2(at > 0, heading);
        QCOMPARE(FormatAt(field, at).fontWeight(), int(QFont::Bold));
        // Each section heading comes after two empty lines.
        QVERIFY2(text.mid(at - 3, 3) == QStringLiteral("\n\n\n"), heading);
    }
    // No ampersand survives in the shown text, so every entity in the markup, such as &lt; for a
    // placeholder's bracket, has become its character.
    QVERIFY(!text.contains(QLatin1Char('&')));
    w->close();
}

void tst_winHelp::placeholdersShowWithBrackets()
{
    QWidget owner;
    winHelp* w = winHelp::ShowInstance(&owner);
    const QString text = w->EditField1->toPlainText();
    // Each date placeholder must start a line and be followed by a space, as the first column of
    // the placeholder table.
    for (const char* placeholder : {"<YYYY>", "<YY>", "<Y>", "<MMM>", "<MM>", "<M>", "<DD>", "<D>"}) {
        QVERIFY2(text.contains(QStringLiteral("\n") + QString::fromLatin1(placeholder) + QLatin1Char(' ')),
                 placeholder);
    }
    const int fields = int(text.indexOf(QStringLiteral("Name<TAB>File URL<TAB>Referer URL")));
    QVERIFY(fields > 0);
    // Offset 4 is the opening bracket of the first <TAB> after Name, so the placeholder itself is
    // in italics, not only the words around it.
    QVERIFY(FormatAt(w->EditField1, fields + 4).fontItalic());
    QVERIFY(text.contains(QStringLiteral(".puz")));
    w->close();
}

void tst_winHelp::growsWithTheWindow()
{
    QWidget owner;
    winHelp* w = winHelp::ShowInstance(&owner);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The field starts 2 pixels beyond the window's left and top edges and ends at its right and
    // bottom ones: for a 400 by 400 window it spans 402 by 402 from (-2, -2).
    QCOMPARE(w->EditField1->geometry(), QRect(-2, -2, 402, 402));
    w->resize(600, 500);
    // Polled because the new window size reaches the field through the event loop.
    QTRY_COMPARE(w->EditField1->geometry(), QRect(-2, -2, 602, 502));
    w->resize(10, 10);
    // Asked for 10 by 10, the window stops at 64 by 64, and the field is again the window plus 2,
    // that is 66 by 66.
    QTRY_COMPARE(w->size(), QSize(64, 64));
    QCOMPARE(w->EditField1->geometry(), QRect(-2, -2, 66, 66));
    w->close();
}

void tst_winHelp::oneInstanceFromTheMenu()
{
    TestFolders folders;
    App::AddMenuHandlers();
    winMain main;
    main.show();
    MenuBar1::Choose(QStringLiteral("HelpHelp"));
    winHelp* first = winHelp::Instance();
    QVERIFY(first);
    QCOMPARE(first->parentWidget(), &main);
    // Scrolled to the bottom so that, after this window is gone, the reopened one can be seen to
    // start at the top again instead of keeping this position.
    first->EditField1->verticalScrollBar()->setValue(first->EditField1->verticalScrollBar()->maximum());
    MenuBar1::Choose(QStringLiteral("HelpHelp"));
    QCOMPARE(winHelp::Instance(), first);
    // The second menu choice raised the same window; counting the main window's children shows no
    // second one was built.
    QCOMPARE(main.findChildren<winHelp*>().size(), 1);
    first->close();
    // Instance() turns null only once the closed window is gone, which can happen after close
    // returns, hence the polling.
    QTRY_VERIFY(!winHelp::Instance());
    MenuBar1::Choose(QStringLiteral("HelpHelp"));
    QVERIFY(winHelp::Instance());
    QCOMPARE(winHelp::Instance()->EditField1->verticalScrollBar()->value(), 0);
}

void tst_winHelp::tablesAreSetInAFixedWidthFont()
{
    QWidget owner;
    winHelp* w = winHelp::ShowInstance(&owner);
    const QString text = w->EditField1->toPlainText();
    // Each row of the tables, and the example line, so that the columns line up.
    for (const char* row : {"\n<YYYY>   year", "\n<D>      day", "\nDaily<TAB>https://",
                            "\ndays=      ", "\nRejected (why)  ", "\ntessaly-fetch --all"}) {
        const int at = int(text.indexOf(QString::fromUtf8(row)));
        QVERIFY2(at >= 0, row);
        // One past the match skips the leading line break and reads the row's first character.
        const QTextCharFormat format = FormatAt(w->EditField1, at + 1);
        QVERIFY2(format.fontFixedPitch(), row);
        // What makes the columns line up: every character as wide as every other.
        const QFontMetricsF metrics(format.font());
        QVERIFY2(metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W')), row);
    }
    // The prose around them is not.
    const int prose = int(text.indexOf(QStringLiteral("Tessaly downloads")));
    QVERIFY(!FormatAt(w->EditField1, prose).fontFixedPitch());
    const QFontMetricsF proseMetrics(FormatAt(w->EditField1, prose).font());
    QVERIFY(proseMetrics.horizontalAdvance(QLatin1Char('i')) != proseMetrics.horizontalAdvance(QLatin1Char('W')));
    w->close();
}

void tst_winHelp::describesWhatTheProgramDoes()
{
    const QString text = winHelp::HelpMarkup();
    // The sources file's description is kept word for word.
    QVERIFY(text.contains(QStringLiteral("has 2 or 3 fields separated by TAB characters")));
    // Every result the log can show.
    for (const char* result : {"OK", "404:Not Found", "0:No valid HTTP response", "File not found", "File is NIL",
                               "Incomplete (N of M bytes)", "Error N", "Cancelled", "Skipped (", "Rejected ("}) {
        // A result passes if it starts a line or opens a <tt> run in the markup.
        QVERIFY2(text.contains(QStringLiteral("\n") + QString::fromUtf8(result)) ||
                     text.contains(QStringLiteral("<tt>") + QString::fromUtf8(result)),
                 result);
    }
    // A source line with options and an empty referer, and the options' keys.
    QVERIFY(text.contains(QStringLiteral("&lt;TAB&gt;&lt;TAB&gt;days=mon-sat")));
    for (const char* key : {"days=", "from=", "until=", "tz=", "at=", "kind=", "min=", "repeat=", "wait=", "retries=",
                            "stop=", "http=", "agent=", "redirects=", "cookies="}) {
        QVERIFY2(text.contains(QStringLiteral("\n") + QString::fromUtf8(key)) ||
                     text.contains(QStringLiteral("<tt>") + QString::fromUtf8(key)),
                 key);
    }
}

void tst_winHelp::closesWithTheUsualKeys_data()
{
    QTest::addColumn<QKeySequence>("key");
    // QKeySequence::Close maps to the platform's standard close shortcut, so this row tests
    // whatever that is where the test runs.
    QTest::newRow("the Close key") << QKeySequence(QKeySequence::Close);
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
}

void tst_winHelp::closesWithTheUsualKeys()
{
    QFETCH(QKeySequence, key);
    QWidget owner;
    winHelp* w = winHelp::ShowInstance(&owner);
    // The window has to be active for the key to reach its field.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    // With the focus in the text, where a person reading it has it.
    w->EditField1->setFocus();
    QTest::keySequence(w->EditField1, key);
    // Closing is seen through Instance() becoming null, polled because it can come after the key
    // has been handled.
    QTRY_VERIFY(!winHelp::Instance());
}

QTEST_MAIN(tst_winHelp)
#include "tst_winHelp.moc"
