/*
 * Paints calendar days: each cell in its state's colour, a highlight-coloured frame on days the
 * model marks selected, and a dotted frame on the focused day. SelectionSwatch draws the same
 * frame as a legend sample.
 */
#include "gui/CalendarCells.h"

#include <QPainter>

using DayStates::State;

namespace {

constexpr int kMarkWidth = 3;

} // namespace

QColor StateColor(State state)
{
    switch (state) {
    case State::Fetched:
        return QColor(0xa6, 0xdb, 0xa0);
    case State::InFolder:
        return QColor(0xa6, 0xc8, 0xee);
    case State::Failed:
        return QColor(0xf4, 0xa0, 0x9c);
    case State::Removed:
        return QColor(0xfd, 0xd4, 0x9e);
    case State::NotPublished:
        return QColor(0xd4, 0xd4, 0xd4);
    case State::NeverTried:
        return QColor(0xff, 0xff, 0xff);
    }
    // Reached only for a value outside the enum.
    return QColor(Qt::white);
}

void DrawSelectionMark(QPainter* painter, const QRect& cell, const QPalette& palette)
{
    painter->save();
    QPen pen(palette.color(QPalette::Highlight), kMarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The 3-pixel pen is centred on the path, so an inset of 2.5 puts the stroke from 1 to 4
    // pixels inside the cell, one pixel clear of its edge.
    painter->drawRect(QRectF(cell).adjusted(kMarkWidth / 2.0 + 1, kMarkWidth / 2.0 + 1, -kMarkWidth / 2.0 - 1,
                                            -kMarkWidth / 2.0 - 1));
    painter->restore();
}

void DayDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style would tint the day with the focus: it gets a dotted frame instead, inside the
    // selection mark, so that every day shows its state's colour as the legend does.
    QStyleOptionViewItem plain = option;
    plain.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected | QStyle::State_MouseOver);
    QStyledItemDelegate::paint(painter, plain, index);
    // Selection comes from the model's kSelectedRole, not from the view's state stripped above.
    if (index.data(kSelectedRole).toBool()) {
        DrawSelectionMark(painter, option.rect, option.palette);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // 6 pixels in, 2 clear of the mark. The right and bottom take 7 because a 1-pixel outline
        // of a QRect reaches one pixel past its width.
        painter->drawRect(option.rect.adjusted(kMarkWidth + 3, kMarkWidth + 3, -kMarkWidth - 4, -kMarkWidth - 4));
        painter->restore();
    }
}

SelectionSwatch::SelectionSwatch(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void SelectionSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Grown by 1 on each side, so the mark's stroke runs from the swatch's edge to 3 pixels inside
    // it.
    DrawSelectionMark(&painter, rect().adjusted(-1, -1, 1, 1), palette());
}
