// SPDX-License-Identifier: MIT
#ifndef RVICONENGINE_H
#define RVICONENGINE_H

#include "rvicondrawing.h"

#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

class QSystemTrayIcon;

// An icon that is sharp at whatever size a tray or a menu shows it: asked
// for a size, it gives its design as drawn for exactly that many device
// pixels. The sizes trays and menus ask for come compiled in (rviconpixels,
// drawn at build time; at the design's native size the pixels of the
// embedded PNG); any other is drawn. Each size and mode is made once and
// kept for the engine's life, so showing the icon again (an alert raised
// once more, a host reading it again) makes nothing.
//
// Sizes reach the engine in device pixels: QIcon::pixmap() multiplies by the
// device pixel ratio (Qt 6 always, Qt 5 with AA_UseHighDpiPixmaps) and asks
// QIconEngine's scaled pixmap, which calls pixmap() with that size; Qt's
// StatusNotifierItem export asks for availableSizes() as they are; paint()
// reads the ratio of the painter's device itself.
//
// By name: where the desktop's icon theme has the design (the build installs
// it into hicolor), the icon carries its name, iconName(), and a menu
// exported over D-Bus sends the name instead of a PNG (Qt's QDBusMenuItem
// and libdbusmenu-qt both prefer QIcon::name()). Qt's StatusNotifierItem
// sends a tray icon's name as IconName but still its pixels as IconPixmap,
// unless the icon is null (iconToQXdgDBusImageVector): a tray icon that goes
// by name alone is built with withholdPixelsWhileShown(), and is null while
// that tray is shown, so the desktop reads the name and no pixels.
class rviconengine final : public QIconEngine
{
public:
    // `themeName`: the design's name in the icon theme, or empty where the
    // theme does not have it.
    explicit rviconengine(rvicondrawing::Design design, QString themeName = QString());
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
    QString iconName() override;
    bool isNull() override;
#else
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
    void virtual_hook(int id, void *data) override;
#endif

    // Null while `tray` is shown. QSystemTrayIcon::setVisible(true) checks
    // that its icon is not null before it marks the tray shown, and Qt's
    // StatusNotifierItem reads the icon's pixels only from then on (when the
    // desktop asks), so showing it warns of nothing and sends only the name.
    void withholdPixelsWhileShown(const QSystemTrayIcon *tray);
    // Offers its sizes as squares, and asked for a square gives one: the
    // design at the size that fits, centred as Qt's StatusNotifierItem export
    // letterboxes every image of IconPixmap (iconToQXdgDBusImageVector). The
    // export then sends the same pixels with nothing to letterbox, which its
    // QPainter did on every read. For the tray icon on that path, which
    // nothing else reads; elsewhere an icon keeps its design's proportions.
    void offerSquares();

private:
    rviconengine(const rviconengine &other) = default;

    // The size a pixmap asked for `box` has.
    QSize shownSize(const QSize &box) const;
    // The Normal mode's pixmap at a size shownSize() gave.
    QPixmap normalPixmap(const QSize &shown);
    // The design alone, at a size fittedSize() gave: compiled in, or drawn.
    QPixmap designPixmap(const QSize &fitted);
    QList<QSize> offeredSizes() const;
    bool nullNow() const;

    rvicondrawing m_drawing;
    QString m_themeName;
    QPointer<const QSystemTrayIcon> m_withheldWhileShown;
    bool m_squares = false;
    // By size and mode.
    QHash<quint64, QPixmap> m_pixmaps;
};

#endif // RVICONENGINE_H
