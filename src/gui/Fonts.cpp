/*
 * Hands controls the application font, or a copy shrunk by two points (not below 6) or by two
 * pixels (not below 8).
 */
#include "gui/Fonts.h"

#include <QApplication>

namespace Fonts {

QFont System()
{
    return QApplication::font();
}

QFont SmallSystem()
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(qMax(6.0, font.pointSizeF() - 2.0));
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(qMax(8, font.pixelSize() - 2));
    }
    return font;
}

} // namespace Fonts
