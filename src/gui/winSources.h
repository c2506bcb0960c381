#pragma once

#include "core/download/Source.h"
#include "core/settings/ProxySettings.h"

#include <QDialog>

class Anchors;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
class SourcesList;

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

    // The list's shown cells, row by row.
    QList<QStringList> Rows() const;
    // The options field a row keeps (the source's fourth field).
    QString OptionsField(int row) const;
    // Opens cell (row, column) for editing; a cell that does not exist is left alone.
    void EditCell(int row, int column);

    // Paints the stripe behind even rows; answers whether the cell's own painting is replaced.
    bool Listbox1_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);
    // TAB while a name or URL is edited moves on to the next cell; answers whether the key was
    // handled.
    bool Listbox1_CellKeyDown(int row, int column, const QString& key);

    int ClickedCell[2] = {0, 0};
    // The web proxy the Options dialog's Test goes through, as a run would.
    ProxySettings proxy;

    QLabel* StaticText1 = nullptr;
    SourcesList* Listbox1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    // Opens the current row's options.
    QPushButton* cmdOptions = nullptr;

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
    void cmdOptions_Action();
    // Each row's cells with the fields after the third, which the list keeps unseen.
    QList<QStringList> AllRows() const;
    // Shows the row's options in short, marks a row whose options cannot all be read or whose
    // referer is no web address, and says why in its tool tips.
    void ShowOptionsProblem(QTreeWidgetItem* item);
    static constexpr int LaterFieldsRole = Qt::UserRole + 1;
    void AddRow(const QStringList& cells);
    void SetColumnWidths();

    Anchors* _anchors = nullptr;
    bool _settingWidths = false;
    // Once the user has sized a column, the window leaves the widths alone.
    bool _userSizedColumns = false;
    // ShowOptionsProblem is changing a row, which is no edit of the user's.
    bool _marking = false;
};
