// SPDX-License-Identifier: MIT
// The icons' pixels compiled into the library (rviconpixels, written by
// ravlen_drawicons at build time) against the drawing they come from
// (rvicondrawing): at every compiled size of each design, the same pixels,
// so the two never drift apart; the sizes the tray offers and the native
// ones all compiled in; and each image handed out in memory of its own, not
// over the library's read-only data. tst_icons checks the sizes offered and
// what the plugin shows at each.

#include "rvicondrawing.h"
#include "rviconpixels.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QTest>

using Design = rvicondrawing::Design;
Q_DECLARE_METATYPE(Design)

class tst_iconpixels : public QObject
{
    Q_OBJECT

private slots:
    void sizesCompiledIn_data();
    void sizesCompiledIn();
    void compiledInIsTheDrawing_data();
    void compiledInIsTheDrawing();
    void otherSizesAreNot();
    void imageOwnsItsPixels();
};

void tst_iconpixels::sizesCompiledIn_data()
{
    QTest::addColumn<Design>("design");
    QTest::newRow("normal") << Design::Normal;
    QTest::newRow("alert") << Design::Alert;
}

// Every size the tray's icons offer (what fits each offered square) and the
// native size, which is the PNG's: none of them is drawn at run time.
void tst_iconpixels::sizesCompiledIn()
{
    QFETCH(Design, design);
    const rvicondrawing drawing(design);
    const QList<QSize> compiled = rviconpixels::sizes(design);
    for (const int side : rviconpixels::offeredSides) {
        const QSize fitted = drawing.fittedSize(QSize(side, side));
        QVERIFY2(compiled.contains(fitted), qPrintable(QStringLiteral("%1 px").arg(side)));
    }
    QVERIFY(compiled.contains(drawing.nativeSize()));
}

void tst_iconpixels::compiledInIsTheDrawing_data()
{
    QTest::addColumn<Design>("design");
    QTest::addColumn<QSize>("size");
    for (const Design design : { Design::Normal, Design::Alert }) {
        for (const QSize &size : rviconpixels::sizes(design)) {
            QTest::addRow("%s %dx%d", design == Design::Normal ? "normal" : "alert", size.width(),
                          size.height())
                << design << size;
        }
    }
}

// Unpremultiplied, and to the bit what the drawing gives once premultiplied
// again, as Qt does wherever it paints it.
void tst_iconpixels::compiledInIsTheDrawing()
{
    QFETCH(Design, design);
    QFETCH(QSize, size);

    const QImage compiled = rviconpixels::image(design, size);
    const QImage drawn = rvicondrawing(design).draw(size);
    QCOMPARE(compiled.format(), QImage::Format_ARGB32);
    QCOMPARE(compiled.size(), size);
    QCOMPARE(compiled, drawn.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(compiled.convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn);
}

void tst_iconpixels::otherSizesAreNot()
{
    QVERIFY(rviconpixels::image(Design::Normal, QSize(16, 16)).isNull());
    QVERIFY(rviconpixels::image(Design::Normal, QSize(17, 16)).isNull());
    QVERIFY(rviconpixels::image(Design::Alert, QSize(16, 15)).isNull());
    QVERIFY(rviconpixels::image(Design::Alert, QSize(64, 64)).isNull());
    QVERIFY(rviconpixels::image(Design::Alert, QSize()).isNull());
}

// A QImage over read-only data copies it on the first write access; one
// that owns its pixels hands out the same ones. Each call gives its own.
void tst_iconpixels::imageOwnsItsPixels()
{
    QImage first = rviconpixels::image(Design::Alert, QSize(24, 24));
    const QImage second = rviconpixels::image(Design::Alert, QSize(24, 24));
    const uchar *pixels = first.constBits();
    QCOMPARE(first.bits(), pixels);
    QVERIFY(second.constBits() != pixels);
    QCOMPARE(first, second);
}

QTEST_MAIN(tst_iconpixels)
#include "tst_iconpixels.moc"
