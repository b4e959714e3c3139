// SPDX-License-Identifier: MIT
#include "screenicon.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

// The side the key colour is looked for at.
const int probeSide = 44;
// How far (per channel) a screen pixel may be from the key colour.
const int keyTolerance = 40;
// The largest icon a tray shows, and how far apart the pieces of one icon's
// outline in the key colour may lie.
const int maxIconSide = 64;
const int pieceGap = 5;
// The cells changes are gathered in: changes this close belong together.
const int changeCell = 8;
// Mean distance per channel below which a place shows an icon: a host scales
// with a filter of its own.
const double closeEnough = 25.0;

// Each channel is held to the tolerance by itself, so one channel 41 off rejects the pixel even
// where the other two match exactly. Alpha plays no part.
bool nearColour(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= keyTolerance &&
        qAbs(qGreen(pixel) - colour.green()) <= keyTolerance &&
        qAbs(qBlue(pixel) - colour.blue()) <= keyTolerance;
}

} // namespace

// Scores each pixel of the normal icon by saturation times value, so greys score 0 and a bright
// pure colour highest. findNormal searches the screen for the resulting m_key, which therefore has
// to be a colour the icon really shows in quantity or at its outline.
ScreenIcon::ScreenIcon(QIcon normal, QIcon alert)
    : m_normal(std::move(normal))
    , m_alert(std::move(alert))
{
    // The most vivid colour among the icon's opaque pixels, and where it lies.
    const QImage image = fitted(m_normal, QSize(probeSide, probeSide), Qt::transparent)
                             .convertToFormat(QImage::Format_ARGB32);
    // Pixels that are not fully opaque score -1 too and so cannot win; an opaque grey, at 0, still
    // can. With no opaque pixel at all, m_key is left as it was.
    int bestScore = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = QColor::fromRgba(image.pixel(x, y));
            const int score = colour.alpha() == 255 ? colour.hsvSaturation() * colour.value() : -1;
            // Strictly greater: of equally vivid pixels the first, row by row, gives the key.
            if (score > bestScore) {
                bestScore = score;
                m_key = colour;
            }
        }
    }
}

// Only the centre of `rect` steers the comparison: bestAround tries sizes of its own there, so
// `rect` may be larger or smaller than the icon drawn in it. `detail`, where given, is filled on
// each path, for a failing check to print.
ScreenIcon::Shown ScreenIcon::classify(const QImage &screen, const QRect &rect,
                                       QString *detail) const
{
    if (screen.isNull() || rect.isEmpty() || !screen.rect().contains(rect)) {
        if (detail)
            *detail = QStringLiteral("no icon area on the screen");
        return Shown::None;
    }
    // Each icon where it fits best around the place: a host may draw the two
    // at different sizes (the larger image scaled down, the smaller not up).
    const Match normal = bestAround(screen, rect.center(), Which::Normal);
    const Match alert = bestAround(screen, rect.center(), Which::Alert);
    if (detail) {
        *detail = QStringLiteral("distance %1 to the normal icon (at %2x%3), %4 to the alert icon "
                                 "(at %5x%6)")
                      .arg(normal.distance, 0, 'f', 1)
                      .arg(normal.rect.width())
                      .arg(normal.rect.height())
                      .arg(alert.distance, 0, 'f', 1)
                      .arg(alert.rect.width())
                      .arg(alert.rect.height());
    }
    // Close to one, and clearly closer to it than to the other.
    if (normal.distance < closeEnough && normal.distance * 2 < alert.distance)
        return Shown::Normal;
    if (alert.distance < closeEnough && alert.distance * 2 < normal.distance)
        return Shown::Alert;
    // Also reached when the two icons fit about equally well: distances of 10 and 18 are both
    // below 25, but 2 * 10 is not below 18. Two distances of 0 end here as well.
    return Shown::Neither;
}

// Works from coarse to fine: a mask of pixels near m_key, its patches merged into icon-sized
// boxes, then the costly comparison around the few largest. The scan lines are read as QRgb, so
// `screen` must be in a 32-bit format. The result is null where no place comes close enough.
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
        // Clipping keeps the mask's indices in range; an area wholly off the screen becomes an
        // empty rectangle, whose loops do not run.
        const QRect clipped = area & screen.rect();
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            for (int x = clipped.left(); x <= clipped.right(); ++x)
                key[y * width + x] = false;
        }
    }
    // The patches of that colour, merged into icons below, largest first.
    QList<Patch> patches = ScreenIcon::patches(std::move(key), width);
    // A small icon's outline breaks into pieces where it is drawn lighter:
    // pieces a few pixels apart are one icon, as long as it stays icon-sized.
    for (bool merged = true; merged;) {
        // Each merge starts the search over, since the grown box may now reach a piece that was
        // passed over before. It ends because every merge removes one patch.
        merged = false;
        for (int i = 0; i < patches.size() && !merged; ++i) {
            for (int j = i + 1; j < patches.size() && !merged; ++j) {
                const QRect both = patches[i].box | patches[j].box;
                // The size test comes on the union, so a chain of near pieces cannot grow past one
                // icon. For the gap, a box ending at column 10 is widened to 15 and meets one
                // starting at 15: up to four blank columns are bridged.
                if (both.width() > maxIconSide || both.height() > maxIconSide ||
                    !patches[i]
                         .box.adjusted(-pieceGap, -pieceGap, pieceGap, pieceGap)
                         .intersects(patches[j].box))
                    continue;
                patches[i] = { both, patches[i].count + patches[j].count };
                patches.removeAt(j);
                merged = true;
            }
        }
    }
    patches.erase(std::remove_if(patches.begin(), patches.end(),
                                 [](const Patch &patch) {
                                     return patch.box.width() > maxIconSide ||
                                         patch.box.height() > maxIconSide;
                                 }),
                  patches.end());
    // By the number of key-coloured pixels, not by the box: a sparse scatter merged into a large
    // box ranks below a small solid icon.
    std::sort(patches.begin(), patches.end(),
              [](const Patch &a, const Patch &b) { return a.count > b.count; });
    // Each candidate costs bestAround nearly 3000 squares, so the number of candidates is what
    // bounds the time a search takes.
    patches = patches.mid(0, 5);

    // Around each, the square that looks most like the icon.
    Match best;
    for (const Patch &patch : qAsConst(patches)) {
        const Match match = bestAround(screen, patch.box.center(), Which::Normal);
        if (match.distance < best.distance)
            best = match;
    }
    return best.distance < closeEnough ? best.rect : QRect();
}

// The mean difference per channel between the screen at `rect` and the icon drawn there, from 0
// (alike) to 255. `rect` must be non-empty and lie wholly within `screen`, which is not checked
// here: bestAround leaves out the squares that do not.
double ScreenIcon::distanceTo(const QImage &screen, const QRect &rect, Which which) const
{
    // As Qt paints it (never enlarged) or enlarged to fill the place, as a
    // host may draw a StatusNotifier icon: whichever is closer. Each drawn
    // once per size over transparency, then over the place's background.
    const QRgb background = ringColour(screen, rect).rgb();
    double best = 255;
    for (const bool fill : { false, true }) {
        // Height in the lowest 16 bits, width in the next 16, then one bit for `fill`, and `which`
        // above it. Sides must stay below 65536 or the fields would run into each other and return
        // a drawing of another size.
        const quint64 key = (quint64(which) << 33) | (quint64(fill) << 32) |
            (quint64(rect.width()) << 16) | quint64(rect.height());
        auto cached = m_drawn.constFind(key);
        if (cached == m_drawn.constEnd()) {
            const QIcon &icon = which == Which::Normal ? m_normal : m_alert;
            // insert() returns the new entry's position, so both ways lead to a valid iterator
            // below. The drawings are kept over transparency because the background differs from
            // place to place, while size and icon recur thousands of times in a search.
            cached = m_drawn.insert(key,
                                    fill ? fitted(icon, rect.size(), Qt::transparent)
                                         : rendered(icon, rect.size(), Qt::transparent));
        }
        const QImage &drawn = cached.value();
        qint64 sum = 0;
        for (int y = 0; y < rect.height(); ++y) {
            const auto *shown = reinterpret_cast<const QRgb *>(screen.constScanLine(rect.y() + y));
            const auto *icon = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            for (int x = 0; x < rect.width(); ++x) {
                // Premultiplied: the icon over the background.
                const QRgb p = icon[x];
                // The share of the background that shows through. With alpha 128, rest is 127, and
                // a background channel of 200 adds 200 * 127 / 255 = 99 to the icon's channel,
                // which already carries its own alpha.
                const int rest = 255 - qAlpha(p);
                const QRgb q = shown[rect.x() + x];
                sum += qAbs(qRed(p) + qRed(background) * rest / 255 - qRed(q)) +
                    qAbs(qGreen(p) + qGreen(background) * rest / 255 - qGreen(q)) +
                    qAbs(qBlue(p) + qBlue(background) * rest / 255 - qBlue(q));
            }
        }
        best = qMin(best, double(sum) / (3.0 * rect.width() * rect.height()));
    }
    return best;
}

// Tries every square of 37 sizes at 9 by 9 offsets, 2997 in all, and keeps the closest. Where none
// of them fits on the screen, the default Match comes back, and the callers compare its distance
// like any other.
ScreenIcon::Match ScreenIcon::bestAround(const QImage &screen, const QPoint &centre,
                                         Which which) const
{
    // The sizes a tray draws icons at, and a little play around the centre.
    Match best;
    for (int side = 12; side <= 48; ++side) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const QRect rect(centre.x() - side / 2 + dx, centre.y() - side / 2 + dy, side,
                                 side);
                if (!screen.rect().contains(rect))
                    continue;
                const double d = distanceTo(screen, rect, which);
                // Strictly less, so of equal fits the smallest size, tried first, stays.
                if (d < best.distance)
                    best = { rect, d };
            }
        }
    }
    return best;
}

// Flood fill over the eight neighbours of each set pixel, diagonals included. `mask` holds rows of
// `width` entries and is used up as the record of what is still to visit, hence taken by value.
// Patches come out in the order of their first pixel, row by row.
QList<ScreenIcon::Patch> ScreenIcon::patches(QVector<bool> mask, int width)
{
    // A width of 0 comes with an empty mask, and the check keeps it from being divided by.
    const int height = width > 0 ? int(mask.size()) / width : 0;
    QList<Patch> found;
    QVector<int> stack;
    for (int start = 0; start < mask.size(); ++start) {
        if (!mask[start])
            continue;
        Patch patch;
        mask[start] = false;
        stack.append(start);
        while (!stack.isEmpty()) {
            const int at = stack.takeLast();
            const int x = at % width;
            const int y = at / width;
            patch.box |= QRect(x, y, 1, 1);
            ++patch.count;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    // The column check matters as much as the row's: without it, the neighbour
                    // right of a row's last pixel would be the first pixel of the next row.
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && mask[ny * width + nx]) {
                        // Cleared when pushed, not when taken off: otherwise several neighbours
                        // would push the same pixel and it would be counted more than once.
                        mask[ny * width + nx] = false;
                        stack.append(ny * width + nx);
                    }
                }
            }
        }
        found.append(patch);
    }
    return found;
}

// Where two colours tie, the hash's iteration order decides, so callers cannot count on which one
// they get. An empty hash gives 0.
QRgb ScreenIcon::mostCommon(const QHash<QRgb, int> &counts)
{
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// Summed over the channels, so from 0 to 765, unlike the per-channel means that distance() and
// distanceTo() return. Alpha is ignored.
int ScreenIcon::colourDistance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The box of the changed region nearest `icon`, as one rectangle; null if the images differ in
// size or nothing large enough changed. Both images are read as 32-bit pixels. Changes within
// `margin` of the icon are left out, as the icon itself may be redrawn.
QRect ScreenIcon::changedArea(const QImage &before, const QImage &after, const QRect &icon,
                              int margin)
{
    if (before.size() != after.size() || before.isNull())
        return {};
    // Changes on a grid of cells, each with the box of its changed pixels.
    const QRect nearIcon = icon.adjusted(-margin, -margin, margin, margin);
    // Rounded up, so that a last partial cell has its place: 1366 pixels need 171 columns, not
    // 170.
    const int columns = (after.width() + changeCell - 1) / changeCell;
    const int rows = (after.height() + changeCell - 1) / changeCell;
    QVector<QRect> cells(columns * rows);
    for (int y = 0; y < after.height(); ++y) {
        const auto *was = reinterpret_cast<const QRgb *>(before.constScanLine(y));
        const auto *now = reinterpret_cast<const QRgb *>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x) {
            // The threshold is on the sum of the channels: 16 in each of them is 48 and still
            // counts as unchanged.
            if (colourDistance(was[x], now[x]) > 48 && !nearIcon.contains(x, y))
                cells[(y / changeCell) * columns + x / changeCell] |= QRect(x, y, 1, 1);
        }
    }
    // A menu is one region of changed cells (touching ones, diagonals too);
    // another window that repainted meanwhile (it lost the focus) is another.
    // The menu is the region nearest the icon it opened from.
    QRect best;
    int bestDistance = 0;
    QVector<int> stack;
    for (int start = 0; start < cells.size(); ++start) {
        if (cells[start].isNull())
            continue;
        QRect region;
        stack.append(start);
        region |= cells[start];
        // A null box marks a cell as unchanged or already taken, so emptying it here keeps it from
        // being visited twice. Its box has to be added to the region first.
        cells[start] = QRect();
        while (!stack.isEmpty()) {
            const int at = stack.takeLast();
            const int column = at % columns;
            const int row = at / columns;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int c = column + dx;
                    const int r = row + dy;
                    if (c < 0 || r < 0 || c >= columns || r >= rows ||
                        cells[r * columns + c].isNull())
                        continue;
                    // Cells join, not pixels: changes at columns 0 and 15 lie in neighbouring
                    // cells and join, those at 7 and 16 have an unchanged cell between them and do
                    // not, unless other cells link them.
                    region |= cells[r * columns + c];
                    cells[r * columns + c] = QRect();
                    stack.append(r * columns + c);
                }
            }
        }
        if (region.width() < 40 || region.height() < 20)
            continue;
        // The gap along each axis, 0 where the two overlap on it. A region starting at column 110,
        // beside an icon ending at 100 and sharing rows with it, gives dx 10, dy 0 and a squared
        // distance of 100; squares are enough for comparing.
        const int dx = qMax(0, qMax(region.left() - icon.right(), icon.left() - region.right()));
        const int dy = qMax(0, qMax(region.top() - icon.bottom(), icon.top() - region.bottom()));
        const int distance = dx * dx + dy * dy;
        if (best.isNull() || distance < bestDistance) {
            best = region;
            bestDistance = distance;
        }
    }
    return best;
}

// Takes the background from the pixels just outside `rect`, where the icon does not reach; corners
// are counted twice. At the screen's edge the ring is clipped, and that side counts the outermost
// pixels of `rect` itself instead.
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
    return QColor::fromRgb(mostCommon(counts));
}

// 255, the largest mean possible, stands for images that cannot be compared, so a caller testing
// for closeness needs no case of its own for them.
double ScreenIcon::distance(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            sum += colourDistance(a.pixel(x, y), b.pixel(x, y));
    }
    return double(sum) / (3.0 * a.width() * a.height());
}

QIcon ScreenIcon::drawn(rvicondrawing::Design design)
{
    const rvicondrawing drawing(design);
    QIcon icon;
    // One pixmap for each side from 16 to 64, so a tray asking for a size in that range finds one
    // drawn for it instead of a scaled neighbour.
    for (int side = 16; side <= 64; ++side)
        icon.addPixmap(QPixmap::fromImage(drawing.draw(drawing.fittedSize(QSize(side, side)))));
    return icon;
}

// Writes blue's value into green as well, keeping red, blue and alpha: (0, 80, 200) becomes (0,
// 200, 200). It goes by the sizes the icon lists, so an icon that lists none gives an empty one.
QIcon ScreenIcon::greenFromBlue(const QIcon &icon)
{
    QIcon result;
    const QList<QSize> sizes = icon.availableSizes();
    for (const QSize &size : sizes) {
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgba(qRed(line[x]), qBlue(line[x]), qBlue(line[x]), qAlpha(line[x]));
        }
        result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

// Leaves scaling and placing to QIcon, as a Qt host would. The image has exactly `size` and
// premultiplied pixels, both of which distanceTo relies on when it reads the rows.
QImage ScreenIcon::rendered(const QIcon &icon, const QSize &size, const QColor &background)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
    painter.end();
    return image;
}

// Unlike rendered(), enlarges a small icon: its largest pixmap is scaled to fit, keeping its
// proportions, and centred. One of 64 by 32 in a 44 by 44 place becomes 44 by 22, with 11 rows of
// `background` above and below.
QImage ScreenIcon::fitted(const QIcon &icon, const QSize &size, const QColor &background)
{
    QSize largest;
    const QList<QSize> sizes = icon.availableSizes();
    for (const QSize &available : sizes) {
        // An unset QSize is -1 by -1, with a product of 1, so the first size of more than one
        // pixel replaces it.
        if (available.width() * available.height() > largest.width() * largest.height())
            largest = available;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // An icon that lists no sizes is asked for the wanted size directly.
    if (largest.isEmpty())
        largest = size;
    const QImage source =
        icon.pixmap(largest).toImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawImage((size.width() - source.width()) / 2, (size.height() - source.height()) / 2,
                      source);
    painter.end();
    return image;
}

// For looking at by eye: nearest-pixel scaling keeps each screen pixel a sharp square. A 24-pixel
// icon with a margin of 4, zoomed 8 times, gives 256 pixels a side, less where the margin is cut
// off at the screen's edge.
QImage ScreenIcon::zoomed(const QImage &screen, const QRect &rect, int margin, int zoom)
{
    const QRect area = rect.adjusted(-margin, -margin, margin, margin) & screen.rect();
    const QImage crop = screen.copy(area);
    return crop.scaled(crop.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
