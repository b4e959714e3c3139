// SPDX-License-Identifier: MIT
// Draws the plugin's two icons from the one drawing, tray/rvicondrawing.cpp,
// which the tray also uses to draw them at the sizes a tray shows:
//
//     ravlen_drawicons [output-folder]
//         plugin/icons/icon1.png (normal) and icon2.png (alert), at their
//         native sizes; the default folder is the source tree's plugin/icons.
//         Redraw them with: cmake --build build --target ravlen_redraw_icons
//     ravlen_drawicons --theme <folder>
//         both designs in the hicolor icon theme under <folder>/hicolor, by
//         their names (ravlen-tray, ravlen-tray-alert), at the sizes
//         desktops look up; the build writes them so and installs them.
//
// 8-bit RGBA PNGs; no display needed.

#include "rvicondrawing.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// A theme folder: its side in logical pixels and its scale.
struct ThemeSize
{
    int side;
    int scale;
};

// Panels and menus ask for 16 to 24, large panels and docks for 32 to 64, at
// a scale of 1 or 2 (hicolor's @2 folders); 128 and 256 for launchers and
// settings pages that show any application's icons. The design's outlines
// keep to whole pixels at each of these, so no theme size is a scaled copy.
// No scalable (SVG) version: the drawing rounds its strokes to the pixel grid
// of each size, which a vector image cannot carry, and the alert's shadow is
// a blur.
const std::array<ThemeSize, 13> themeSizes { {
    { 16, 1 },
    { 22, 1 },
    { 24, 1 },
    { 32, 1 },
    { 48, 1 },
    { 64, 1 },
    { 128, 1 },
    { 256, 1 },
    { 16, 2 },
    { 22, 2 },
    { 24, 2 },
    { 32, 2 },
    { 48, 2 },
} };

bool savePng(const QImage &image, const QString &path)
{
    // Unpremultiplied ARGB32 is what the PNG writer stores as 8-bit RGBA.
    QImageWriter writer(path, "png");
    writer.setQuality(0); // smallest file: zlib level 9
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
        std::fprintf(stderr, "ravlen_drawicons: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool makeFolder(const QString &folder)
{
    if (QDir().mkpath(folder))
        return true;
    std::fprintf(stderr, "ravlen_drawicons: cannot create %s\n", qPrintable(folder));
    return false;
}

// The design drawn for a square of `side` device pixels and centred in it, as
// an icon theme holds it (the bubble is a little wider than high).
QImage squareIcon(const rvicondrawing &drawing, int side)
{
    const QImage drawn = drawing.draw(drawing.fittedSize(QSize(side, side)));
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - drawn.width()) / 2, (side - drawn.height()) / 2, drawn);
    return square;
}

bool writeTheme(const QString &folder)
{
    for (const ThemeSize &size : themeSizes) {
        QString name = QString::fromLatin1("%1x%1").arg(size.side);
        if (size.scale != 1)
            name += QString::fromLatin1("@%1").arg(size.scale);
        const QString dir = QString::fromLatin1("%1/hicolor/%2/status").arg(folder, name);
        if (!makeFolder(dir))
            return false;
        for (const auto design : { rvicondrawing::Design::Normal, rvicondrawing::Design::Alert }) {
            const rvicondrawing drawing(design);
            const QString file = QString::fromLatin1("%1/%2.png").arg(dir, drawing.iconName());
            if (!savePng(squareIcon(drawing, size.side * size.scale), file))
                return false;
        }
    }
    return true;
}

bool writePluginIcons(const QString &folder)
{
    if (!makeFolder(folder))
        return false;
    const QDir dir(folder);
    const auto drawNative = [](rvicondrawing::Design design) {
        const rvicondrawing drawing(design);
        return drawing.draw(drawing.nativeSize());
    };
    return savePng(drawNative(rvicondrawing::Design::Normal),
                   dir.filePath(QStringLiteral("icon1.png"))) &&
        savePng(drawNative(rvicondrawing::Design::Alert),
                dir.filePath(QStringLiteral("icon2.png")));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--theme") == 0)
        return writeTheme(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [output-folder] | --theme <folder>\n", argv[0]);
        return 2;
    }
    return writePluginIcons(argc == 2 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(RAVLEN_ICONS_DIR))
        ? 0
        : 1;
}
