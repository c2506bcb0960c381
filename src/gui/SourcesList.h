#pragma once

#include <QTreeWidget>

// The list of the Sources window: three columns of fields (name, URL template, referer), edited in
// place, and a fourth that shows the options in short; rows are moved by dragging them within the
// list. Long texts are cut in the middle, so that a URL's date placeholders at its end stay seen.
class SourcesList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit SourcesList(QWidget* parent);

    // Name, URL template, referer: the fields edited in place.
    static constexpr int ColumnCount = 3;
    // The options, shown only (Options... edits them).
    static constexpr int OptionsColumn = 3;
    static QString ColumnName(int column);

    // The drag payload's type. A payload names the list it came from and the row, so only a row
    // dragged out of this very list is ever moved by a drop.
    static QString RowMimeType();

    // Ends the editing of a cell, keeping what was typed.
    void FinishEditing();

Q_SIGNALS:
    // A mouse press on a cell.
    void CellClick(int row, int column);
    // A double-click anywhere in the list.
    void DoubleClick();

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    using QTreeWidget::edit;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    // The row a drag payload carries when it came from this list, else -1.
    int DraggedRow(const QMimeData* data) const;

    QPersistentModelIndex _editing;
};
