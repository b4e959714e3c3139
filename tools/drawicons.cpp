// Draws the plugin's two icons, plugin/icons/icon1.png (normal) and
// plugin/icons/icon2.png (alert), as 8-bit RGBA PNGs. Redraw them with
//
//     cmake --build build --target ravlen_redraw_icons
//
// or run the built tool by hand: ravlen_drawicons [output-folder]
// (the default folder is the source tree's plugin/icons). No display needed.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QVector>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// One pixel of a blur pass: the kernel (of odd size, centred on the pixel)
// along a row or a column of `source`, pixels outside the image counting as
// transparent.
QRgb blurredPixel(const QImage &source, int x, int y, bool horizontal,
                  const QVector<double> &kernel)
{
    const int radius = int(kernel.size() / 2);
    std::array<double, 4> channels {}; // alpha, red, green, blue
    for (int k = -radius; k <= radius; ++k) {
        const int sx = horizontal ? x + k : x;
        const int sy = horizontal ? y : y + k;
        if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height())
            continue;
        const QRgb pixel = reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx];
        const double weight = kernel[k + radius];
        channels[0] += qAlpha(pixel) * weight;
        channels[1] += qRed(pixel) * weight;
        channels[2] += qGreen(pixel) * weight;
        channels[3] += qBlue(pixel) * weight;
    }
    return qRgba(qRound(channels[1]), qRound(channels[2]), qRound(channels[3]),
                 qRound(channels[0]));
}

// Separable Gaussian blur of a premultiplied image, in place. The shadow is
// the only user; Qt's own blur is private API.
void blur(QImage &image, double sigma)
{
    const int radius = int(std::ceil(sigma * 3));
    QVector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (double &weight : kernel)
        weight /= sum;

    for (const bool horizontal : { true, false }) {
        const QImage source = image.copy();
        for (int y = 0; y < image.height(); ++y) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out[x] = blurredPixel(source, x, y, horizontal, kernel);
        }
    }
}

// Normal icon, 16 x 15: a light-blue speech bubble with a darker rim and a
// short tail at its lower left. Strokes sit on half pixels so the 1 px rim
// stays sharp at this size.
QImage drawNormalIcon()
{
    QImage image = transparentImage(16, 15);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath body;
    body.addRoundedRect(QRectF(0.5, 0.5, 15, 10), 4.5, 4.5);
    QPainterPath tail;
    tail.addPolygon(QPolygonF({ { 3.2, 9.5 }, { 2.2, 14.5 }, { 8.2, 9.5 } }));
    tail.closeSubpath();
    const QPainterPath bubble = body.united(tail).simplified();

    QLinearGradient fill(0, 0.5, 0, 14.5);
    fill.setColorAt(0, QColor(0xd2, 0xea, 0xff));
    fill.setColorAt(0.75, QColor(0x92, 0xcb, 0xf8));
    fill.setColorAt(1, QColor(0x7c, 0xbc, 0xf0));
    painter.setPen(QPen(QColor(0x1f, 0x5f, 0xb0), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(bubble);

    // A soft highlight along the upper edge gives the bubble some depth.
    QPainterPath gloss;
    gloss.addRoundedRect(QRectF(2.5, 2, 11, 3.5), 1.75, 1.75);
    QLinearGradient shine(0, 2, 0, 5.5);
    shine.setColorAt(0, QColor(255, 255, 255, 200));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawPath(gloss);

    return image;
}

// Alert icon, 24 x 24: a closed envelope, off-white with a grey outline and a
// soft shadow below.
QImage drawAlertIcon()
{
    const QRectF envelope(2.5, 4.5, 19, 14);

    QImage image = transparentImage(24, 24);
    {
        QPainter shadow(&image);
        shadow.setRenderHint(QPainter::Antialiasing);
        shadow.setPen(Qt::NoPen);
        shadow.setBrush(QColor(0, 0, 0, 100));
        shadow.drawRoundedRect(envelope.adjusted(0.5, 2.5, -0.5, 2), 1.5, 1.5);
    }
    blur(image, 1.1);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient paper(0, envelope.top(), 0, envelope.bottom());
    paper.setColorAt(0, QColor(0xff, 0xfe, 0xfa));
    paper.setColorAt(1, QColor(0xec, 0xe9, 0xe0));
    const QColor outline(0x70, 0x70, 0x70);
    painter.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(paper);
    painter.drawRoundedRect(envelope, 1, 1);

    // The lower folds, faint; the flap covers their upper ends.
    const QPointF flapTip(envelope.center().x(), envelope.top() + 8.5);
    painter.setPen(QPen(QColor(0xc6, 0xc2, 0xb8), 1.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(envelope.bottomLeft() + QPointF(0.5, -0.5), flapTip + QPointF(-2, -1.5));
    painter.drawLine(envelope.bottomRight() + QPointF(-0.5, -0.5), flapTip + QPointF(2, -1.5));

    // The closed flap: a triangle from the top corners down to the middle.
    QLinearGradient flapFill(0, envelope.top(), 0, flapTip.y());
    flapFill.setColorAt(0, QColor(0xf6, 0xf4, 0xed));
    flapFill.setColorAt(1, QColor(0xe2, 0xde, 0xd3));
    const QPolygonF flap({ envelope.topLeft() + QPointF(0.5, 0.5), flapTip,
                           envelope.topRight() + QPointF(-0.5, 0.5) });
    painter.setPen(Qt::NoPen);
    painter.setBrush(flapFill);
    painter.drawPolygon(flap);
    painter.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(flap);

    return image;
}

bool savePng(const QImage &image, const QString &path)
{
    // Unpremultiplied ARGB32 is what the PNG writer stores as 8-bit RGBA.
    QImageWriter writer(path, "png");
    writer.setQuality(0); // smallest file: zlib level 9
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
        std::fprintf(stderr, "ravlen_drawicons: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [output-folder]\n", argv[0]);
        return 2;
    }
    const QString folder =
        argc == 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(RAVLEN_ICONS_DIR);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "ravlen_drawicons: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const QDir dir(folder);
    const bool saved = savePng(drawNormalIcon(), dir.filePath(QStringLiteral("icon1.png"))) &&
        savePng(drawAlertIcon(), dir.filePath(QStringLiteral("icon2.png")));
    return saved ? 0 : 1;
}
