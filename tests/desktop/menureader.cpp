// SPDX-License-Identifier: MIT
#include "menureader.h"

#include "screenicon.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// How far (summed over the channels) a pixel stands out from its line's
// background to be part of a glyph.
const int inkContrast = 96;
// Full ink: a glyph's core on its background.
const int inkFull = 300;
// Glyphs of one word lie closer than this; a label and the icon beside it
// further apart (a space between words splits a label too).
const int runGap = 3;
// Taller than any line of menu text: frames, borders, highlights' edges.
const int maxGlyphHeight = 40;
const int flatGlyph = 3;
const int flatReach = 3;
// Scaled up before reading: tesseract wants glyphs some 30 pixels high.
const int ocrZoom = 3;

QRgb lineBackground(const QImage &image, int y)
{
    QHash<QRgb, int> counts;
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
        ++counts[line[x] | 0xff000000U];
    return ScreenIcon::mostCommon(counts);
}

} // namespace

bool MenuReader::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty();
}

QList<QRect> MenuReader::runs(const QImage &source, int gap)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    QVector<bool> ink(width * height, false);
    for (int y = 0; y < height; ++y) {
        const QRgb background = lineBackground(image, y);
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            ink[y * width + x] = ScreenIcon::colourDistance(line[x], background) >= inkContrast;
    }

    // The glyphs (parts of them), as connected patches of ink.
    QList<QRect> glyphs;
    const QList<ScreenIcon::Patch> patches = ScreenIcon::patches(std::move(ink), width);
    for (const ScreenIcon::Patch &patch : patches) {
        if (patch.box.height() <= maxGlyphHeight)
            glyphs.append(patch.box);
    }

    // Lines: glyphs that share rows ("*" and "_" lie within their line's).
    std::sort(glyphs.begin(), glyphs.end(),
              [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    QList<QList<QRect>> lines;
    QList<QPair<int, int>> extents; // top, bottom
    for (const QRect &glyph : qAsConst(glyphs)) {
        int found = -1;
        for (int i = 0; i < lines.size() && found < 0; ++i) {
            // A flat glyph ("_", "-") may lie just below or above its
            // line's letters.
            const int reach = glyph.height() <= flatGlyph ? flatReach : 0;
            const int overlap = qMin(extents[i].second + reach, glyph.bottom()) -
                qMax(extents[i].first - reach, glyph.top()) + 1;
            if (overlap * 2 >= qMin(glyph.height(), extents[i].second - extents[i].first + 1))
                found = i;
        }
        if (found < 0) {
            lines.append({ glyph });
            extents.append({ glyph.top(), glyph.bottom() });
        } else {
            lines[found].append(glyph);
            extents[found] = { qMin(extents[found].first, glyph.top()),
                               qMax(extents[found].second, glyph.bottom()) };
        }
    }
    // Reading order: lines top to bottom, runs left to right.
    QList<int> order;
    for (int i = 0; i < lines.size(); ++i)
        order.append(i);
    std::sort(order.begin(), order.end(),
              [&extents](int a, int b) { return extents[a].first < extents[b].first; });
    QList<QRect> result;
    for (const int i : qAsConst(order)) {
        QList<QRect> line = lines[i];
        std::sort(line.begin(), line.end(),
                  [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
        QRect run;
        for (const QRect &glyph : qAsConst(line)) {
            if (!run.isNull() && glyph.left() - run.right() > gap) {
                result.append(run);
                run = QRect();
            }
            run |= glyph;
        }
        if (!run.isNull())
            result.append(run);
    }
    return result;
}

QStringList MenuReader::read(const QImage &screen, const QRect &area)
{
    return readRuns(screen, area, runGap);
}

QStringList MenuReader::readLines(const QImage &screen, const QRect &area)
{
    return readRuns(screen, area, std::numeric_limits<int>::max());
}

QStringList MenuReader::readRuns(const QImage &screen, const QRect &area, int gap)
{
    const QImage image = screen.copy(area).convertToFormat(QImage::Format_RGB32);
    // Dark on light whatever the host's colours (a dark theme, a highlighted
    // entry): each pixel by how far it stands out from its line's background.
    QImage contrastImage(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb background = lineBackground(image, y);
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = contrastImage.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = uchar(
                255 - qMin(255, ScreenIcon::colourDistance(line[x], background) * 255 / inkFull));
    }
    QStringList texts;
    const QList<QRect> found = runs(image, gap);
    for (const QRect &run : found)
        texts.append(ocr(contrastImage.copy(run.adjusted(-4, -4, 4, 4) & image.rect())));
    return texts;
}

QString MenuReader::ocr(const QImage &image)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("run.png"));
    const QImage grey =
        image.convertToFormat(QImage::Format_Grayscale8)
            .scaled(image.size() * ocrZoom, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scratch.isValid() || !grey.save(file))
        return {};
    QProcess tesseract;
    // One thread: a run is a few glyphs, and OpenMP's threads spin while they
    // wait for each other; on a loaded machine (the matrix reads its hosts'
    // menus side by side) a read then takes seconds instead of milliseconds,
    // up to the timeout below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(
        QStringLiteral("tesseract"),
        { file, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("7") });
    if (!tesseract.waitForFinished(30000)) {
        qWarning("tesseract read nothing within 30 s");
        return {};
    }
    return QString::fromUtf8(tesseract.readAllStandardOutput()).trimmed();
}

QString MenuReader::firstUnread(const QStringList &expected, const QStringList &read)
{
    auto next = read.cbegin();
    for (const QString &text : expected) {
        next = std::find(next, read.cend(), text);
        if (next == read.cend())
            return text;
        ++next;
    }
    return {};
}
