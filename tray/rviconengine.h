// SPDX-License-Identifier: MIT
#ifndef RVICONENGINE_H
#define RVICONENGINE_H

#include "rvicondrawing.h"

#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// An icon that is sharp at whatever size a tray or a menu shows it: asked
// for a size, it draws its design for exactly that many device pixels, and
// at the design's native size it gives the embedded PNG itself. Each size
// and mode is drawn once and kept for the engine's life, so showing the
// icon again (an alert raised once more, a host reading it again) draws
// nothing.
//
// Sizes reach the engine in device pixels: QIcon::pixmap() multiplies by the
// device pixel ratio (Qt 6 always, Qt 5 with AA_UseHighDpiPixmaps) and asks
// QIconEngine's scaled pixmap, which calls pixmap() with that size; Qt's
// StatusNotifierItem export asks for availableSizes() as they are; paint()
// reads the ratio of the painter's device itself.
class rviconengine final : public QIconEngine
{
public:
    // `pngPath`: the resource drawn at the native size, which is shown as it
    // is.
    rviconengine(rvicondrawing::Design design, QString pngPath);
    ~rviconengine() override = default;
    // Copied by clone() only, which QIcon calls when it detaches.
    rviconengine &operator=(const rviconengine &) = delete;
    rviconengine(rviconengine &&) = delete;
    rviconengine &operator=(rviconengine &&) = delete;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
#else
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
#endif

private:
    rviconengine(const rviconengine &other) = default;

    // The Normal mode's pixmap at a size fittedSize() gave.
    QPixmap normalPixmap(const QSize &fitted);
    QList<QSize> offeredSizes() const;

    rvicondrawing m_drawing;
    QString m_pngPath;
    // By size and mode.
    QHash<quint64, QPixmap> m_pixmaps;
};

#endif // RVICONENGINE_H
