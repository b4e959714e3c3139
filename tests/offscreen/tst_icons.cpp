// SPDX-License-Identifier: MIT
// The tray's icons at the sizes trays, menus and screen scales show them: at
// every size drawn for that many device pixels, never a pixmap scaled, and at
// the embedded PNGs' own sizes those PNGs pixel for pixel. The icons are the
// ones the loaded plugin's tray uses; the reference is the design drawn
// directly at the size (rvicondrawing, which also wrote the PNGs).
//
// Offscreen. The screen's scale reaches an icon two ways, both covered: the
// ratio of the device it is painted on (the XEmbed tray's own window paints
// it with QIcon::paint) and the device pixel ratio QIcon::pixmap asks for
// (menus; Qt's StatusNotifierItem export asks in device pixels directly).
// Run a second time with QT_SCALE_FACTOR=2 (tst_icons_scale2), where a real
// window's ratio is 2.

#include "qtcompat.h"
#include "rvicondrawing.h"
#include "testhost.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>

using Design = rvicondrawing::Design;
Q_DECLARE_METATYPE(Design)

namespace {

// Slot sides in logical pixels: those trays use (16 to 24 on panels, 32 to
// 64 on large ones and docks) and a few odd ones.
const int logicalSides[] = { 16, 17, 18, 19, 20, 22, 23, 24, 25, 27, 30,
                             32, 33, 36, 40, 44, 45, 48, 56, 63, 64 };
const double scales[] = { 1, 1.25, 1.5, 2, 3 };

const char *designName(Design design)
{
    return design == Design::Normal ? "normal" : "alert";
}

const char *pngPath(Design design)
{
    return design == Design::Normal ? ":/icons/icon1.png" : ":/icons/icon2.png";
}

QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A pixmap's pixels, whatever ratio it is for.
QImage pixelsOf(const QPixmap &pixmap)
{
    QImage image = premultiplied(pixmap.toImage());
    image.setDevicePixelRatio(1);
    return image;
}

// What the icon must show at `size` device pixels: the PNG at its own size,
// the design drawn for the size anywhere else.
QImage reference(Design design, const QSize &size)
{
    const rvicondrawing drawing(design);
    if (size == drawing.nativeSize())
        return premultiplied(QImage(QString::fromLatin1(pngPath(design))));
    return drawing.draw(size);
}

// `image` placed at `offset` on an otherwise transparent canvas of `size`.
QImage placed(const QImage &image, const QSize &size, const QPoint &offset)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage(offset, image);
    return canvas;
}

void addDesignRows(const char *format, int side)
{
    for (const Design design : { Design::Normal, Design::Alert })
        QTest::addRow(format, designName(design), side) << design << side;
}

} // namespace

class tst_icons : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nativeSizesShowThePngs_data();
    void nativeSizesShowThePngs();
    void designMatchesThePngs_data();
    void designMatchesThePngs();
    void pixmapAtEverySize_data();
    void pixmapAtEverySize();
    void pixmapAtEveryScale_data();
    void pixmapAtEveryScale();
    void paintedAtEveryScale_data();
    void paintedAtEveryScale();
    void pixmapForAWindow_data();
    void pixmapForAWindow();
    void sizesOffered_data();
    void sizesOffered();
    void otherModesKeepTheSize();
    void drawnOnceAndKept();
    void outlineWidth_data();
    void outlineWidth();
    void themeHoldsTheDrawing_data();
    void themeHoldsTheDrawing();

private:
    // Rows of design, logical slot side and scale factor.
    static void scaleRows();
    // The icon the tray shows with no conference marked, or with one marked.
    QIcon trayIcon(Design design);

    std::unique_ptr<PluginFixture> m_fixture;
    std::unique_ptr<QTabWidget> m_window;
};

void tst_icons::init()
{
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
    m_window.reset(newConferenceWindow());
    m_fixture->host.sendWindowCreated(m_window.get());
    // Tabs opened while the plugin watches the window get their entries.
    m_window->addTab(new QWidget, QStringLiteral("alpha"));
    m_window->addTab(new QWidget, QStringLiteral("beta"));
    QVERIFY(entryFor(m_fixture->tray(), QStringLiteral("beta")));
}

void tst_icons::cleanup()
{
    m_fixture.reset();
    m_window.reset();
}

QIcon tst_icons::trayIcon(Design design)
{
    if (design == Design::Alert)
        m_fixture->host.sendTabAlert(QStringLiteral("beta"));
    return m_fixture->tray()->icon();
}

void tst_icons::nativeSizesShowThePngs_data()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<bool>("entry");
    QTest::addColumn<QSize>("asked");

    // A square request for the bubble gets the PNG too: 16 x 15 is what
    // fits 16 x 16.
    for (const bool entry : { false, true }) {
        const char *what = entry ? "entry" : "tray";
        QTest::addRow("%s normal 16x15", what) << Design::Normal << entry << QSize(16, 15);
        QTest::addRow("%s normal 16x16", what) << Design::Normal << entry << QSize(16, 16);
        QTest::addRow("%s alert 24x24", what) << Design::Alert << entry << QSize(24, 24);
    }
}

void tst_icons::nativeSizesShowThePngs()
{
    QFETCH(Design, design);
    QFETCH(bool, entry);
    QFETCH(QSize, asked);

    const QIcon tray = trayIcon(design);
    const QIcon icon = entry ? entryFor(m_fixture->tray(), QStringLiteral("beta"))->icon() : tray;
    const QImage png = premultiplied(QImage(QString::fromLatin1(pngPath(design))));
    QVERIFY(!png.isNull());
    QCOMPARE(icon.actualSize(asked), png.size());
    QCOMPARE(pixelsOf(icon.pixmap(asked)), png);

    // Painted into a slot of that size, centred as Qt centres an icon.
    QImage slot(asked, QImage::Format_ARGB32_Premultiplied);
    slot.fill(Qt::transparent);
    {
        QPainter painter(&slot);
        icon.paint(&painter, QRect(QPoint(0, 0), asked));
    }
    const QPoint centred(asked.width() / 2 - png.width() / 2,
                         asked.height() / 2 - png.height() / 2);
    QCOMPARE(slot, placed(png, asked, centred));
}

void tst_icons::designMatchesThePngs_data()
{
    QTest::addColumn<Design>("design");
    QTest::newRow("normal") << Design::Normal;
    QTest::newRow("alert") << Design::Alert;
}

// The drawing the other sizes come from is the one in the PNGs: drawn at
// the native size and stored as the PNG stores it, it is the PNG.
void tst_icons::designMatchesThePngs()
{
    QFETCH(Design, design);
    const rvicondrawing drawing(design);
    const QImage png = QImage(QString::fromLatin1(pngPath(design)));
    QCOMPARE(png.size(), drawing.nativeSize());
    QCOMPARE(drawing.draw(drawing.nativeSize()).convertToFormat(QImage::Format_ARGB32),
             png.convertToFormat(QImage::Format_ARGB32));
}

void tst_icons::pixmapAtEverySize_data()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<int>("side");
    for (int side = 8; side <= 64; ++side)
        addDesignRows("%s %d", side);
    addDesignRows("%s %d", 96);
    addDesignRows("%s %d", 128);
}

// In device pixels, as Qt's StatusNotifierItem export and any caller at a
// ratio of 1 ask: fills the square as far as the design's proportions allow.
void tst_icons::pixmapAtEverySize()
{
    QFETCH(Design, design);
    QFETCH(int, side);

    const QIcon icon = trayIcon(design);
    const QSize box(side, side);
    const QPixmap pixmap = icon.pixmap(box);
    const QSize fitted = rvicondrawing(design).fittedSize(box);
    QCOMPARE(pixmap.size(), fitted);
    QCOMPARE(pixmap.devicePixelRatio(), 1.0);
    QCOMPARE(fitted.width(), side);
    QVERIFY(fitted.height() >= side * 15 / 16);
    QCOMPARE(pixelsOf(pixmap), reference(design, fitted));
}

void tst_icons::pixmapAtEveryScale_data()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QSKIP("Qt 5 has no QIcon::pixmap for a given ratio (pixmapForAWindow under "
          "tst_icons_scale2 covers its window path)");
#else
    scaleRows();
#endif
}

void tst_icons::scaleRows()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("scale");
    for (const int side : logicalSides) {
        for (const double scale : scales) {
            for (const Design design : { Design::Normal, Design::Alert }) {
                QTest::addRow("%s %d @%g", designName(design), side, scale)
                    << design << side << scale;
            }
        }
    }
}

// A pixmap asked for a logical size at a device pixel ratio, as a menu in a
// scaled window asks: the device pixels are drawn for, the ratio kept.
void tst_icons::pixmapAtEveryScale()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QFETCH(Design, design);
    QFETCH(int, side);
    QFETCH(double, scale);

    const QIcon icon = trayIcon(design);
    const QSize logical(side, side);
    const QPixmap pixmap = icon.pixmap(logical, scale);
    const QSize fitted = rvicondrawing(design).fittedSize(logical * scale);
    QCOMPARE(pixmap.size(), fitted);
    QCOMPARE(pixmap.devicePixelRatio(), scale);
    QCOMPARE(pixelsOf(pixmap), reference(design, fitted));
#endif
}

void tst_icons::paintedAtEveryScale_data()
{
    scaleRows();
}

// The XEmbed tray's window: QIcon::paint into a slot of `side` logical pixels
// on a device of ratio `scale`. What lands there is the design drawn for the
// device pixels the slot covers, at a whole-pixel offset; every other pixel
// stays clear.
void tst_icons::paintedAtEveryScale()
{
    QFETCH(Design, design);
    QFETCH(int, side);
    QFETCH(double, scale);

    const QIcon icon = trayIcon(design);
    const int covered = int(std::floor(side * scale + 0.01));
    const QSize canvasSize(int(std::ceil(side * scale)), int(std::ceil(side * scale)));
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(scale);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, side, side));
    }
    canvas.setDevicePixelRatio(1);

    // QIcon::paint first fits the icon in whole logical pixels, which at a
    // fractional scale may leave one device pixel fewer to draw in.
    const rvicondrawing drawing(design);
    bool found = false;
    QSize drawn;
    for (int box = covered; box >= covered - 1 && !found; --box) {
        drawn = drawing.fittedSize(QSize(box, box));
        const QImage expected = reference(design, drawn);
        for (int y = 0; y + drawn.height() <= canvasSize.height() && !found; ++y) {
            for (int x = 0; x + drawn.width() <= canvasSize.width() && !found; ++x)
                found = canvas == placed(expected, canvasSize, QPoint(x, y));
        }
    }
    QVERIFY2(found, "the slot does not hold the design drawn for its device pixels");
    QVERIFY2(drawn.width() >= covered - 1, "the icon does not fill its slot");
}

void tst_icons::pixmapForAWindow_data()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<int>("side");
    for (const int side : logicalSides)
        addDesignRows("%s %d", side);
}

// A real window at the screen's ratio (2 under tst_icons_scale2): what a
// menu entry's icon is drawn from. Qt 5 scales icons for the ratio only for
// applications that set AA_UseHighDpiPixmaps, as hosts on high-DPI screens do.
void tst_icons::pixmapForAWindow()
{
    QFETCH(Design, design);
    QFETCH(int, side);

    qtcompat::useHighDpiPixmaps();
    QWidget widget;
    widget.winId();
    QWindow *window = widget.windowHandle();
    QVERIFY(window);
    // The screen's scale is the one the run was started with.
    const qreal ratio = window->devicePixelRatio();
    QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());

    const QIcon icon = trayIcon(design);
    const QSize logical(side, side);
    const QPixmap pixmap = qtcompat::windowPixmap(icon, window, logical);
    const QSize fitted = rvicondrawing(design).fittedSize(logical * ratio);
    QCOMPARE(pixmap.size(), fitted);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    QCOMPARE(pixelsOf(pixmap), reference(design, fitted));
}

void tst_icons::sizesOffered_data()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<QList<QSize>>("sizes");

    // For the slots of trays at scales 1 and 2; the bubble keeps its
    // proportions (Qt's StatusNotifierItem export squares each image).
    QTest::newRow("normal") << Design::Normal
                            << QList<QSize> {
                                   { 16, 15 }, { 22, 21 }, { 24, 23 }, { 32, 30 }, { 48, 45 }
                               };
    QTest::newRow("alert") << Design::Alert
                           << QList<QSize> {
                                  { 16, 16 }, { 22, 22 }, { 24, 24 }, { 32, 32 }, { 48, 48 }
                              };
}

void tst_icons::sizesOffered()
{
    QFETCH(Design, design);
    QFETCH(QList<QSize>, sizes);

    const QIcon icon = trayIcon(design);
    QCOMPARE(icon.availableSizes(), sizes);
    for (const QSize &size : sizes)
        QCOMPARE(pixelsOf(icon.pixmap(size)), reference(design, size));
}

// A disabled or selected entry gets the look the style gives any icon in
// that mode, at the same size.
void tst_icons::otherModesKeepTheSize()
{
    const QIcon icon = trayIcon(Design::Alert);
    const QSize size(22, 22);
    const QPixmap normal = icon.pixmap(size);
    const QPixmap disabled = icon.pixmap(size, QIcon::Disabled);
    QCOMPARE(disabled.size(), normal.size());
    QVERIFY(disabled.toImage() != normal.toImage());
    QCOMPARE(icon.pixmap(size, QIcon::Active).size(), normal.size());
}

// The icons are made once and shared by the tray and the entries; a size,
// once drawn, is kept: alerts coming and going draw nothing anew (an icon's
// pixmaps keep their cache keys).
void tst_icons::drawnOnceAndKept()
{
    QSystemTrayIcon *tray = m_fixture->tray();
    TestHost &host = m_fixture->host;
    const QSize size(22, 22);

    const QIcon normal = tray->icon();
    const qint64 normalPixmap = normal.pixmap(size).cacheKey();
    host.sendTabAlert(QStringLiteral("beta"));
    const QIcon alert = tray->icon();
    QVERIFY(alert.cacheKey() != normal.cacheKey());
    const qint64 alertPixmap = alert.pixmap(size).cacheKey();

    for (int round = 0; round < 3; ++round) {
        host.sendTabAlert(QStringLiteral("alpha"));
        host.sendTabActivated(QStringLiteral("beta"));
        host.sendTabAlert(QStringLiteral("beta"));
        host.sendTabActivated(QStringLiteral("alpha"));
    }
    QCOMPARE(tray->icon().cacheKey(), alert.cacheKey());
    QCOMPARE(tray->icon().pixmap(size).cacheKey(), alertPixmap);
    QCOMPARE(entryFor(tray, QStringLiteral("beta"))->icon().cacheKey(), alert.cacheKey());
    QCOMPARE(entryFor(tray, QStringLiteral("alpha"))->icon().cacheKey(), normal.cacheKey());

    host.sendTabActivated(QStringLiteral("beta"));
    QCOMPARE(tray->icon().cacheKey(), normal.cacheKey());
    QCOMPARE(tray->icon().pixmap(size).cacheKey(), normalPixmap);
    QCOMPARE(entryFor(tray, QStringLiteral("beta"))->icon().pixmap(size).cacheKey(), normalPixmap);
}

void tst_icons::outlineWidth_data()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("rim");

    // The outline is one pixel at the native size and a whole number of
    // pixels at any other, about the design's scale, rounded down but from a
    // quarter below the next: stated here, not computed by the drawing.
    QTest::newRow("normal 16") << Design::Normal << 16 << 1;
    QTest::newRow("normal 22") << Design::Normal << 22 << 1;
    QTest::newRow("normal 24") << Design::Normal << 24 << 1;
    QTest::newRow("normal 32") << Design::Normal << 32 << 2;
    QTest::newRow("normal 40") << Design::Normal << 40 << 2;
    QTest::newRow("normal 44") << Design::Normal << 44 << 2;
    QTest::newRow("normal 48") << Design::Normal << 48 << 3;
    QTest::newRow("normal 64") << Design::Normal << 64 << 4;
    QTest::newRow("alert 16") << Design::Alert << 16 << 1;
    QTest::newRow("alert 22") << Design::Alert << 22 << 1;
    QTest::newRow("alert 32") << Design::Alert << 32 << 1;
    QTest::newRow("alert 44") << Design::Alert << 44 << 2;
    QTest::newRow("alert 48") << Design::Alert << 48 << 2;
    QTest::newRow("alert 64") << Design::Alert << 64 << 2;
    QTest::newRow("alert 72") << Design::Alert << 72 << 3;
}

// Measured on what the tray shows, against the figures above: along the
// middle row of the straight part of the sides (the rows whose outline
// starts furthest left), the outline is exactly `rim` pixels of its own
// colour, fully opaque, on the left and on the right, with nothing of it bled
// into the pixel outside (the bubble's side is the image's edge; the
// envelope's has at most its faint shadow there) nor into the one inside.
void tst_icons::outlineWidth()
{
    QFETCH(Design, design);
    QFETCH(int, side);
    QFETCH(int, rim);

    const QImage image =
        pixelsOf(trayIcon(design).pixmap(QSize(side, side))).convertToFormat(QImage::Format_ARGB32);
    const QRgb outline = design == Design::Normal ? qRgb(0x1f, 0x5f, 0xb0) : qRgb(0x70, 0x70, 0x70);
    const auto isOutline = [&](int x, int y) { return image.pixel(x, y) == outline; };

    int outer = image.width();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < outer; ++x) {
            if (isOutline(x, y))
                outer = x;
        }
    }
    QList<int> straight;
    for (int y = 0; y < image.height(); ++y) {
        if (outer < image.width() && isOutline(outer, y))
            straight.append(y);
    }
    QVERIFY2(!straight.isEmpty(), "no outline found");
    const int y = straight.at(straight.size() / 2);

    const auto width = [&](int from, int step) {
        int count = 0;
        for (int x = from; x >= 0 && x < image.width() && isOutline(x, y); x += step)
            ++count;
        return count;
    };
    int right = image.width() - 1;
    while (right > outer && !isOutline(right, y))
        --right;
    const QString where = QStringLiteral("row %1: ").arg(y);
    QVERIFY2(width(outer, 1) == rim,
             qPrintable(where + QStringLiteral("left outline %1 px").arg(width(outer, 1))));
    QVERIFY2(width(right, -1) == rim,
             qPrintable(where + QStringLiteral("right outline %1 px").arg(width(right, -1))));
    // Mirrored: as far from the right edge as from the left.
    QCOMPARE(image.width() - 1 - right, outer);
    for (const int x : { outer - 1, right + 1 }) {
        if (x >= 0 && x < image.width())
            QVERIFY2(qAlpha(image.pixel(x, y)) < 0x60,
                     qPrintable(where + QStringLiteral("blurred outside")));
    }
    for (const int x : { outer + rim, right - rim }) {
        const QRgb inside = image.pixel(x, y);
        QVERIFY2(qAlpha(inside) == 0xff && qGray(inside) > qGray(outline) + 0x40,
                 qPrintable(where + QStringLiteral("blurred inside")));
    }
}

void tst_icons::themeHoldsTheDrawing_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("side");
    for (const char *folder :
         { "16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256" })
        QTest::newRow(folder)
            << QString::fromLatin1(folder)
            << QString::fromLatin1(folder).section(QLatin1Char('x'), 0, 0).toInt();
    for (const char *folder : { "16x16@2", "22x22@2", "24x24@2", "32x32@2", "48x48@2" })
        QTest::newRow(folder) << QString::fromLatin1(folder)
                              << 2 *
                QString::fromLatin1(folder).section(QLatin1Char('x'), 0, 0).toInt();
}

// The build's hicolor theme, which it installs: each size of each design is
// what the plugin draws for it, square, by the design's name.
void tst_icons::themeHoldsTheDrawing()
{
    QFETCH(QString, folder);
    QFETCH(int, side);

    for (const Design design : { Design::Normal, Design::Alert }) {
        const QString file = QStringLiteral(RAVLEN_THEME_DIR "/hicolor/%1/status/%2.png")
                                 .arg(folder, rvicondrawing(design).iconName());
        const QImage themed(file);
        QVERIFY2(!themed.isNull(), qPrintable(file));
        QCOMPARE(themed.size(), QSize(side, side));
        const QImage shown = pixelsOf(trayIcon(design).pixmap(QSize(side, side)));
        const QPoint centred((side - shown.width()) / 2, (side - shown.height()) / 2);
        QCOMPARE(premultiplied(themed), placed(shown, QSize(side, side), centred));
    }
}

QTEST_MAIN(tst_icons)
#include "tst_icons.moc"
