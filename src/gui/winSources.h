#pragma once

#include "core/download/Source.h"

#include <QDialog>
#include <QTreeWidget>

class Anchors;
class QLabel;
class QPushButton;

// The list of the Sources window: three columns (name, URL template, referer), rows moved by
// dragging them within the list, cells edited in place.
class SourcesList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit SourcesList(QWidget* parent);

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

// The Sources window: lets the user add, edit, delete and reorder a list of sources. OK gives the
// edited list back (Confirmed) and closes; Cancel closes and gives nothing back.
class winSources : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LayoutWidth = 638;
    static constexpr int LayoutHeight = 223;
    // The stripe of even rows.
    static QColor StripeColor() { return QColor(0xED, 0xF3, 0xFE); }

    winSources(const QList<Source>& sources, QWidget* parent);

    // The list's cells, row by row.
    QList<QStringList> Rows() const;
    // Opens cell (row, column) for editing; a cell that does not exist is left alone.
    void EditCell(int row, int column);

    // Paints the stripe behind even rows; answers whether the cell's own painting is replaced.
    bool Listbox1_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);
    // TAB while a name or URL is edited moves on to the next cell; answers whether the key was
    // handled.
    bool Listbox1_CellKeyDown(int row, int column, const QString& key);

    int ClickedCell[2] = {0, 0};

    QLabel* StaticText1 = nullptr;
    SourcesList* Listbox1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;

Q_SIGNALS:
    // OK was pressed: the list as edited.
    void Confirmed(const QList<Source>& sources);

public Q_SLOTS:
    // Escape, like the Cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Event_Open(const QList<Source>& sources);
    bool Listbox1_CellClick(int row, int column);
    void Listbox1_DoubleClick();
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void PushButton4_Action();
    void AddRow(const QStringList& cells);
    void SetColumnWidths();

    Anchors* _anchors = nullptr;
    bool _settingWidths = false;
    // Once the user has sized a column, the window leaves the widths alone.
    bool _userSizedColumns = false;
};
