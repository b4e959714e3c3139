// SPDX-License-Identifier: MIT
#ifndef SCREENICON_H
#define SCREENICON_H

#include "rvicondrawing.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QVector>

// The tray icon as the screen shows it: where it is, and whether it is the
// normal or the alert icon. Compared against the icons themselves, rendered
// at the size the tray shows them over the tray's own background, so the
// check holds whatever size a host picks.
class ScreenIcon final
{
public:
    enum class Shown { None, Normal, Alert, Neither };

    ScreenIcon(QIcon normal, QIcon alert);

    // The design as the plugin's icon engine draws it for every tray size
    // (16 to 64 pixels; the PNG itself at its own size), as a plain icon the
    // references are rendered from.
    static QIcon drawn(rvicondrawing::Design design);
    // `icon` with each pixel's green replaced by its blue (its straight
    // colour, as an IconPixmap carries it): as a host that reads the wrong
    // byte for green draws it.
    static QIcon greenFromBlue(const QIcon &icon);

    // Which of the two icons the screen shows at `rect` (give or take a few
    // pixels and sizes). `detail` says how close each one is.
    Shown classify(const QImage &screen, const QRect &rect, QString *detail = nullptr) const;
    // Where the normal icon is on the screen (a host draws StatusNotifier
    // icons itself, at a place and size of its choosing): around the patches
    // of its most vivid colour outside `excluded`, the square that looks most
    // like it; null when none does.
    QRect findNormal(const QImage &screen, const QList<QRect> &excluded) const;

    // The box of what changed between two screenshots away from `icon` (a
    // host highlights an icon under the pointer: `margin` pixels around it
    // are left out too), in the one place nearest the icon: a menu's, or
    // null when nothing of a menu's size changed.
    static QRect changedArea(const QImage &before, const QImage &after, const QRect &icon,
                             int margin = 16);
    // The colour that most pixels of the one-pixel ring around `rect` have.
    static QColor ringColour(const QImage &screen, const QRect &rect);
    // Mean difference per colour channel, 0..255.
    static double distance(const QImage &a, const QImage &b);
    // The difference of two colours, summed over the channels.
    static int colourDistance(QRgb a, QRgb b);
    // The colour counted most often.
    static QRgb mostCommon(const QHash<QRgb, int> &counts);
    // The connected patches (diagonals too) of the set pixels of a mask of
    // rows `width` long: each one's box and pixel count.
    struct Patch
    {
        QRect box;
        int count = 0;
    };
    static QList<Patch> patches(QVector<bool> mask, int width);
    // The icon as QIcon::paint draws it in a place of `size` (centred, never
    // enlarged), and its largest image scaled to fill that place.
    static QImage rendered(const QIcon &icon, const QSize &size, const QColor &background);
    static QImage fitted(const QIcon &icon, const QSize &size, const QColor &background);
    // `rect` with a margin, enlarged `zoom` times without smoothing, for a
    // screenshot a reviewer can read.
    static QImage zoomed(const QImage &screen, const QRect &rect, int margin, int zoom);

private:
    QIcon m_normal;
    QIcon m_alert;
    enum class Which { Normal, Alert };
    struct Match
    {
        QRect rect;
        double distance = 255;
    };
    double distanceTo(const QImage &screen, const QRect &rect, Which which) const;
    Match bestAround(const QImage &screen, const QPoint &centre, Which which) const;

    QColor m_key; // the normal icon's most vivid colour
    // Each icon drawn over transparency, by kind, fill and size.
    mutable QHash<quint64, QImage> m_drawn;
};

#endif // SCREENICON_H
