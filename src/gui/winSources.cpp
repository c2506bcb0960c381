/*
 * Edits the list of sources as a modal dialog, with one tree-widget row per source. Each row has
 * editable cells for its first ColumnCount fields; all the fields after those are kept on column 0
 * under LaterFieldsRole, the options field first. Rows come in through SourceRows and AddRow. On
 * OK they go out through AllRows and SourcesFromRows, carried by the Confirmed signal.
 * ShowOptionsProblem re-marks a row whenever its referer cell or its later fields change. The
 * _marking flag keeps its own cell updates from starting it again. Column widths follow the list's
 * width until the user resizes a column.
 */
#include "gui/winSources.h"

#include "core/download/SourceOptions.h"
#include "core/settings/SourcesFile.h"
#include "core/download/SourceRows.h"
#include "gui/Anchors.h"
#include "gui/SourcesList.h"
#include "gui/winSourceOptions.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int ColumnCount = SourcesList::ColumnCount;

// Paints the stripes, and turns TAB in a cell editor into the window's move to the next cell.
class SourcesDelegate : public QStyledItemDelegate
{
public:
    explicit SourcesDelegate(winSources* window) : QStyledItemDelegate(window), _window(window) {}

    // Saves and restores the painter around the window's stripe. When the window returns false,
    // the default painting runs on top of the stripe.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const bool replaced = _window->Listbox1_CellBackgroundPaint(*painter, option.rect, index.row(), index.column());
        painter->restore();
        if (!replaced) {
            QStyledItemDelegate::paint(painter, option, index);
        }
    }

    // Remembers the index being edited so eventFilter knows which cell a key belongs to. A
    // persistent index follows its row if rows move.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor->setAccessibleName(SourcesList::ColumnName(index.column()));
        _editing = index;
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        // Handles only key presses that arrive while a cell is being edited.
        if (editor && event->type() == QEvent::KeyPress && _editing.isValid()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                // When the window declines the Tab (at the last editable column), the key falls
                // through to the default handling.
                if (_window->Listbox1_CellKeyDown(_editing.row(), _editing.column(), QStringLiteral("\t"))) {
                    return true;
                }
            } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Return ends the cell's editing, and only that: it does not also press OK.
                Q_EMIT commitData(editor);
                // Consuming the key keeps it from reaching the dialog's default OK button.
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    winSources* _window;
    mutable QPersistentModelIndex _editing;
};

} // namespace

// Builds the controls, wires their signals, loads the rows, makes the first row current and sets
// the column widths.
winSources::winSources(const QList<Source>& sources, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("winSources"));
    setWindowTitle(QStringLiteral("Sources"));
    setModal(true);
    setSizeGripEnabled(false);
    setMinimumSize(400, 64);
    setMaximumSize(32000, 32000);
    resize(LayoutWidth, LayoutHeight);
    _anchors = new Anchors(this, QSize(LayoutWidth, LayoutHeight));
    using A = Anchors;

    StaticText1 = new QLabel(QStringLiteral("Sources:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    _anchors->Add(StaticText1, QRect(20, 14, 100, 20), A::None);

    Listbox1 = new SourcesList(this);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    Listbox1->setAccessibleName(QStringLiteral("Sources"));
    Listbox1->setItemDelegate(new SourcesDelegate(this));
    StaticText1->setBuddy(Listbox1);
    _anchors->Add(Listbox1, QRect(20, 38, 598, 131), A::Left | A::Top | A::Right | A::Bottom);

    auto button = [this](const char* name, const char* caption, const char* accessibleName) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAccessibleName(QString::fromUtf8(accessibleName));
        // No button becomes default on focus, so Enter only ever presses PushButton1, which is set
        // as default below.
        b->setAutoDefault(false);
        return b;
    };
    PushButton1 = button("PushButton1", "OK", "OK");
    PushButton1->setDefault(true);
    _anchors->Add(PushButton1, QRect(538, 181, 80, 22), A::Right | A::Bottom);
    PushButton2 = button("PushButton2", "Cancel", "Cancel");
    _anchors->Add(PushButton2, QRect(446, 181, 80, 22), A::Right | A::Bottom);
    PushButton3 = button("PushButton3", "Add", "Add source");
    _anchors->Add(PushButton3, QRect(20, 181, 80, 22), A::Left | A::Bottom);
    PushButton4 = button("PushButton4", "Delete", "Delete source");
    _anchors->Add(PushButton4, QRect(112, 181, 80, 22), A::Left | A::Bottom);
    // Above the list, beside its label: the bottom row has no room left at the narrowest width.
    cmdOptions = button("cmdOptions", "Options\u2026", "Options of the selected source");
    _anchors->Add(cmdOptions, QRect(538, 10, 80, 22), A::Top | A::Right);

    QWidget::setTabOrder(Listbox1, PushButton1);
    QWidget::setTabOrder(PushButton1, PushButton2);
    QWidget::setTabOrder(PushButton2, PushButton3);
    QWidget::setTabOrder(PushButton3, PushButton4);
    QWidget::setTabOrder(PushButton4, cmdOptions);

    connect(Listbox1, &SourcesList::CellClick, this, [this](int row, int column) { Listbox1_CellClick(row, column); });
    connect(Listbox1, &SourcesList::DoubleClick, this, [this] { Listbox1_DoubleClick(); });
    connect(PushButton1, &QPushButton::clicked, this, &winSources::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &winSources::PushButton2_Action);
    connect(PushButton3, &QPushButton::clicked, this, &winSources::PushButton3_Action);
    connect(PushButton4, &QPushButton::clicked, this, &winSources::PushButton4_Action);
    connect(cmdOptions, &QPushButton::clicked, this, &winSources::cmdOptions_Action);
    // Options... acts on the current row, the one the list shows with the focus.
    connect(Listbox1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { cmdOptions->setEnabled(current != nullptr); });
    // Starts disabled; making the first row current below enables it when the list has rows.
    cmdOptions->setEnabled(false);
    // Only changes to the referer column (2) start a re-mark here. ShowOptionsProblem changes
    // cells itself and sets _marking, so those changes are ignored.
    connect(Listbox1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!_marking && column == 2) {
            ShowOptionsProblem(item);
        }
    });
    connect(Listbox1->header(), &QHeaderView::sectionResized, this, [this](int column) {
        // The options column stretches with the list by itself; the others move only when we or
        // the user move them.
        if (!_settingWidths && column < ColumnCount) {
            _userSizedColumns = true;
        }
    });

    Event_Open(sources);
    if (Listbox1->topLevelItemCount() > 0) {
        Listbox1->setCurrentItem(Listbox1->topLevelItem(0));
    }
    SetColumnWidths();
}

void winSources::Event_Open(const QList<Source>& sources)
{
    // SourceRows turns each source into a list of fields.
    for (const QStringList& row : SourceRows(sources)) {
        AddRow(row);
    }
}

// Adds an editable, draggable item. A row with two more cells than ColumnCount keeps those two, in
// order, under LaterFieldsRole; a shorter row keeps an empty list there.
void winSources::AddRow(const QStringList& cells)
{
    auto* item = new QTreeWidgetItem(Listbox1);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    for (int column = 0; column < ColumnCount && column < cells.size(); ++column) {
        item->setText(column, cells.at(column));
    }
    item->setData(0, LaterFieldsRole, QStringList(cells.mid(ColumnCount)));
    ShowOptionsProblem(item);
}

// Rebuilds a row's warnings from its fields. It lists options that cannot be parsed and fields
// that were read with replacement characters. The tooltip and warning icon go on the columns up to
// the options column, and the options cell shows the options formatted (or the raw field when it
// cannot be read). The referer gets its own icon and tooltip. _marking is set for the whole call
// so itemChanged is ignored.
void winSources::ShowOptionsProblem(QTreeWidgetItem* item)
{
    const QStringList later = item->data(0, LaterFieldsRole).toStringList();
    Source row;
    row.SetLaterFields(later);
    _marking = true;
    QStringList problems;
    if (!row.OptionsOk()) {
        problems << QStringLiteral("Options: %1").arg(row.OptionsProblem());
    }
    QStringList cells = later;
    for (int column = 0; column < ColumnCount; ++column) {
        cells << item->text(column);
    }
    if (ReadWithReplacement(cells.join(QLatin1Char('\t')))) {
        problems << QStringLiteral("This line of the sources file is not valid UTF-8: the bytes that could not be "
                                   "read show as \uFFFD, and saving writes them so.");
    }
    const QString tip = problems.join(QLatin1Char('\n'));
    for (int column = 0; column <= SourcesList::OptionsColumn; ++column) {
        item->setToolTip(column, tip);
    }
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    item->setIcon(0, problems.isEmpty() ? QIcon() : warning);
    item->setData(0, Qt::AccessibleDescriptionRole, tip);
    // The options in short, as they are read; a field that cannot be read as it stands.
    item->setText(SourcesList::OptionsColumn,
                  row.OptionsOk() ? FormatSourceOptions(row.Options()) : row.OptionsField());
    const QString referer = RefererWarning(item->text(2));
    item->setIcon(2, referer.isEmpty() ? QIcon() : warning);
    // This replaces the tooltip set on column 2 by the loop above whenever there is a referer
    // warning.
    item->setToolTip(2, referer.isEmpty() ? tip : QStringLiteral("Referer: ") + referer);
    item->setData(2, Qt::AccessibleDescriptionRole, referer);
    _marking = false;
}

// The options field is the first later field. value(0) gives an empty string when the row has no
// later fields, and a missing row also gives empty.
QString winSources::OptionsField(int row) const
{
    const QTreeWidgetItem* item = Listbox1->topLevelItem(row);
    return item ? item->data(0, LaterFieldsRole).toStringList().value(0) : QString();
}

// Commits any open cell editor first, so the name, URL and referer passed to the options dialog
// are the typed ones. open() returns at once; the dialog deletes itself when it closes. On OK the
// new field goes into later[0], which is created when the row had no later fields, and the row is
// re-marked.
void winSources::cmdOptions_Action()
{
    QTreeWidgetItem* item = Listbox1->currentItem();
    if (!item) {
        return;
    }
    Listbox1->FinishEditing();
    auto* dialog = new winSourceOptions(item->text(0), OptionsField(Listbox1->indexOfTopLevelItem(item)), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetPage(item->text(1), item->text(2), proxy);
    connect(dialog, &QDialog::accepted, this, [this, item, dialog] {
        QStringList later = item->data(0, LaterFieldsRole).toStringList();
        if (later.isEmpty()) {
            later.append(QString());
        }
        later[0] = dialog->OptionsField();
        item->setData(0, LaterFieldsRole, later);
        ShowOptionsProblem(item);
    });
    dialog->open();
}

// Gives each row's three visible texts followed by its later fields, the shape SourcesFromRows
// takes.
QList<QStringList> winSources::AllRows() const
{
    QList<QStringList> rows;
    for (int row = 0; row < Listbox1->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = Listbox1->topLevelItem(row);
        rows.append(QStringList{item->text(0), item->text(1), item->text(2)} +
                    item->data(0, LaterFieldsRole).toStringList());
    }
    return rows;
}

// Only the three visible texts of each row.
QList<QStringList> winSources::Rows() const
{
    QList<QStringList> rows;
    for (int row = 0; row < Listbox1->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = Listbox1->topLevelItem(row);
        rows.append({item->text(0), item->text(1), item->text(2)});
    }
    return rows;
}

// Ignores a missing row or a column outside the editable ones. Otherwise it closes any other
// editor, makes the cell current, scrolls to it and opens its editor.
void winSources::EditCell(int row, int column)
{
    QTreeWidgetItem* item = Listbox1->topLevelItem(row);
    if (!item || column < 0 || column >= ColumnCount) {
        return;
    }
    Listbox1->FinishEditing();
    Listbox1->setCurrentItem(item, column);
    Listbox1->scrollToItem(item);
    Listbox1->editItem(item, column);
}

// Example: a 600-pixel viewport gives 120, 240 and 90 pixels, which leaves 150 for the options
// column. _settingWidths keeps these calls from counting as the user's resize. Once the user has
// resized a column, this never runs again.
void winSources::SetColumnWidths()
{
    if (_userSizedColumns) {
        return;
    }
    // The name, the URL and the referer take 20%, 40% and 15% of the list; the options the rest.
    const int width = Listbox1->viewport()->width();
    _settingWidths = true;
    Listbox1->header()->resizeSection(0, width * 20 / 100);
    Listbox1->header()->resizeSection(1, width * 40 / 100);
    Listbox1->header()->resizeSection(2, width * 15 / 100);
    _settingWidths = false;
}

// The viewport's width changes with the dialog, so the proportions are applied again.
void winSources::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SetColumnWidths();
}

// The viewport has its real width only once the dialog is shown.
void winSources::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetColumnWidths();
}

// Fills rows 0, 2, 4 and so on with the stripe color and always returns false, so the cell's own
// painting still follows.
bool winSources::Listbox1_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int /*column*/)
{
    if (row % 2 == 0) {
        g.fillRect(cell, StripeColor());
    }
    return false;
}

// Only Tab moves on, from any editable column but the last, to the column after it. At the last
// column it returns false and Tab keeps its default behavior.
bool winSources::Listbox1_CellKeyDown(int row, int column, const QString& key)
{
    if (key != QStringLiteral("\t") || column < 0 || column >= ColumnCount - 1) {
        return false;
    }
    EditCell(row, column + 1);
    return true;
}

// Remembers the clicked row and column for Listbox1_DoubleClick, then returns false.
bool winSources::Listbox1_CellClick(int row, int column)
{
    ClickedCell[0] = row;
    ClickedCell[1] = column;
    return false;
}

// A double click on the options column of a current row opens the options dialog; anywhere else it
// edits the remembered cell.
void winSources::Listbox1_DoubleClick()
{
    if (ClickedCell[1] == SourcesList::OptionsColumn && Listbox1->currentItem()) {
        cmdOptions_Action();
        return;
    }
    // The remembered cell may be gone (its row deleted): EditCell then does nothing.
    EditCell(ClickedCell[0], ClickedCell[1]);
}

// Commits the open editor first so typed text is included, emits the rows as sources, then closes
// with accept.
void winSources::PushButton1_Action()
{
    Listbox1->FinishEditing();
    Q_EMIT Confirmed(SourcesFromRows(AllRows()));
    accept();
}

void winSources::PushButton2_Action()
{
    // Calls QDialog::reject directly, since calling reject() would come back through the override
    // below and loop.
    QDialog::reject();
}

void winSources::reject()
{
    PushButton2_Action();
}

void winSources::PushButton3_Action()
{
    // Three empty cells give an empty later-fields list; the new last row's name cell opens for
    // editing.
    AddRow({QString(), QString(), QString()});
    EditCell(Listbox1->topLevelItemCount() - 1, 0);
}

void winSources::PushButton4_Action()
{
    // Only the first selected item is deleted; deleting a QTreeWidgetItem also removes it from the
    // tree.
    const QList<QTreeWidgetItem*> selected = Listbox1->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    delete selected.first();
}
