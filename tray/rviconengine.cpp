// SPDX-License-Identifier: MIT
#include "rviconengine.h"

#include "rviconpixels.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSystemTrayIcon>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// A fraction of a device pixel that floating point may lose in a product.
const double pixelSlack = 0.01;

quint64 pixmapKey(const QSize &size, QIcon::Mode mode)
{
    return (quint64(size.width()) << 32) | (quint64(size.height()) << 2) | quint64(mode);
}

// `image` in a transparent `box`, centred where Qt's StatusNotifierItem
// export letterboxes an image into its square (the odd pixel after it): the
// same pixels, copied rather than painted.
QImage letterboxed(const QImage &image, const QSize &box)
{
    QImage boxed(box, image.format());
    boxed.fill(0);
    const auto pixelBytes = std::size_t(image.depth() / 8);
    const auto left = std::size_t(box.width() - image.width()) / 2;
    const int top = (box.height() - image.height()) / 2;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(boxed.scanLine(top + y) + left * pixelBytes, image.constScanLine(y),
                    std::size_t(image.width()) * pixelBytes);
    return boxed;
}

} // namespace

rviconengine::rviconengine(rvicondrawing::Design design, QString themeName)
    : m_drawing(design)
    , m_themeName(std::move(themeName))
{
}

void rviconengine::withholdPixelsWhileShown(const QSystemTrayIcon *tray)
{
    m_withheldWhileShown = tray;
}

void rviconengine::offerSquares()
{
    m_squares = true;
}

QSize rviconengine::shownSize(const QSize &box) const
{
    const QSize fitted = m_drawing.fittedSize(box);
    return m_squares && !fitted.isEmpty() && box.width() == box.height() ? box : fitted;
}

bool rviconengine::nullNow() const
{
    return m_withheldWhileShown && m_withheldWhileShown->isVisible();
}

void rviconengine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // The tray's own window on the XEmbed path paints the icon this way, in
    // logical pixels on a device of the screen's ratio.
    const QPaintDevice *device = painter->device();
    const qreal ratio = device ? device->devicePixelRatioF() : qApp->devicePixelRatio();
    // Whole device pixels only: at a fractional ratio the last, partly
    // covered pixel is left out rather than stretched into.
    const QSize box(int(std::floor(rect.width() * ratio + pixelSlack)),
                    int(std::floor(rect.height() * ratio + pixelSlack)));
    const QPixmap drawn = pixmap(box, mode, state);
    if (drawn.isNull())
        return;
    // Centred, at its own size and on whole device pixels: even a fraction of
    // a pixel of scaling would blur it.
    const QPointF origin(
        std::floor(rect.x() * ratio + (box.width() - drawn.width()) / 2.0 + pixelSlack),
        std::floor(rect.y() * ratio + (box.height() - drawn.height()) / 2.0 + pixelSlack));
    painter->drawPixmap(QRectF(origin / ratio, QSizeF(drawn.size()) / ratio), drawn,
                        QRectF(drawn.rect()));
}

QSize rviconengine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(mode)
    Q_UNUSED(state)
    return shownSize(size);
}

QPixmap rviconengine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(state)
    const QSize shown = shownSize(size);
    if (shown.isEmpty())
        return {};
    if (mode == QIcon::Normal)
        return normalPixmap(shown);
    const quint64 key = pixmapKey(shown, mode);
    const auto kept = m_pixmaps.constFind(key);
    if (kept != m_pixmaps.constEnd())
        return *kept;

    QPixmap made = normalPixmap(shown);
    // The look the style gives the other modes of any pixmap icon (a disabled
    // one greyed), as Qt's own pixmap engine asks for it.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        made = QApplication::style()->generatedIconPixmap(mode, made, &option);
    }
    m_pixmaps.insert(key, made);
    return made;
}

QPixmap rviconengine::normalPixmap(const QSize &shown)
{
    const QSize fitted = m_drawing.fittedSize(shown);
    if (fitted == shown)
        return designPixmap(fitted);
    const quint64 key = pixmapKey(shown, QIcon::Normal);
    const auto kept = m_pixmaps.constFind(key);
    if (kept != m_pixmaps.constEnd())
        return *kept;

    const QPixmap made = QPixmap::fromImage(letterboxed(designPixmap(fitted).toImage(), shown),
                                            Qt::NoFormatConversion);
    m_pixmaps.insert(key, made);
    return made;
}

QPixmap rviconengine::designPixmap(const QSize &fitted)
{
    const quint64 key = pixmapKey(fitted, QIcon::Normal);
    const auto kept = m_pixmaps.constFind(key);
    if (kept != m_pixmaps.constEnd())
        return *kept;

    QImage image = rviconpixels::image(m_drawing.design(), fitted);
    if (image.isNull())
        image = m_drawing.draw(fitted);
    // In the image's own format: a compiled-in one stays the unpremultiplied
    // ARGB32 that Qt's D-Bus exports read.
    const QPixmap made = QPixmap::fromImage(std::move(image), Qt::NoFormatConversion);
    m_pixmaps.insert(key, made);
    return made;
}

QIconEngine *rviconengine::clone() const
{
    return new rviconengine(*this);
}

// The same sizes for every mode and state.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
QList<QSize> rviconengine::availableSizes(QIcon::Mode mode, QIcon::State state)
#else
QList<QSize> rviconengine::availableSizes(QIcon::Mode mode, QIcon::State state) const
#endif
{
    Q_UNUSED(mode)
    Q_UNUSED(state)
    return offeredSizes();
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
QString rviconengine::iconName()
{
    return m_themeName;
}

bool rviconengine::isNull()
{
    return nullNow();
}
#else
// Qt 5 asks for the name and for nullness through this hook.
void rviconengine::virtual_hook(int id, void *data)
{
    switch (id) {
    case QIconEngine::IconNameHook:
        *static_cast<QString *>(data) = m_themeName;
        break;
    case QIconEngine::IsNullHook:
        *static_cast<bool *>(data) = nullNow();
        break;
    default:
        QIconEngine::virtual_hook(id, data);
    }
}
#endif

// Qt's StatusNotifierItem export, where the icon goes by pixels, sends it at
// each of these sizes (each a square, some 18 KB in all) and the host picks
// the one that fits its slot, shrinking the next larger for others; anyone
// else asks the size it shows.
QList<QSize> rviconengine::offeredSizes() const
{
    QList<QSize> sizes;
    for (const int side : rviconpixels::offeredSides)
        sizes.append(shownSize(QSize(side, side)));
    return sizes;
}
