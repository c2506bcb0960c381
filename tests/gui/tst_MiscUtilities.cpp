/*
 * Tests for MiscUtilities. Fields registered with RegisterEditField are stored in the shared
 * CurrentEditField whenever they take focus, and a field that is not registered empties that
 * record when it takes focus. SelectAll with no argument selects everything in CurrentListBox when
 * one is set, and otherwise in CurrentEditField. SelectAll with a widget selects the whole of a
 * line edit, a plain-text edit or a list.
 */
#include "gui/MiscUtilities.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

class tst_MiscUtilities : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void focusTracking();
    void selectAllEditField_data();
    void selectAllEditField();
    void selectAllList();
    void listComesBeforeField();
};

void tst_MiscUtilities::focusTracking()
{
    QWidget window;
    auto* month = new QLineEdit(QStringLiteral("4"), &window);
    auto* year = new QLineEdit(QStringLiteral("2007"), &window);
    auto* unregistered = new QLineEdit(QStringLiteral("x"), &window);
    MiscUtilities::RegisterEditField(month);
    MiscUtilities::RegisterEditField(year);
    window.show();
    QApplication::setActiveWindow(&window);

    year->setFocus();
    // Focus moves through events, so the test waits for the record to follow it.
    QTRY_COMPARE(MiscUtilities::CurrentEditField.data(), year);
    year->deselect();
    MiscUtilities::SelectAll();
    QCOMPARE(year->selectedText(), QStringLiteral("2007"));

    month->setFocus();
    QTRY_COMPARE(MiscUtilities::CurrentEditField.data(), month);

    // Focus moving to a field that does not register empties the record; Select All then does nothing.
    unregistered->setFocus();
    QTRY_VERIFY(MiscUtilities::CurrentEditField.isNull());
    unregistered->deselect();
    month->deselect();
    MiscUtilities::SelectAll();
    QVERIFY(!unregistered->hasSelectedText());
    QVERIFY(!month->hasSelectedText());
}

void tst_MiscUtilities::selectAllEditField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("line") << "2007" << false;
    QTest::newRow("empty line") << "" << false;
    QTest::newRow("log") << "a.puz ... OK\nb.puz ... OK\n" << true;
}

void tst_MiscUtilities::selectAllEditField()
{
    QFETCH(QString, text);
    // One row uses a multi-line field; the other rows use single-line fields, including an empty
    // one.
    QFETCH(bool, multiLine);
    if (multiLine) {
        QPlainTextEdit field(text);
        MiscUtilities::SelectAll(&field);
        QCOMPARE(field.textCursor().selectionStart(), 0);
        // For the log row the selection runs from 0 to 26: two lines of 13 characters, each ending
        // in a newline.
        QCOMPARE(field.textCursor().selectionEnd(), text.size());
    } else {
        QLineEdit field(text);
        // Putting the cursor at 1 first shows that SelectAll moves it and does not just extend a
        // selection from where it was.
        field.setCursorPosition(1);
        MiscUtilities::SelectAll(&field);
        QCOMPARE(field.selectedText(), text);
        if (text.isEmpty()) {
            // An empty field has nothing to select, so the test only checks that the cursor is at
            // 0.
            QCOMPARE(field.cursorPosition(), 0);
        } else {
            QCOMPARE(field.selectionStart(), 0);
        }
    }
}

void tst_MiscUtilities::selectAllList()
{
    QListWidget list;
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    // On an empty list nothing gets selected. Once there are three items, all three are selected,
    // which the multi-selection mode makes possible.
    MiscUtilities::SelectAll(&list);
    QCOMPARE(list.selectedItems().size(), 0);
    list.addItems({"a", "b", "c"});
    MiscUtilities::SelectAll(&list);
    QCOMPARE(list.selectedItems().size(), 3);
}

void tst_MiscUtilities::listComesBeforeField()
{
    QListWidget list;
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    list.addItems({"a", "b"});
    QLineEdit field(QStringLiteral("text"));
    // Both records are shared state that can be set directly. They are cleared at the end so they
    // do not keep pointing at these locals after they are destroyed.
    MiscUtilities::CurrentListBox = &list;
    MiscUtilities::CurrentEditField = &field;
    MiscUtilities::SelectAll();
    QCOMPARE(list.selectedItems().size(), 2);
    // With both records set, only the list is selected and the field is left alone.
    QVERIFY(!field.hasSelectedText());
    MiscUtilities::CurrentListBox = nullptr;
    MiscUtilities::CurrentEditField = nullptr;
}

QTEST_MAIN(tst_MiscUtilities)
#include "tst_MiscUtilities.moc"
