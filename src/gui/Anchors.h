#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps controls at fixed distances from the window edges they are anchored to, the way a
// laid-out window stretches: anchored left and right widens, top and bottom grows taller,
// right alone moves with the right edge, no anchors keeps the place.
class Anchors : public QObject
{
    Q_OBJECT
public:
    enum Edge
    {
        None = 0,
        Left = 1,
        Top = 2,
        Right = 4,
        Bottom = 8
    };

    // `container` is the area whose coordinates the rectangles are given in.
    Anchors(QWidget* container, QSize laidOutSize);

    // Places `control` at `windowRect` (container coordinates, whatever its parent) and keeps it
    // anchored. Parents must be added before their children.
    void Add(QWidget* control, const QRect& windowRect, int edges);

    // The control's rectangle in container coordinates.
    QRect WindowRect(const QWidget* control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Relayout();

    struct Entry
    {
        QWidget* control;
        QRect laidOut;
        int edges;
    };
    QWidget* _container;
    QSize _laidOutSize;
    QList<Entry> _entries;
};
