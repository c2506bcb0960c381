/*
 * Keeps each added control's laid-out rectangle and edges. On every resize of the container, it
 * recomputes them all from how far the container has grown past its laid-out size, then turns each
 * one back into its parent's coordinates.
 */
#include "gui/Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget* container, QSize laidOutSize)
    : QObject(container), _container(container), _laidOutSize(laidOutSize)
{
    container->installEventFilter(this);
}

void Anchors::Add(QWidget* control, const QRect& windowRect, int edges)
{
    _entries.append({control, windowRect, edges});
    Relayout();
}

QRect Anchors::WindowRect(const QWidget* control) const
{
    const QWidget* parent = control->parentWidget();
    const QPoint origin = parent == _container ? QPoint(0, 0) : parent->mapTo(_container, QPoint(0, 0));
    return control->geometry().translated(origin);
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _container && event->type() == QEvent::Resize) {
        Relayout();
    }
    return QObject::eventFilter(watched, event);
}

void Anchors::Relayout()
{
    const int dw = _container->width() - _laidOutSize.width();
    const int dh = _container->height() - _laidOutSize.height();
    // Entries run in the order they were added, so a parent is already placed when its children
    // read its position.
    for (const Entry& entry : std::as_const(_entries)) {
        QRect r = entry.laidOut;
        // A container laid out at 400 wide and now 500 gives dw = 100. A control at x 10, 80 wide,
        // becomes 180 wide when anchored left and right; anchored right alone, it moves to x 110.
        if ((entry.edges & Left) && (entry.edges & Right)) {
            r.setWidth(r.width() + dw);
        } else if (entry.edges & Right) {
            r.translate(dw, 0);
        }
        if ((entry.edges & Top) && (entry.edges & Bottom)) {
            r.setHeight(r.height() + dh);
        } else if (entry.edges & Bottom) {
            r.translate(0, dh);
        }
        QWidget* parent = entry.control->parentWidget();
        const QPoint origin = parent == _container ? QPoint(0, 0) : parent->mapTo(_container, QPoint(0, 0));
        entry.control->setGeometry(r.translated(-origin));
    }
}
