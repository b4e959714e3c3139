// SPDX-License-Identifier: MIT
#include "rvicondrawing.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Both designs are laid out on their native grid, in design units.
const QSize normalNativeSize(16, 15);
const QSize alertNativeSize(24, 24);

QImage transparentImage(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// One pass of blurShadow() along `count` lines of `length` pixels of
// `alpha`, `step` apart within a line and `lineStep` apart between lines.
void blurPass(std::vector<int> &alpha, const std::vector<double> &kernel, int count, int length,
              std::size_t step, std::size_t lineStep)
{
    const int radius = int(kernel.size() / 2);
    const std::vector<int> source = alpha;
    for (int line = 0; line < count; ++line) {
        const std::size_t first = std::size_t(line) * lineStep;
        const auto at = [&](int i) { return first + std::size_t(i) * step; };
        bool empty = true;
        for (int i = 0; i < length && empty; ++i)
            empty = source[at(i)] == 0;
        if (empty)
            continue;
        for (int i = 0; i < length; ++i) {
            double total = 0;
            for (int k = std::max(-radius, -i); k <= std::min(radius, length - 1 - i); ++k) {
                const int value = source[at(i + k)];
                const int tap = k + radius;
                if (value != 0)
                    total += value * kernel[std::size_t(tap)];
            }
            alpha[at(i)] = qRound(total);
        }
    }
}

// Separable Gaussian blur of a shadow: premultiplied black of any alpha, so
// only the alpha channel carries anything. In place. Each pass rounds to
// 8 bits, and every sum runs over the kernel in the same order, skipping
// taps outside the image and transparent ones (which add nothing): the result
// is what a four-channel blur of the same kernel gives, at a fraction of its
// cost. The shadow is the only user; Qt's own blur is private API.
void blurShadow(QImage &image, double sigma)
{
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(std::size_t(radius) * 2 + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const int tap = i + radius;
        sum += kernel[std::size_t(tap)] = std::exp(-(i * i) / (2 * sigma * sigma));
    }
    for (double &weight : kernel)
        weight /= sum;

    const int width = image.width();
    const int height = image.height();
    const auto index = [width](int x, int y) {
        return std::size_t(y) * std::size_t(width) + std::size_t(x);
    };
    std::vector<int> alpha(index(0, height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[index(x, y)] = qAlpha(line[x]);
    }
    blurPass(alpha, kernel, height, width, 1, std::size_t(width));
    blurPass(alpha, kernel, width, height, std::size_t(width), 1);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, alpha[index(x, y)]);
    }
}

// How a design's grid maps onto `size`: a scale per axis, one for lengths
// that are not tied to an axis, and the width of the outlines in whole
// pixels (1 at the native size), which keeps them sharp at any scale.
struct Scale
{
    Scale(const QSize &size, const QSize &native)
        : x(double(size.width()) / native.width())
        , y(double(size.height()) / native.height())
        , uniform(std::min(x, y))
        , rim(std::max(1.0, std::floor(uniform + 0.25)))
    {
    }

    double x;
    double y;
    double uniform;
    double rim;
};

// The light-blue speech bubble with a darker rim and a short tail at its
// lower left. Its outer edges sit on whole pixels, the rim's centre half a
// rim inside them.
QImage drawNormal(const QSize &size)
{
    const Scale s(size, normalNativeSize);
    const double half = s.rim / 2;
    const double bodyBottom = std::round(11 * s.y);

    QImage image = transparentImage(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath body;
    const double radius = 5 * s.uniform - half;
    body.addRoundedRect(QRectF(half, half, size.width() - s.rim, bodyBottom - s.rim), radius,
                        radius);
    QPainterPath tail;
    const double tailTop = bodyBottom - 1.5 * s.y;
    tail.addPolygon(QPolygonF(
        { { 3.2 * s.x, tailTop }, { 2.2 * s.x, size.height() - half }, { 8.2 * s.x, tailTop } }));
    tail.closeSubpath();
    const QPainterPath bubble = body.united(tail).simplified();

    QLinearGradient fill(0, half, 0, size.height() - half);
    fill.setColorAt(0, QColor(0xd2, 0xea, 0xff));
    fill.setColorAt(0.75, QColor(0x92, 0xcb, 0xf8));
    fill.setColorAt(1, QColor(0x7c, 0xbc, 0xf0));
    painter.setPen(
        QPen(QColor(0x1f, 0x5f, 0xb0), s.rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(bubble);

    // A soft highlight along the upper edge gives the bubble some depth.
    QPainterPath gloss;
    gloss.addRoundedRect(QRectF(2.5 * s.x, 2 * s.y, 11 * s.x, 3.5 * s.y), 1.75 * s.uniform,
                         1.75 * s.uniform);
    QLinearGradient shine(0, 2 * s.y, 0, 5.5 * s.y);
    shine.setColorAt(0, QColor(255, 255, 255, 200));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawPath(gloss);

    return image;
}

// The closed envelope, off-white with a grey outline and a soft shadow below.
QImage drawAlert(const QSize &size)
{
    const Scale s(size, alertNativeSize);
    const double half = s.rim / 2;
    const double left = std::round(2 * s.x);
    const double top = std::round(4 * s.y);
    const double right = size.width() - left;
    const double bottom = std::round(19 * s.y);
    const QRectF envelope(left + half, top + half, right - left - s.rim, bottom - top - s.rim);

    QImage image = transparentImage(size);
    {
        QPainter shadow(&image);
        shadow.setRenderHint(QPainter::Antialiasing);
        shadow.setPen(Qt::NoPen);
        shadow.setBrush(QColor(0, 0, 0, 100));
        shadow.drawRoundedRect(envelope.adjusted(0.5 * s.x, 2.5 * s.y, -0.5 * s.x, 2 * s.y),
                               1.5 * s.uniform, 1.5 * s.uniform);
    }
    blurShadow(image, 1.1 * s.uniform);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient paper(0, envelope.top(), 0, envelope.bottom());
    paper.setColorAt(0, QColor(0xff, 0xfe, 0xfa));
    paper.setColorAt(1, QColor(0xec, 0xe9, 0xe0));
    const QPen outline(QColor(0x70, 0x70, 0x70), s.rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(paper);
    painter.drawRoundedRect(envelope, s.uniform, s.uniform);

    // The lower folds, faint; the flap covers their upper ends.
    const QPointF flapTip(envelope.center().x(), envelope.top() + 8.5 * s.y);
    painter.setPen(QPen(QColor(0xc6, 0xc2, 0xb8), s.rim, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(envelope.bottomLeft() + QPointF(half, -half),
                     flapTip + QPointF(-2 * s.x, -1.5 * s.y));
    painter.drawLine(envelope.bottomRight() + QPointF(-half, -half),
                     flapTip + QPointF(2 * s.x, -1.5 * s.y));

    // The closed flap: a triangle from the top corners down to the middle.
    QLinearGradient flapFill(0, envelope.top(), 0, flapTip.y());
    flapFill.setColorAt(0, QColor(0xf6, 0xf4, 0xed));
    flapFill.setColorAt(1, QColor(0xe2, 0xde, 0xd3));
    const QPolygonF flap({ envelope.topLeft() + QPointF(half, half), flapTip,
                           envelope.topRight() + QPointF(-half, half) });
    painter.setPen(Qt::NoPen);
    painter.setBrush(flapFill);
    painter.drawPolygon(flap);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(flap);

    return image;
}

} // namespace

rvicondrawing::rvicondrawing(Design design)
    : m_design(design)
{
}

QString rvicondrawing::iconName() const
{
    return QString::fromLatin1(m_design == Design::Normal ? "ravlen-tray" : "ravlen-tray-alert");
}

QSize rvicondrawing::nativeSize() const
{
    return m_design == Design::Normal ? normalNativeSize : alertNativeSize;
}

QSize rvicondrawing::fittedSize(const QSize &box) const
{
    if (box.isEmpty())
        return {};
    const QSize native = nativeSize();
    const double scale =
        std::min(double(box.width()) / native.width(), double(box.height()) / native.height());
    const auto side = [scale](int nativeSide, int boxSide) {
        return std::clamp(int(std::lround(nativeSide * scale)), 1, boxSide);
    };
    return { side(native.width(), box.width()), side(native.height(), box.height()) };
}

QImage rvicondrawing::draw(const QSize &size) const
{
    if (size.isEmpty())
        return {};
    return m_design == Design::Normal ? drawNormal(size) : drawAlert(size);
}
