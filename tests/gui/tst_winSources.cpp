/*
 * Tests the Sources dialog opened over the main window. Each test writes a sources file into a
 * fresh test folder, builds a main window that reads it, opens the dialog, and then drives it with
 * mouse clicks, keys and drag events sent straight to the list. It then checks the list's rows,
 * marks and geometry, the main window's sources and popup menu, and the bytes written back to the
 * file. init and cleanup give every test its own folders and windows. OpenMain must run before
 * OpenSources, which opens the dialog through the main window it built.
 */
#include "core/base/Dialogs.h"
#include "core/settings/SourcesFile.h"
#include "gui/MenuBar1.h"
#include "gui/SourcesList.h"
#include "gui/winMain.h"
#include "gui/winSourceOptions.h"
#include "gui/winSources.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using Rows = QList<QStringList>;

class tst_winSources : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensWithTheMainWindowsSources();
    void layout_data();
    void layout();
    void doubleClickEditsAndTabMovesAlong();
    void addThenOk_data();
    void addThenOk();
    void deleteRows();
    void doubleClickWithoutACell();
    void cancelChangesNothing();
    void reorderByDraggingThenOk();
    void foreignDropIsIgnored();
    void evenRowsAreStriped();
    void everyRowEmptyLeavesNoSource();
    void returnInACellDoesNotPressOk();
    void menuOpensItModally();
    void refererThatIsNoAddressIsMarked_data();
    void refererThatIsNoAddressIsMarked();
    void optionsAreEditedAndKept();
    void lineThatIsNoUtf8IsKeptAndMarked();

private:
    // Writes `sourcesFile` as sources.txt in the test app folder, then builds a winMain that reads
    // it; every test calls this before OpenSources, which dereferences _main.
    winMain& OpenMain(const QByteArray& sourcesFile);
    // The Sources window over the main window, shown and active.
    winSources& OpenSources();
    // Viewport point in the middle of one cell, used as the target of simulated clicks on that
    // cell.
    QPoint CellCenter(int row, int column) const;
    // The cell editor that has focus, or null when no QLineEdit has focus (no cell is being
    // edited).
    QLineEdit* Editor() const;
    // The saved sources file as raw bytes, so tests can compare line ends, trailing tabs and
    // encoding exactly.
    QByteArray SourcesFileBytes() const;

    // Rebuilt by init for every test, so each test reads and writes its own sources file.
    std::unique_ptr<TestFolders> _folders;
    std::unique_ptr<winMain> _main;
    // The open dialog, deleted by cleanup, or by a test that closes it and opens another one.
    winSources* _window = nullptr;
};

void tst_winSources::init()
{
    _folders = std::make_unique<TestFolders>();
}

void tst_winSources::cleanup()
{
    // The dialog is deleted while the main window it was opened over still exists; the folders go
    // last, after both windows.
    delete _window;
    _window = nullptr;
    _main.reset();
    _folders.reset();
}

winMain& tst_winSources::OpenMain(const QByteArray& sourcesFile)
{
    TestFolders::WriteFile(_folders->App().Child(QStringLiteral("sources.txt")), sourcesFile);
    _main = std::make_unique<winMain>();
    return *_main;
}

winSources& tst_winSources::OpenSources()
{
    _window = _main->NewSourcesWindow();
    _window->show();
    QApplication::setActiveWindow(_window);
    // QVERIFY returns from the enclosing function on failure, which cannot compile in one that
    // returns a reference; the void lambda takes that return, and the failure is still recorded.
    [this] { QVERIFY(QTest::qWaitForWindowActive(_window)); }();
    return *_window;
}

QPoint tst_winSources::CellCenter(int row, int column) const
{
    QTreeWidget* list = _window->Listbox1;
    // Keeps the row's vertical centre and moves x to the middle of the column's header section.
    // Example: centre x 300, section at 120 with width 240, so the point shifts by 120 + 120 − 300
    // = −60 to x = 240.
    return list->visualItemRect(list->topLevelItem(row)).center() +
           QPoint(list->header()->sectionViewportPosition(column) + list->header()->sectionSize(column) / 2 -
                      list->visualItemRect(list->topLevelItem(row)).center().x(),
                  0);
}

QLineEdit* tst_winSources::Editor() const
{
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

QByteArray tst_winSources::SourcesFileBytes() const
{
    return SourcesFileLocation().ReadAll();
}

void tst_winSources::opensWithTheMainWindowsSources()
{
    // Four lines: the last has no tab and does not become a row, and Four's fourth field shows
    // only in the Options column, so Rows() holds three rows of three fields.
    OpenMain("Two\thttp://two/<D>\nThree\thttp://three/\thttp://ref/\nFour\tu\tr\tfourth\nno fields\n");
    winSources& w = OpenSources();
    QCOMPARE(w.windowTitle(), QStringLiteral("Sources"));
    QCOMPARE(w.size(), QSize(638, 223));
    QCOMPARE(w.minimumSize(), QSize(400, 64));
    QVERIFY(w.isModal());
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(w.StaticText1->text(), QStringLiteral("Sources:"));
    QCOMPARE(w.Rows(),
             (Rows{{"Two", "http://two/<D>", ""}, {"Three", "http://three/", "http://ref/"}, {"Four", "u", "r"}}));
    QTreeWidgetItem* heading = w.Listbox1->headerItem();
    QCOMPARE(heading->text(0), QStringLiteral("Name"));
    QCOMPARE(heading->text(1), QStringLiteral("URL"));
    QCOMPARE(heading->text(2), QStringLiteral("Referer"));
    // The options in short, in a fourth column that is shown only.
    QCOMPARE(heading->text(3), QStringLiteral("Options"));
    QCOMPARE(w.Listbox1->topLevelItem(2)->text(3), QStringLiteral("fourth"));
    QCOMPARE(w.Listbox1->topLevelItem(0)->text(3), QString());
    // A long URL is cut in the middle, so that its date placeholders at the end stay seen.
    QCOMPARE(w.Listbox1->textElideMode(), Qt::ElideMiddle);
    // The first two columns take 20% and 40% of the viewport width, using integer division.
    // Example: width 600 gives 120 and 240.
    const int width = w.Listbox1->viewport()->width();
    QVERIFY(width > 500);
    QCOMPARE(w.Listbox1->header()->sectionSize(0), width * 20 / 100);
    QCOMPARE(w.Listbox1->header()->sectionSize(1), width * 40 / 100);
    QCOMPARE(w.Listbox1->header()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(w.Listbox1->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(w.Listbox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(w.PushButton1->isDefault());
    QCOMPARE(w.PushButton1->text(), QStringLiteral("OK"));
    QCOMPARE(w.PushButton2->text(), QStringLiteral("Cancel"));
    QCOMPARE(w.PushButton3->text(), QStringLiteral("Add"));
    QCOMPARE(w.PushButton4->text(), QStringLiteral("Delete"));

    // Wider, the first two columns keep their shares.
    w.resize(838, 223);
    // The layout catches up with the resize later, so the new share is awaited, not read at once.
    QTRY_COMPARE(w.Listbox1->header()->sectionSize(1), w.Listbox1->viewport()->width() * 40 / 100);
}

void tst_winSources::layout_data()
{
    // Each control's geometry at the default 638×223, then after growing the window to 738×273.
    // The list grows both ways. OK and Cancel follow the bottom-right corner, Add and Delete only
    // move down, and Options only moves right (OK: 538,181 becomes 638,231).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("laidOut");
    QTest::addColumn<QRect>("larger"); // 100 wider and 50 taller
    QTest::newRow("StaticText1") << "StaticText1" << QRect(20, 14, 100, 20) << QRect(20, 14, 100, 20);
    QTest::newRow("Listbox1") << "Listbox1" << QRect(20, 38, 598, 131) << QRect(20, 38, 698, 181);
    QTest::newRow("PushButton1") << "PushButton1" << QRect(538, 181, 80, 22) << QRect(638, 231, 80, 22);
    QTest::newRow("PushButton2") << "PushButton2" << QRect(446, 181, 80, 22) << QRect(546, 231, 80, 22);
    QTest::newRow("PushButton3") << "PushButton3" << QRect(20, 181, 80, 22) << QRect(20, 231, 80, 22);
    QTest::newRow("PushButton4") << "PushButton4" << QRect(112, 181, 80, 22) << QRect(112, 231, 80, 22);
    QTest::newRow("cmdOptions") << "cmdOptions" << QRect(538, 10, 80, 22) << QRect(638, 10, 80, 22);
}

void tst_winSources::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, laidOut);
    QFETCH(QRect, larger);
    OpenMain("");
    winSources& w = OpenSources();
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), laidOut);
    w.resize(738, 273);
    // Layout is applied after the resize is processed, hence the retried compare.
    QTRY_COMPARE(control->geometry(), larger);
}

void tst_winSources::doubleClickEditsAndTabMovesAlong()
{
    winMain& main = OpenMain("First\thttp://a/<D>\nSecond\thttp://b/<D>\tref\n");
    winSources& w = OpenSources();
    QWidget* viewport = w.Listbox1->viewport();

    // A double-click opens the clicked cell: the second row's URL.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(1, 1));
    // The single click records the cell as ClickedCell {row, column}, and the double-click then
    // opens that cell for editing.
    QCOMPARE(w.ClickedCell[0], 1);
    QCOMPARE(w.ClickedCell[1], 1);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, CellCenter(1, 1));
    QTRY_VERIFY(Editor());
    QCOMPARE(Editor()->text(), QStringLiteral("http://b/<D>"));
    Editor()->selectAll();
    QTest::keyClicks(Editor(), QStringLiteral("http://b2/<DD>"));
    QTest::keyClick(Editor(), Qt::Key_Tab);
    // TAB in the URL moves to the referer of the same row.
    QTRY_COMPARE(Editor() ? Editor()->text() : QString(), QStringLiteral("ref"));
    Editor()->selectAll();
    Editor()->insert(QStringLiteral("http://r\u00e9f/")); // typed with a compose key

    // The first row's name, then TAB to its URL.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(0, 0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, CellCenter(0, 0));
    QTRY_COMPARE(Editor() ? Editor()->text() : QString(), QStringLiteral("First"));
    Editor()->selectAll();
    Editor()->insert(QStringLiteral("Erste R\u00e4tsel"));
    QTest::keyClick(Editor(), Qt::Key_Tab);
    QTRY_COMPARE(Editor() ? Editor()->text() : QString(), QStringLiteral("http://a/<D>"));
    QTest::keyClick(Editor(), Qt::Key_Tab);
    QTRY_COMPARE(Editor() ? Editor()->text() : QString(), QString());
    // TAB in the referer is the list's: the editing of the row's referer ends.
    QTest::keyClicks(Editor(), QStringLiteral("http://ref-a/"));
    QTest::keyClick(Editor(), Qt::Key_Tab);
    // The second TAB ends the editing, and the typed referer is written into the row's third
    // column.
    QCOMPARE(w.Listbox1->topLevelItem(0)->text(2), QStringLiteral("http://ref-a/"));

    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    const QStringList expected = {QStringLiteral("Erste R\u00e4tsel\thttp://a/<D>\thttp://ref-a/"),
                                  QStringLiteral("Second\thttp://b2/<DD>\thttp://r\u00e9f/")};
    // OK rebuilds the main window's sources from the rows, keeping the non-ASCII text. It writes
    // them as UTF-8 lines joined by '\n' with no trailing newline and renames the first popup menu
    // item.
    QCOMPARE(LinesFromSources(main.sources), expected);
    QCOMPARE(SourcesFileBytes(), expected.join(QLatin1Char('\n')).toUtf8());
    QCOMPARE(main.PopupMenu1->itemText(0), QStringLiteral("Erste R\u00e4tsel"));
}

void tst_winSources::addThenOk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("kept");
    // A row is kept only with a name and a URL that are not blank; the name is trimmed (" New " is
    // saved as New). Every kept line is written with three fields, so an empty referer leaves a
    // trailing tab.
    QTest::newRow("nothing typed") << ""
                                   << "" << QStringList{"Old\thttp://o/\t"};
    QTest::newRow("only blanks") << "   "
                                 << " " << QStringList{"Old\thttp://o/\t"};
    QTest::newRow("no URL") << "New"
                            << "" << QStringList{"Old\thttp://o/\t"};
    QTest::newRow("name and URL") << " New "
                                  << "http://n/<D>" << QStringList{"Old\thttp://o/\t", "New\thttp://n/<D>\t"};
}

void tst_winSources::addThenOk()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QStringList, kept);
    winMain& main = OpenMain("Old\thttp://o/\n");
    winSources& w = OpenSources();
    QTest::mouseClick(w.PushButton3, Qt::LeftButton);
    // Add appends one row to the single row read from the file.
    QCOMPARE(w.Listbox1->topLevelItemCount(), 2);
    // Add opens the new row's name for editing.
    QTRY_VERIFY(Editor());
    QTest::keyClicks(Editor(), name);
    QTest::keyClick(Editor(), Qt::Key_Tab);
    QTRY_VERIFY(Editor());
    QTest::keyClicks(Editor(), url);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QCOMPARE(LinesFromSources(main.sources), kept);
    QCOMPARE(main.PopupMenu1->count(), kept.size());
    QCOMPARE(SourcesFileBytes(), kept.join(QLatin1Char('\n')).toUtf8());
}

void tst_winSources::deleteRows()
{
    winMain& main = OpenMain("A\ta\nB\tb\nC\tc\n");
    winSources& w = OpenSources();
    // With nothing selected, Delete changes nothing.
    w.Listbox1->clearSelection();
    QTest::mouseClick(w.PushButton4, Qt::LeftButton);
    QCOMPARE(w.Listbox1->topLevelItemCount(), 3);

    // A click on row 1 selects it, so Delete now removes B.
    QTest::mouseClick(w.Listbox1->viewport(), Qt::LeftButton, {}, CellCenter(1, 0));
    QTest::mouseClick(w.PushButton4, Qt::LeftButton);
    QCOMPARE(w.Rows(), (Rows{{"A", "a", ""}, {"C", "c", ""}}));
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QCOMPARE(LinesFromSources(main.sources), (QStringList{"A\ta\t", "C\tc\t"}));
}

void tst_winSources::doubleClickWithoutACell()
{
    OpenMain("");
    winSources& w = OpenSources();
    QWidget* viewport = w.Listbox1->viewport();
    // An empty list: nothing to open.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!Editor());

    // The clicked row is deleted, then the list is double-clicked below its rows.
    QTest::mouseClick(w.PushButton3, Qt::LeftButton);
    QTest::mouseClick(w.PushButton3, Qt::LeftButton);
    // Column 2 of the second row, clicked so ClickedCell points at row 1 before that row is
    // deleted.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(1, 2));
    QCOMPARE(w.ClickedCell[0], 1);
    QTest::mouseClick(w.PushButton4, Qt::LeftButton);
    QCOMPARE(w.Listbox1->topLevelItemCount(), 1);
    // ClickedCell still names the deleted row 1. A double-click in the empty space below the one
    // remaining row must not open an editor or add a row.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(50, viewport->height() - 5));
    QVERIFY(!Editor());
    QCOMPARE(w.Listbox1->topLevelItemCount(), 1);
}

void tst_winSources::cancelChangesNothing()
{
    // CRLF line ends and a selected second menu item: after Cancel, the file bytes, the loaded
    // lines and the menu selection must all be exactly as before.
    winMain& main = OpenMain("A\ta\r\nB\tb\tr\r\n");
    const QByteArray before = SourcesFileBytes();
    main.PopupMenu1->setCurrentIndex(1);
    winSources& w = OpenSources();
    QTest::mouseClick(w.PushButton3, Qt::LeftButton);
    QTRY_VERIFY(Editor());
    QTest::keyClicks(Editor(), QStringLiteral("New"));
    // After an added and edited row, the first row is selected and then deleted, so Cancel has
    // several changes to throw away.
    QTest::mouseClick(w.Listbox1->viewport(), Qt::LeftButton, {}, CellCenter(0, 0));
    QTest::mouseClick(w.PushButton4, Qt::LeftButton);
    QTest::mouseClick(w.PushButton2, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(LinesFromSources(main.sources), (QStringList{"A\ta", "B\tb\tr"}));
    QCOMPARE(SourcesFileBytes(), before);
    QCOMPARE(main.PopupMenu1->count(), 2);
    QCOMPARE(main.PopupMenu1->currentIndex(), 1);

    // Escape is Cancel too.
    delete _window;
    winSources& again = OpenSources();
    QTest::mouseClick(again.PushButton4, Qt::LeftButton);
    QTest::keyClick(&again, Qt::Key_Escape);
    QVERIFY(!again.isVisible());
    QCOMPARE(SourcesFileBytes(), before);
}

void tst_winSources::reorderByDraggingThenOk()
{
    winMain& main = OpenMain("A\ta\nB\tb\nC\tc\n");
    winSources& w = OpenSources();
    QTreeWidget* list = w.Listbox1;
    QWidget* viewport = list->viewport();
    // Performs a drag from row `from` by hand: the list's own model makes the MIME data, then
    // enter, move and drop events are sent straight to the viewport. Each must be accepted, as the
    // list's own drops are.
    auto drop = [&](int from, QPoint at) {
        std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(from, 0)}));
        QVERIFY(data);
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QDropEvent event(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &event);
        QVERIFY(event.isAccepted());
    };
    const QRect row2 = list->visualItemRect(list->topLevelItem(2));
    // The first row dropped on the lower half of the last: it goes below it.
    drop(0, QPoint(row2.center().x(), row2.bottom() - 1));
    QCOMPARE(w.Rows(), (Rows{{"B", "b", ""}, {"C", "c", ""}, {"A", "a", ""}}));
    // The last row dropped on the upper half of the first: it goes above it.
    const QRect row0 = list->visualItemRect(list->topLevelItem(0));
    drop(2, QPoint(row0.center().x(), row0.top() + 1));
    QCOMPARE(w.Rows(), (Rows{{"A", "a", ""}, {"B", "b", ""}, {"C", "c", ""}}));
    // Below every row: to the end.
    drop(1, QPoint(20, viewport->height() - 3));
    QCOMPARE(w.Rows(), (Rows{{"A", "a", ""}, {"C", "c", ""}, {"B", "b", ""}}));

    // The menu's current item is set to 2, and after OK the menu's current index is checked to be
    // 0.
    main.PopupMenu1->setCurrentIndex(2);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    // The reordered rows are saved in their new order, each with three fields.
    QCOMPARE(SourcesFileBytes(), QByteArray("A\ta\t\nC\tc\t\nB\tb\t"));
    QCOMPARE(main.PopupMenu1->itemText(1), QStringLiteral("C"));
    QCOMPARE(main.PopupMenu1->itemText(2), QStringLiteral("B"));
    QCOMPARE(main.PopupMenu1->currentIndex(), 0);
}

void tst_winSources::foreignDropIsIgnored()
{
    OpenMain("A\ta\nB\tb\n");
    winSources& w = OpenSources();
    const Rows before = w.Rows();
    // Data of the list's own row type that it does not take as one of its own rows, including an
    // empty payload, is refused both on entering and on drop.
    for (const QByteArray& payload : {QByteArray("1:2:0"), QByteArray("garbage"), QByteArray()}) {
        QMimeData data;
        data.setData(SourcesList::RowMimeType(), payload);
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(w.Listbox1->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent event(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(w.Listbox1->viewport(), &event);
        QVERIFY(!event.isAccepted());
    }
    // Plain text that looks like a sources line must not add or change rows.
    QMimeData text;
    text.setText(QStringLiteral("A\ta"));
    QDropEvent event(QPoint(10, 10), Qt::MoveAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(w.Listbox1->viewport(), &event);
    QCOMPARE(w.Rows(), before);
}

void tst_winSources::evenRowsAreStriped()
{
    OpenMain("A\ta\nB\tb\nC\tc\n");
    winSources& w = OpenSources();
    // With no selection, no current item and focus elsewhere, no highlight covers the rows, so the
    // pixels show only the background.
    w.Listbox1->clearSelection();
    w.Listbox1->setCurrentItem(nullptr);
    w.PushButton2->setFocus();
    const QImage image = w.Listbox1->viewport()->grab().toImage();
    auto colourOf = [&](int row) {
        const QRect r = w.Listbox1->visualItemRect(w.Listbox1->topLevelItem(row));
        // The right end of the referer column holds no text.
        return QColor(image.pixel(r.right() - 3, r.center().y()));
    };
    // Rows 0 and 2 get the stripe colour, and row 1 keeps the list's base colour; the last check
    // makes sure the two can be told apart.
    QCOMPARE(colourOf(0), winSources::StripeColor());
    QCOMPARE(colourOf(1), w.Listbox1->palette().color(QPalette::Base));
    QCOMPARE(colourOf(2), winSources::StripeColor());
    QVERIFY(winSources::StripeColor() != w.Listbox1->palette().color(QPalette::Base));
}

void tst_winSources::everyRowEmptyLeavesNoSource()
{
    // Created before the windows, so the message shown by the main window below is captured
    // instead of shown.
    ScriptedDialogs dialogs;
    winMain& main = OpenMain("A\ta\n");
    winSources& w = OpenSources();
    auto* item = w.Listbox1->topLevelItem(0);
    // A name of only blanks makes the single row count as empty, so OK saves no source at all and
    // an empty file.
    item->setText(0, QStringLiteral("  "));
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QCOMPARE(LinesFromSources(main.sources), QStringList{});
    QCOMPARE(SourcesFileBytes(), QByteArray());
    QCOMPARE(main.PopupMenu1->count(), 0);
    // With no sources left, the main window's PushButton1 reports that no source is selected.
    QTest::mouseClick(main.PushButton1, Qt::LeftButton);
    QCOMPARE(dialogs.messages, QStringList{QStringLiteral("No source selected")});
}

void tst_winSources::returnInACellDoesNotPressOk()
{
    winMain& main = OpenMain("A\ta\n");
    winSources& w = OpenSources();
    QTest::mouseClick(w.PushButton3, Qt::LeftButton);
    QTRY_VERIFY(Editor());
    QTest::keyClicks(Editor(), QStringLiteral("Typed"));
    // Return in the cell editor only commits the edit. The dialog stays open, and the main
    // window's sources are unchanged until OK.
    QTest::keyClick(Editor(), Qt::Key_Return);
    QVERIFY(w.isVisible());
    QTRY_COMPARE(w.Listbox1->topLevelItem(1)->text(0), QStringLiteral("Typed"));
    QCOMPARE(LinesFromSources(main.sources), QStringList{"A\ta"});
    // Return outside a cell presses OK.
    QTest::keyClick(w.Listbox1, Qt::Key_Return);
    QVERIFY(!w.isVisible());
    QCOMPARE(LinesFromSources(main.sources), QStringList{"A\ta\t"});
}

void tst_winSources::menuOpensItModally()
{
    winMain& main = OpenMain("A\ta\n");
    main.show();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QString title;
    bool modal = false;
    // Choose blocks in the dialog's modal loop. This timer fires inside that loop, records what it
    // finds, renames the first row and presses OK to end the loop.
    QTimer::singleShot(0, this, [&] {
        auto* window = qobject_cast<winSources*>(QApplication::activeModalWidget());
        if (!window) {
            return;
        }
        title = window->windowTitle();
        modal = window->isModal() && window->isVisible();
        window->Listbox1->topLevelItem(0)->setText(0, QStringLiteral("Renamed"));
        QTest::mouseClick(window->PushButton1, Qt::LeftButton);
    });
    MenuBar1::Choose(QStringLiteral("FileSources"));
    QCOMPARE(title, QStringLiteral("Sources"));
    QVERIFY(modal);
    QCOMPARE(main.PopupMenu1->itemText(0), QStringLiteral("Renamed"));
    // The dialog is gone from the main window's children only some time after Choose returns, so
    // this is awaited.
    QTRY_VERIFY(!main.findChild<winSources*>());
}

void tst_winSources::lineThatIsNoUtf8IsKeptAndMarked()
{
    // The byte 0xE9 followed by a tab is not valid UTF-8. The line must still load in its place,
    // and not be dropped or stop the read.
    OpenMain("Caf\xe9\thttp://c/<D>.puz\nGood\thttp://g/<D>.puz\n");
    winSources& w = OpenSources();
    // The line is there, in its place, its bad byte shown as U+FFFD, with the warning sign.
    QCOMPARE(w.Listbox1->topLevelItemCount(), 2);
    const QTreeWidgetItem* bad = w.Listbox1->topLevelItem(0);
    // The bad byte appears as one replacement character, and only the bad row gets the tooltip and
    // the icon.
    QCOMPARE(bad->text(0), QStringLiteral("Caf\uFFFD"));
    QVERIFY2(bad->toolTip(0).contains(QStringLiteral("not valid UTF-8")), qPrintable(bad->toolTip(0)));
    QVERIFY(!bad->icon(0).isNull());
    QVERIFY(w.Listbox1->topLevelItem(1)->icon(0).isNull());
    QCOMPARE(w.Listbox1->topLevelItem(1)->toolTip(0), QString());
}

void tst_winSources::refererThatIsNoAddressIsMarked_data()
{
    QTest::addColumn<QString>("referer");
    // The expected tooltip on the referer column; an empty warning means no tooltip and no icon.
    QTest::addColumn<QString>("warning");

    QTest::newRow("options in the third field") << "days=mon-sat"
                                                << "Referer: this looks like options; options go in the fourth field";
    QTest::newRow("no scheme") << "example.com/daily"
                               << "Referer: this is no http(s) address; it is sent as the Referer as it stands";
    QTest::newRow("an address") << "https://example.com/daily/"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_winSources::refererThatIsNoAddressIsMarked()
{
    QFETCH(QString, referer);
    QFETCH(QString, warning);
    // The referer becomes the third field of a one-row file, after a URL with date placeholders.
    OpenMain("A\thttp://a/<YY><MM><DD>.puz\t" + referer.toUtf8() + "\n");
    winSources& w = OpenSources();
    QTreeWidgetItem* row = w.Listbox1->topLevelItem(0);
    QCOMPARE(row->toolTip(2), warning);
    // A warning and an icon always come together: an icon is present exactly when a warning is
    // expected.
    QCOMPARE(row->icon(2).isNull(), warning.isEmpty());
    // Corrected in place, the mark goes; typed again, it comes back.
    row->setText(2, QStringLiteral("http://a/"));
    QCOMPARE(row->toolTip(2), QString());
    QVERIFY(row->icon(2).isNull());
    // A referer that looks like options brings back the options warning, whatever the data row
    // started with.
    row->setText(2, QStringLiteral("wait=2"));
    QCOMPARE(row->toolTip(2), QStringLiteral("Referer: this looks like options; options go in the fourth field"));
    QVERIFY(!row->icon(2).isNull());
}

void tst_winSources::optionsAreEditedAndKept()
{
    // A has only options, B has a referer and no options, and C's options cannot be read; OK must
    // keep A's and C's options exactly as they were.
    winMain& main = OpenMain("A\ta\t\twait=2\nB\tb\tr\nC\tc\t\twait=soon\n");
    winSources& w = OpenSources();
    // The first row is the current one, as the list shows it: Options... opens its options.
    QCOMPARE(w.Listbox1->currentItem(), w.Listbox1->topLevelItem(0));
    QVERIFY(w.cmdOptions->isEnabled());
    QTest::mouseClick(w.cmdOptions, Qt::LeftButton);
    winSourceOptions* first = nullptr;
    // The options dialog is a child of the Sources dialog and may open after the click returns, so
    // it is awaited and kept in one step.
    QTRY_VERIFY((first = w.findChild<winSourceOptions*>()));
    QCOMPARE(first->windowTitle(), QStringLiteral("Options of A"));
    // Rejecting the options dialog leaves the row's options unchanged.
    first->reject();
    QTRY_VERIFY(!w.findChild<winSourceOptions*>());
    QCOMPARE(w.Listbox1->topLevelItem(0)->text(3), QStringLiteral("wait=2"));
    // A row whose options cannot be read says so.
    QVERIFY2(w.Listbox1->topLevelItem(2)->toolTip(0).contains(QStringLiteral("wait=soon")),
             qPrintable(w.Listbox1->topLevelItem(2)->toolTip(0)));
    QCOMPARE(w.Listbox1->topLevelItem(0)->toolTip(0), QString());

    QTest::mouseClick(w.Listbox1->viewport(), Qt::LeftButton, {}, CellCenter(1, 0));
    QVERIFY(w.cmdOptions->isEnabled());
    QTest::mouseClick(w.cmdOptions, Qt::LeftButton);
    winSourceOptions* options = nullptr;
    QTRY_VERIFY((options = w.findChild<winSourceOptions*>()));
    QCOMPARE(options->windowTitle(), QStringLiteral("Options of B"));
    // Unchecking the last weekday and setting the wait to 0 gives the text "wait=0; days=mon-sat".
    // It is stored for row 1 and shown in its Options column.
    options->weekdays.last()->setChecked(false);
    options->wait->setValue(0);
    options->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(w.OptionsField(1), QStringLiteral("wait=0; days=mon-sat"));
    QCOMPARE(w.Listbox1->topLevelItem(1)->text(3), QStringLiteral("wait=0; days=mon-sat"));

    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    // The edited field is written; the others stay as they were, the unreadable one included.
    QCOMPARE(LinesFromSources(main.sources),
             (QStringList{"A\ta\t\twait=2", "B\tb\tr\twait=0; days=mon-sat", "C\tc\t\twait=soon"}));
    // C's unreadable options are written back unchanged, next to B's new ones.
    QCOMPARE(SourcesFileBytes(), QByteArray("A\ta\t\twait=2\nB\tb\tr\twait=0; days=mon-sat\nC\tc\t\twait=soon"));
}

QTEST_MAIN(tst_winSources)
#include "tst_winSources.moc"
