#include "screenicon.h"

#include <QHash>
#include <QPainter>
#include <QVector>

#include <utility>

namespace {

// The side the key colour is looked for at.
const int probeSide = 44;
// How far (per channel) a screen pixel may be from the key colour.
const int keyTolerance = 40;

bool nearColour(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= keyTolerance &&
        qAbs(qGreen(pixel) - colour.green()) <= keyTolerance &&
        qAbs(qBlue(pixel) - colour.blue()) <= keyTolerance;
}

} // namespace

ScreenIcon::ScreenIcon(QIcon normal, QIcon alert)
    : m_normal(std::move(normal))
    , m_alert(std::move(alert))
{
    // The most vivid colour among the icon's opaque pixels, and where it lies.
    const QImage image = fitted(m_normal, QSize(probeSide, probeSide), Qt::transparent)
                             .convertToFormat(QImage::Format_ARGB32);
    int bestScore = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = QColor::fromRgba(image.pixel(x, y));
            const int score = colour.alpha() == 255 ? colour.hsvSaturation() * colour.value() : -1;
            if (score > bestScore) {
                bestScore = score;
                m_key = colour;
            }
        }
    }
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255 && nearColour(image.pixel(x, y), m_key))
                box |= QRect(x, y, 1, 1);
        }
    }
    m_keyBox = QRectF(double(box.x()) / probeSide, double(box.y()) / probeSide,
                      double(box.width()) / probeSide, double(box.height()) / probeSide);
}

ScreenIcon::Shown ScreenIcon::classify(const QImage &screen, const QRect &rect,
                                       QString *detail) const
{
    if (screen.isNull() || rect.isEmpty() || !screen.rect().contains(rect)) {
        if (detail)
            *detail = QStringLiteral("no icon area on the screen");
        return Shown::None;
    }
    const QImage shown = screen.copy(rect);
    const QColor background = ringColour(screen, rect);
    // As Qt paints it (never enlarged) or enlarged to fill the place, as a
    // host may draw a StatusNotifier icon: whichever is closer.
    const auto distanceTo = [&](const QIcon &icon) {
        return qMin(distance(shown, rendered(icon, rect.size(), background)),
                    distance(shown, fitted(icon, rect.size(), background)));
    };
    const double toNormal = distanceTo(m_normal);
    const double toAlert = distanceTo(m_alert);
    if (detail) {
        *detail = QStringLiteral("icon %1x%2: distance %3 to the normal icon, %4 to the alert icon")
                      .arg(rect.width())
                      .arg(rect.height())
                      .arg(toNormal, 0, 'f', 1)
                      .arg(toAlert, 0, 'f', 1);
    }
    // Close to one, and clearly closer to it than to the other. A host scales
    // with its own filter, so "close" leaves room for that.
    const double closeEnough = 25.0;
    if (toNormal < closeEnough && toNormal * 2 < toAlert)
        return Shown::Normal;
    if (toAlert < closeEnough && toAlert * 2 < toNormal)
        return Shown::Alert;
    return Shown::Neither;
}

QRect ScreenIcon::findNormal(const QImage &screen, const QList<QRect> &excluded) const
{
    const int width = screen.width();
    const int height = screen.height();
    QVector<bool> key(width * height, false);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < width; ++x)
            key[y * width + x] = nearColour(line[x], m_key);
    }
    for (const QRect &area : excluded) {
        const QRect clipped = area & screen.rect();
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            for (int x = clipped.left(); x <= clipped.right(); ++x)
                key[y * width + x] = false;
        }
    }
    // The largest 8-connected patch whose box has an icon's size.
    QRect best;
    int bestCount = 0;
    QVector<int> stack;
    for (int start = 0; start < key.size(); ++start) {
        if (!key[start])
            continue;
        QRect box;
        int count = 0;
        key[start] = false;
        stack.append(start);
        while (!stack.isEmpty()) {
            const int at = stack.takeLast();
            const int x = at % width;
            const int y = at / width;
            box |= QRect(x, y, 1, 1);
            ++count;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                        key[ny * width + nx]) {
                        key[ny * width + nx] = false;
                        stack.append(ny * width + nx);
                    }
                }
            }
        }
        if (box.width() >= 4 && box.height() >= 4 && box.width() <= 64 && box.height() <= 64 &&
            count > bestCount) {
            best = box;
            bestCount = count;
        }
    }
    if (best.isNull() || m_keyBox.width() <= 0 || m_keyBox.height() <= 0)
        return {};
    // From the patch back to the whole icon, square, as the tray draws it.
    const double side = qMax(best.width() / m_keyBox.width(), best.height() / m_keyBox.height());
    const int iconSide = qRound(side);
    const int left = qRound(best.x() - m_keyBox.x() * side);
    const int top = qRound(best.y() - m_keyBox.y() * side);
    return QRect(left, top, iconSide, iconSide) & screen.rect();
}

QRect ScreenIcon::changedArea(const QImage &before, const QImage &after, const QRect &icon)
{
    if (before.size() != after.size() || before.isNull())
        return {};
    const QRect nearIcon = icon.adjusted(-16, -16, 16, 16);
    QRect box;
    for (int y = 0; y < after.height(); ++y) {
        const auto *was = reinterpret_cast<const QRgb *>(before.constScanLine(y));
        const auto *now = reinterpret_cast<const QRgb *>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x) {
            const int change = qAbs(qRed(was[x]) - qRed(now[x])) +
                qAbs(qGreen(was[x]) - qGreen(now[x])) + qAbs(qBlue(was[x]) - qBlue(now[x]));
            if (change > 48 && !nearIcon.contains(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box.width() >= 40 && box.height() >= 20 ? box : QRect();
}

QColor ScreenIcon::ringColour(const QImage &screen, const QRect &rect)
{
    QHash<QRgb, int> counts;
    const QRect ring = rect.adjusted(-1, -1, 1, 1) & screen.rect();
    for (int x = ring.left(); x <= ring.right(); ++x) {
        ++counts[screen.pixel(x, ring.top())];
        ++counts[screen.pixel(x, ring.bottom())];
    }
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        ++counts[screen.pixel(ring.left(), y)];
        ++counts[screen.pixel(ring.right(), y)];
    }
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor(best);
}

double ScreenIcon::distance(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return double(sum) / (3.0 * a.width() * a.height());
}

QImage ScreenIcon::rendered(const QIcon &icon, const QSize &size, const QColor &background)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
    return image;
}

QImage ScreenIcon::fitted(const QIcon &icon, const QSize &size, const QColor &background)
{
    QSize largest;
    const QList<QSize> sizes = icon.availableSizes();
    for (const QSize &available : sizes) {
        if (available.width() * available.height() > largest.width() * largest.height())
            largest = available;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    if (largest.isEmpty())
        largest = size;
    const QImage source = icon.pixmap(largest).toImage().scaled(size, Qt::KeepAspectRatio,
                                                                Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawImage((size.width() - source.width()) / 2, (size.height() - source.height()) / 2,
                      source);
    painter.end();
    return image;
}

QImage ScreenIcon::zoomed(const QImage &screen, const QRect &rect, int margin, int zoom)
{
    const QRect area = rect.adjusted(-margin, -margin, margin, margin) & screen.rect();
    const QImage crop = screen.copy(area);
    return crop.scaled(crop.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
