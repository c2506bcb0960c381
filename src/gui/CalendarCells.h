#pragma once

#include "core/history/DayStates.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QWidget>

// How the calendar draws its days: each state's colour, and the mark of a selected day.

// The role that says a cell's day is in the selected span.
constexpr int kSelectedRole = Qt::UserRole + 2;

// Light enough for black day numbers on every one; the legend says each in words as well.
QColor StateColor(DayStates::State state);

// The mark of a selected day: a frame in the highlight colour inside the cell, so that the day's
// own colour stays as the legend shows it.
void DrawSelectionMark(QPainter* painter, const QRect& cell, const QPalette& palette);

// Draws a day in its state's colour whatever the style does with focus and selection: the focused
// day gets a dotted frame, inside the selection mark.
class DayDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The legend's sample of the selection mark, drawn as the grid draws it.
class SelectionSwatch : public QWidget
{
public:
    explicit SelectionSwatch(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};
