// SPDX-License-Identifier: MIT
// Draws the plugin's two icons, plugin/icons/icon1.png (normal) and
// plugin/icons/icon2.png (alert), as 8-bit RGBA PNGs. Redraw them with
//
//     cmake --build build --target ravlen_redraw_icons
//
// or run the built tool by hand: ravlen_drawicons [output-folder]
// (the default folder is the source tree's plugin/icons). No display needed.
// The designs themselves are tray/rvicondrawing.cpp, which the tray also
// uses to draw them at the sizes a tray shows.

#include "rvicondrawing.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [output-folder]\n", argv[0]);
        return 2;
    }
    const QString folder =
        argc == 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(RAVLEN_ICONS_DIR);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "ravlen_drawicons: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const QDir dir(folder);
    const auto drawNative = [](rvicondrawing::Design design) {
        const rvicondrawing drawing(design);
        return drawing.draw(drawing.nativeSize());
    };
    const bool saved = savePng(drawNative(rvicondrawing::Design::Normal),
                               dir.filePath(QStringLiteral("icon1.png"))) &&
        savePng(drawNative(rvicondrawing::Design::Alert),
                dir.filePath(QStringLiteral("icon2.png")));
    return saved ? 0 : 1;
}
