// SPDX-License-Identifier: MIT
// The icons' pixels compiled into the library (rviconpixels, written by
// ravlen_drawicons at build time) against the drawing they come from
// (rvicondrawing): at every compiled size of each design, the same pixels,
// so the two never drift apart; the sizes the tray offers and the native
// ones all compiled in; and each image handed out in memory of its own, not
// over the library's read-only data.

#include "rvicondrawing.h"
#include "rviconpixels.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QtTest>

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
    QTest::addColumn<QList<QSize>>("sizes");

    // What fits the squares of 16, 22, 24, 32 and 48 pixels trays and menus
    // ask for; the native sizes (16 x 15, 24 x 24) among them.
    QTest::newRow("normal") << Design::Normal
                            << QList<QSize> {
                                   { 16, 15 }, { 22, 21 }, { 24, 23 }, { 32, 30 }, { 48, 45 }
                               };
    QTest::newRow("alert") << Design::Alert
                           << QList<QSize> {
                                  { 16, 16 }, { 22, 22 }, { 24, 24 }, { 32, 32 }, { 48, 48 }
                              };
}

void tst_iconpixels::sizesCompiledIn()
{
    QFETCH(Design, design);
    QFETCH(QList<QSize>, sizes);
    QCOMPARE(rviconpixels::sizes(design), sizes);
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
