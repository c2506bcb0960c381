/*
 * Sets up a flat, single-selection tree as a four-column table whose rows the user reorders by
 * dragging. Dragging is reimplemented end to end. startDrag packs the current row into a payload
 * naming this process, this list and the row. The drag and drop handlers accept only payloads that
 * DraggedRow traces back to this list, and dropEvent moves the item itself. Cell editing is
 * tracked through edit, so FinishEditing can commit the open editor.
 */
#include "gui/SourcesList.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

QString SourcesList::ColumnName(int column)
{
    static const char* const names[ColumnCount + 1] = {"Name", "URL", "Referer", "Options"};
    // Out-of-range columns give an empty string.
    return column >= 0 && column <= OptionsColumn ? QString::fromLatin1(names[column]) : QString();
}

SourcesList::SourcesList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(ColumnCount + 1);
    setHeaderLabels({ColumnName(0), ColumnName(1), ColumnName(2), ColumnName(OptionsColumn)});
    setTextElideMode(Qt::ElideMiddle);
    header()->setVisible(true);
    header()->setSectionsClickable(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    setSortingEnabled(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
}

QString SourcesList::RowMimeType()
{
    return QStringLiteral("application/x-tessaly-source-row");
}

QStringList SourcesList::mimeTypes() const
{
    return {RowMimeType()};
}

QMimeData* SourcesList::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    if (items.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    // The form is "pid:list address:row". Only the first item's row is carried.
    const QString payload = QStringLiteral("%1:%2:%3")
                                .arg(QCoreApplication::applicationPid())
                                .arg(quintptr(this))
                                .arg(indexOfTopLevelItem(items.first()));
    data->setData(RowMimeType(), payload.toLatin1());
    return data;
}

Qt::DropActions SourcesList::supportedDropActions() const
{
    return Qt::MoveAction;
}

int SourcesList::DraggedRow(const QMimeData* data) const
{
    if (!data) {
        return -1;
    }
    const QList<QByteArray> fields = data->data(RowMimeType()).split(':');
    if (fields.size() != 3) {
        return -1;
    }
    bool pidOk = false;
    bool listOk = false;
    bool rowOk = false;
    // Both the process id and the list's address must parse and match, so a drag from another
    // instance or another list is refused.
    const bool ours = fields.at(0).toLongLong(&pidOk) == QCoreApplication::applicationPid() && pidOk &&
                      fields.at(1).toULongLong(&listOk) == quintptr(this) && listOk;
    const int row = fields.at(2).toInt(&rowOk);
    // A row number outside 0 to count-1 also gives -1.
    return ours && rowOk && row >= 0 && row < topLevelItemCount() ? row : -1;
}

void SourcesList::dragEnterEvent(QDragEnterEvent* event)
{
    // Refused here, so a foreign drag never shows a drop indicator.
    if (DraggedRow(event->mimeData()) < 0) {
        event->ignore();
        return;
    }
    QTreeWidget::dragEnterEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SourcesList::dragMoveEvent(QDragMoveEvent* event)
{
    if (DraggedRow(event->mimeData()) < 0) {
        event->ignore();
        return;
    }
    // The base class draws the drop indicator and scrolls near the edges.
    QTreeWidget::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SourcesList::dropEvent(QDropEvent* event)
{
    // The base dropEvent is never called, so the auto-scroll, drag state and indicator it would
    // clear are cleared here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();

    const int from = DraggedRow(event->mimeData());
    if (from < 0) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The target is the gap before the row under the cursor, or after it when the cursor is in its
    // lower half, or the end on empty space. Taking the dragged row out first shifts later gaps
    // down by one. With rows A to E, dragging B (row 1) onto the lower half of D (row 3) gives 4,
    // then 3, and B lands between D and E.
    int to = topLevelItemCount();
    if (index.isValid()) {
        to = index.row() + (at.y() >= visualRect(index).center().y() ? 1 : 0);
    }
    if (to > from) {
        --to;
    }
    if (to != from) {
        QTreeWidgetItem* item = takeTopLevelItem(from);
        insertTopLevelItem(to, item);
        setCurrentItem(item);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SourcesList::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    // Only a selected current row can be dragged.
    if (!item || !item->isSelected()) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData({item}));
    const QRect row = visualItemRect(item);
    drag->setPixmap(viewport()->grab(row));
    // Keeps the cursor at the same spot on the row image as it had on the row itself.
    drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - row.topLeft());
    // The drop has moved the row by the time this returns; unlike the base class, nothing is
    // removed here whatever the drop reports.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void SourcesList::FinishEditing()
{
    if (QWidget* editor = _editing.isValid() ? indexWidget(_editing) : nullptr) {
        // The typed text is written to the item before the editor closes.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    _editing = QPersistentModelIndex();
}

bool SourcesList::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool started = QTreeWidget::edit(index, trigger, event);
    if (started) {
        // Remembered only when an editor really opened, for FinishEditing.
        _editing = index;
    }
    return started;
}

void SourcesList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    // Emitted after the base class has handled the double-click, wherever in the list it fell.
    Q_EMIT DoubleClick();
}

void SourcesList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // Emitted before the base class changes the selection or the current item.
        Q_EMIT CellClick(index.row(), index.column());
    }
    QTreeWidget::mousePressEvent(event);
}
