// Renders an SVG drawing into a PNG of a given size, and optionally its mask: a black and white PNG,
// black where the picture is opaque. Run at build time, so the pictures come from their drawings.
//
//   RenderPicture drawing.svg width height picture.png [mask.png]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: RenderPicture drawing.svg width height picture.png [mask.png]\n");
        return 2;
    }
    QSvgRenderer drawing(args.at(1));
    const int width = args.at(2).toInt();
    const int height = args.at(3).toInt();
    if (!drawing.isValid() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "RenderPicture: cannot render %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter);
    }
    if (!picture.save(args.at(4), "PNG")) {
        std::fprintf(stderr, "RenderPicture: cannot write %s\n", qPrintable(args.at(4)));
        return 1;
    }
    if (args.size() == 6) {
        QImage mask(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar* line = mask.scanLine(y);
            for (int x = 0; x < width; ++x) {
                line[x] = qAlpha(picture.pixel(x, y)) >= 128 ? 0 : 255;
            }
        }
        if (!mask.save(args.at(5), "PNG")) {
            std::fprintf(stderr, "RenderPicture: cannot write %s\n", qPrintable(args.at(5)));
            return 1;
        }
    }
    return 0;
}
