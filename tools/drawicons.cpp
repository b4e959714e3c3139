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
//     ravlen_drawicons --pixels <file.cpp>
//         both designs' pixels at the sizes the plugin compiles in
//         (rviconpixels.h), as C++ arrays; the build writes them so and
//         compiles them into the plugin.
//
// 8-bit RGBA PNGs; no display needed.

#include "rvicondrawing.h"
#include "rviconpixels.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QSaveFile>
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

// The sizes rviconpixels compiles in: each design fitted to each offered
// square, and its native size, each once.
QList<QSize> compiledSizes(const rvicondrawing &drawing)
{
    QList<QSize> sizes;
    for (const int side : rviconpixels::offeredSides)
        sizes.append(drawing.fittedSize(QSize(side, side)));
    sizes.append(drawing.nativeSize());
    QList<QSize> once;
    for (const QSize &size : sizes) {
        if (!once.contains(size))
            once.append(size);
    }
    return once;
}

bool writePixels(const QString &path)
{
    QByteArray arrays;
    QByteArray table;
    for (const auto design : { rvicondrawing::Design::Normal, rvicondrawing::Design::Alert }) {
        const rvicondrawing drawing(design);
        const char *designName = design == rvicondrawing::Design::Normal ? "Normal" : "Alert";
        for (const QSize &size : compiledSizes(drawing)) {
            const QImage image = drawing.draw(size).convertToFormat(QImage::Format_ARGB32);
            const QByteArray name = QByteArray(designName).toLower() +
                QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            arrays += "const std::uint32_t " + name + "[] = {";
            for (int y = 0; y < image.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    arrays += (x % 6 == 0 ? "\n    " : " ");
                    arrays += "0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + ',';
                }
            }
            arrays += "\n};\n\n";
            table += "    { rvicondrawing::Design::" + QByteArray(designName) + ", " +
                QByteArray::number(size.width()) + ", " + QByteArray::number(size.height()) + ", " +
                name + " },\n";
        }
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("// Written by ravlen_drawicons --pixels (tools/drawicons.cpp) from\n"
                   "// tray/rvicondrawing.cpp at build time: ARGB32, not premultiplied.\n"
                   "#include \"rviconpixels.h\"\n\n#include <iterator>\n\nnamespace {\n\n" +
                   arrays + "const rviconpixels::Stored images[] = {\n" + table +
                   "};\n\n} // namespace\n\n"
                   "const rviconpixels::Stored *const rviconpixels::stored = images;\n"
                   "const std::size_t rviconpixels::storedCount = std::size(images);\n");
    }
    if (!file.commit()) {
        std::fprintf(stderr, "ravlen_drawicons: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--theme") == 0)
        return writeTheme(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--pixels") == 0)
        return writePixels(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [output-folder] | --theme <folder> | --pixels <file.cpp>\n",
                     argv[0]);
        return 2;
    }
    return writePluginIcons(argc == 2 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(RAVLEN_ICONS_DIR))
        ? 0
        : 1;
}
