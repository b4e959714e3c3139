// SPDX-License-Identifier: MIT
#ifndef RVICONDRAWING_H
#define RVICONDRAWING_H

#include <QImage>
#include <QSize>
#include <QString>

// One of the plugin's two icon designs, drawn with QPainter at any size: the
// light-blue speech bubble (normal) and the closed envelope (alert). At its
// native size a design is drawn exactly as plugin/icons/icon1.png (16 x 15)
// and icon2.png (24 x 24), which tools/drawicons.cpp writes from it; at
// other sizes the strokes keep to whole pixels, so the rim stays sharp.
//
// At the sizes a desktop's icon theme holds, tools/drawicons.cpp writes
// both designs into the hicolor theme too, under iconName(); at the sizes
// trays and menus ask for, into the pixels compiled into the plugin
// (rviconpixels.h).
//
// Needs QtGui only (the icon tool links it without widgets). Sizes are in
// device pixels.
class rvicondrawing final
{
public:
    enum class Design { Normal, Alert };

    explicit rvicondrawing(Design design);

    Design design() const { return m_design; }
    // The design's name in the icon theme (the hicolor theme the icon tool
    // writes and the build installs): ravlen-tray, ravlen-tray-alert.
    QString iconName() const;
    QSize nativeSize() const;
    // The largest size of the design's proportions that fits in `box`
    // (empty when `box` is).
    QSize fittedSize(const QSize &box) const;
    // The design drawn to fill `size`, premultiplied ARGB32; `size` should
    // be one that fittedSize() gives.
    QImage draw(const QSize &size) const;

private:
    Design m_design;
};

#endif // RVICONDRAWING_H
