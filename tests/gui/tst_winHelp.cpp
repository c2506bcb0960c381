#include "gui/App.h"
#include "gui/MenuBar1.h"
#include "gui/winHelp.h"
#include "gui/winMain.h"
#include "support/TestFolders.h"

#include <QApplication>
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
};

namespace {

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
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("Help"));
    QCOMPARE(w->size(), QSize(400, 400));
    QTextEdit* field = w->EditField1;
    QVERIFY(field->isReadOnly());
    QCOMPARE(field->verticalScrollBar()->value(), 0);
    QVERIFY(!field->textCursor().hasSelection());
    QCOMPARE(field->document()->firstBlock().text(), QStringLiteral("Tessaly - Help"));
    QTextCharFormat title = FormatAt(field, 0);
    QCOMPARE(title.fontWeight(), int(QFont::Bold));
    QCOMPARE(title.fontPointSize(), 14.0);
    // Untagged text keeps the field's own 12 points, plain.
    const QString text = field->toPlainText();
    const int intro = int(text.indexOf(QStringLiteral("Tessaly downloads")));
    QVERIFY(intro > 0);
    QCOMPARE(FormatAt(field, intro).fontWeight(), int(QFont::Normal));
    QCOMPARE(FormatAt(field, intro).fontPointSize(), 12.0);
    const int italic = int(text.indexOf(QStringLiteral("sources.txt")));
    QVERIFY(FormatAt(field, italic).fontItalic());
    for (const char* heading :
         {"Downloading Puzzles", "Adding Sources to sources.txt", "Files Found on a Page", "Proxy Settings"}) {
        const int at = int(text.indexOf(QString::fromLatin1(heading)));
        QVERIFY2(at > 0, heading);
        QCOMPARE(FormatAt(field, at).fontWeight(), int(QFont::Bold));
        // Each section heading comes after two empty lines.
        QVERIFY2(text.mid(at - 3, 3) == QStringLiteral("\n\n\n"), heading);
    }
    QVERIFY(!text.contains(QLatin1Char('&')));
    w->close();
}

void tst_winHelp::placeholdersShowWithBrackets()
{
    QWidget owner;
    winHelp* w = winHelp::ShowInstance(&owner);
    const QString text = w->EditField1->toPlainText();
    for (const char* placeholder : {"<YYYY>", "<YY>", "<Y>", "<MMM>", "<MM>", "<M>", "<DD>", "<D>"}) {
        QVERIFY2(text.contains(QStringLiteral("\n") + QString::fromLatin1(placeholder) + QLatin1Char(' ')),
                 placeholder);
    }
    const int fields = int(text.indexOf(QStringLiteral("Name<TAB>File URL<TAB>Referer URL")));
    QVERIFY(fields > 0);
    QVERIFY(FormatAt(w->EditField1, fields + 4).fontItalic());
    QVERIFY(text.contains(QStringLiteral(".puz")));
    w->close();
}

void tst_winHelp::growsWithTheWindow()
{
    QWidget owner;
    winHelp* w = winHelp::ShowInstance(&owner);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->EditField1->geometry(), QRect(-2, -2, 402, 402));
    w->resize(600, 500);
    QTRY_COMPARE(w->EditField1->geometry(), QRect(-2, -2, 602, 502));
    w->resize(10, 10);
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
    first->EditField1->verticalScrollBar()->setValue(first->EditField1->verticalScrollBar()->maximum());
    MenuBar1::Choose(QStringLiteral("HelpHelp"));
    QCOMPARE(winHelp::Instance(), first);
    QCOMPARE(main.findChildren<winHelp*>().size(), 1);
    first->close();
    QTRY_VERIFY(!winHelp::Instance());
    MenuBar1::Choose(QStringLiteral("HelpHelp"));
    QVERIFY(winHelp::Instance());
    QCOMPARE(winHelp::Instance()->EditField1->verticalScrollBar()->value(), 0);
}

QTEST_MAIN(tst_winHelp)
#include "tst_winHelp.moc"
