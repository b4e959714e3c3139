// SPDX-License-Identifier: MIT
#ifndef RVICONPIXELS_H
#define RVICONPIXELS_H

#include "rvicondrawing.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstdint>

// The designs' pixels at the sizes trays and menus ask for, compiled into the
// library: tools/drawicons.cpp draws them with rvicondrawing at build time
// (ravlen_drawicons --pixels) and writes them as arrays of ARGB32 pixels.
// Copying one costs a fraction of drawing it (QPainter's stroking, the path
// union, the shadow's blur) and of decoding a PNG.
//
// Not premultiplied, unlike what the drawing gives (the same pixels: Qt's
// conversion back gives the drawing's to the bit): the two readers Qt sends
// the pixels to want them so, its StatusNotifierItem export (IconPixmap) and
// its PNG writer (a D-Bus menu entry's icon), and would otherwise convert them
// on every read.
//
// The arrays are the library's read-only data: image() hands out a copy in
// memory of its own, so nothing that Qt keeps (a pixmap in a cache, an icon
// the host holds) points into the library after it is unloaded.
class rviconpixels final
{
public:
    // The square slots trays give an icon, in device pixels: 16, 22 and 24 at
    // a scale of 1 (GNOME Shell, Xfce and waybar 16, Plasma 22, LXQt 24), 32
    // and 48 at 2 or on large panels. Qt's menus ask for 16 (its D-Bus menu
    // export, and the style's small icons at a scale of 1) or that times the
    // screen's scale. Each design is compiled in at the size that fits each
    // of these squares, and at its native size.
    static constexpr std::array<int, 5> offeredSides { 16, 22, 24, 32, 48 };

    // The design's sizes that are compiled in.
    static QList<QSize> sizes(rvicondrawing::Design design);
    // The design as rvicondrawing::draw() draws it for `size`, as
    // QImage::Format_ARGB32, in memory of its own; null where that size is not
    // compiled in.
    static QImage image(rvicondrawing::Design design, const QSize &size);

    // One compiled-in image, as the generated source lists them.
    struct Stored
    {
        rvicondrawing::Design design;
        int width;
        int height;
        const std::uint32_t *pixels;
    };

private:
    // In the source tools/drawicons.cpp writes at build time.
    static const Stored *const stored;
    static const std::size_t storedCount;
};

#endif // RVICONPIXELS_H
