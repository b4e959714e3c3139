// SPDX-License-Identifier: MIT
#ifndef RAVLEN_QTCOMPAT_H
#define RAVLEN_QTCOMPAT_H

// What differs between the Qt 5 and the Qt 6 build, as the tests see it. The
// one place that asks which Qt it is built against.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

namespace qtcompat {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// Qt 6's moc hands out the metadata as a QPluginMetaData, under a new name.
constexpr const char *metadataEntryPoint = "qt_plugin_query_metadata_v2";
#else
constexpr const char *metadataEntryPoint = "qt_plugin_query_metadata";
#endif

// Whether close() on this widget returns true at once, sending no close event
// (so no event filter sees it). Qt 6 destroys a top-level window's native
// window once a close is accepted; until the widget is shown again, close()
// has nothing to close. Qt 5 sends the close event every time.
inline bool closeSendsNoEvent(const QWidget *widget)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QWindow *window = widget->windowHandle();
    return widget->isWindow() && window && !window->handle();
#else
    Q_UNUSED(widget)
    return false;
#endif
}

// What an application on a high-DPI screen sets so that Qt 5 asks icons for
// pixmaps at the screen's ratio; Qt 6 always does.
inline void useHighDpiPixmaps()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

// The device pixel ratio at which QIcon::pixmap(size) draws when no window is
// given, as Qt's D-Bus menu export asks for its entries' icons.
inline qreal applicationIconRatio()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    if (!QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps))
        return 1;
#endif
    return qApp->devicePixelRatio();
}

// The icon's pixmap for a widget in `window`, as styles ask for one (a menu
// entry's icon): at the window's device pixel ratio. Qt 5 applies the ratio
// only when the application sets Qt::AA_UseHighDpiPixmaps; Qt 6 always, and
// takes the ratio itself instead of the window.
inline QPixmap windowPixmap(const QIcon &icon, QWindow *window, const QSize &size)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return icon.pixmap(size, window->devicePixelRatio());
#else
    return icon.pixmap(window, size);
#endif
}

} // namespace qtcompat

#endif // RAVLEN_QTCOMPAT_H
