// SPDX-License-Identifier: MIT
#include "menureader.h"

#include "screenicon.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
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
// How far below (or above) its line's letters a flat glyph may lie: an
// underscore in DejaVu Sans at 10 points and up lies four pixels below.
const int flatReach = 5;
// Scaled up before reading: tesseract wants glyphs some 30 pixels high. A
// run is read at the first two zooms, and at the third where the two differ
// (tesseract now and then misreads a glyph at one scale: "*R&D" as "*RE&D"
// at 2.5 times, "dev_team" as "dev team" at 4): the reading two of them
// agree on is the run's.
const std::array<int, 3> ocrZooms { 3, 2, 4 };

// Catmull-Rom's weight for a sample `distance` away.
double cubicWeight(double distance)
{
    const double t = qAbs(distance);
    if (t < 1)
        return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2)
        return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

// `grey` (Format_Grayscale8) `zoom` times as large, by bicubic (Catmull-Rom)
// interpolation: tesseract misreads small glyphs scaled up bilinearly (Qt's
// smooth scaling) now and then, a "*" as a quote, an "m" as "rm".
QImage upscaled(const QImage &grey, int zoom)
{
    const int width = grey.width();
    const int height = grey.height();
    const auto source = [&](int x, int y) {
        return double(grey.constScanLine(qBound(0, y, height - 1))[qBound(0, x, width - 1)]);
    };
    // Each output column's (and row's) four source samples and their weights.
    const auto taps = [zoom](int out, int *first, std::array<double, 4> *weights) {
        const double at = (out + 0.5) / zoom - 0.5;
        *first = int(std::floor(at)) - 1;
        for (int i = 0; i < 4; ++i)
            (*weights)[i] = cubicWeight(at - (*first + i));
    };
    // Across, then down.
    QVector<double> across(width * zoom * height);
    for (int x = 0; x < width * zoom; ++x) {
        int first = 0;
        std::array<double, 4> weights {};
        taps(x, &first, &weights);
        for (int y = 0; y < height; ++y) {
            double sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += weights[i] * source(first + i, y);
            across[y * width * zoom + x] = sum;
        }
    }
    QImage result(width * zoom, height * zoom, QImage::Format_Grayscale8);
    for (int y = 0; y < height * zoom; ++y) {
        int first = 0;
        std::array<double, 4> weights {};
        taps(y, &first, &weights);
        uchar *line = result.scanLine(y);
        for (int x = 0; x < width * zoom; ++x) {
            double sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += weights[i] * across[qBound(0, first + i, height - 1) * width * zoom + x];
            line[x] = uchar(qBound(0.0, std::round(sum), 255.0));
        }
    }
    return result;
}

QRgb lineBackground(const QImage &image, int y)
{
    QHash<QRgb, int> counts;
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
        ++counts[line[x] | 0xff000000U];
    return ScreenIcon::mostCommon(counts);
}

// The texts of runs read.
QStringList texts(const QList<QPair<QRect, QString>> &runs)
{
    QStringList texts;
    for (const auto &run : runs)
        texts.append(run.second);
    return texts;
}

} // namespace

bool MenuReader::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty();
}

QList<QRect> MenuReader::runs(const QImage &source, int gap, bool framed)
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
    const QRect inside = image.rect().adjusted(1, 1, -1, -1);
    for (const ScreenIcon::Patch &patch : patches) {
        if (patch.box.height() <= maxGlyphHeight && (!framed || inside.contains(patch.box)))
            glyphs.append(patch.box);
    }

    // Lines: glyphs that share rows ("*" and "_" lie within their line's).
    // The letters first, then the flat glyphs, which join the line they lie
    // by ("_", "-", an "i"'s dot, which may stand higher than the capitals).
    std::sort(glyphs.begin(), glyphs.end(), [](const QRect &a, const QRect &b) {
        const bool aFlat = a.height() <= flatGlyph;
        const bool bFlat = b.height() <= flatGlyph;
        return aFlat != bFlat ? bFlat : a.top() < b.top();
    });
    QList<QList<QRect>> lines;
    QList<QPair<int, int>> extents; // top, bottom
    for (const QRect &glyph : qAsConst(glyphs)) {
        int found = -1;
        for (int i = 0; i < lines.size() && found < 0; ++i) {
            // A flat glyph may lie just below or above its line's letters.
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
    return texts(readRuns(screen, area, runGap, false));
}

QStringList MenuReader::readLines(const QImage &screen, const QRect &area)
{
    return texts(readRuns(screen, area, std::numeric_limits<int>::max(), true));
}

QStringList MenuReader::unspaced(QStringList lines)
{
    for (QString &line : lines)
        line = line.remove(QLatin1Char(' ')).toLower();
    return lines;
}

QRect MenuReader::locate(const QImage &screen, const QRect &area, const QString &text)
{
    const QList<QPair<QRect, QString>> runs = readRuns(screen, area, runGap, false);
    for (const auto &run : runs) {
        if (run.second == text)
            return run.first.translated(area.topLeft());
    }
    return {};
}

QList<QPair<QRect, QString>> MenuReader::readRuns(const QImage &screen, const QRect &area, int gap,
                                                  bool framed)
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
    const QList<QRect> found = runs(image, gap, framed);
    QList<QImage> glyphRuns;
    for (const QRect &run : found) {
        // The run alone on a blank margin: a frame's edge or the next line's
        // tops within the margin would read as glyphs.
        const QRect around = run.adjusted(-4, -4, 4, 4) & image.rect();
        QImage glyphs(around.size(), QImage::Format_Grayscale8);
        glyphs.fill(255);
        for (int y = run.top(); y <= run.bottom(); ++y) {
            std::copy_n(contrastImage.constScanLine(y) + run.left(), run.width(),
                        glyphs.scanLine(y - around.top()) + (run.left() - around.left()));
        }
        glyphRuns.append(glyphs);
    }
    const QStringList first = ocr(glyphRuns, ocrZooms[0]);
    const QStringList second = ocr(glyphRuns, ocrZooms[1]);
    QList<int> disputed;
    QList<QImage> disputedRuns;
    for (int index = 0; index < found.size(); ++index) {
        if (first.at(index) != second.at(index)) {
            disputed.append(index);
            disputedRuns.append(glyphRuns.at(index));
        }
    }
    const QStringList third = ocr(disputedRuns, ocrZooms[2]);
    QList<QPair<QRect, QString>> read;
    for (int index = 0; index < found.size(); ++index) {
        const int dispute = int(disputed.indexOf(index));
        const bool secondWins = dispute >= 0 && third.at(dispute) == second.at(index);
        read.append({ found.at(index), secondWins ? second.at(index) : first.at(index) });
    }
    return read;
}

QStringList MenuReader::ocr(const QList<QImage> &images, int zoom)
{
    // One tesseract for them all: it loads its model once, which a process
    // per run paid each time (some 90 ms, and a menu has dozens of runs).
    // It reads the files a list names as the pages of one document, and
    // writes a form feed between one page's text and the next's.
    QStringList unread;
    for (int index = 0; index < images.size(); ++index)
        unread.append(QString());
    if (images.isEmpty())
        return {};
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return unread;
    QStringList files;
    for (const QImage &image : images) {
        const QString file = scratch.filePath(QStringLiteral("run%1.png").arg(files.size()));
        if (!upscaled(image.convertToFormat(QImage::Format_Grayscale8), zoom).save(file))
            return unread;
        files.append(file);
    }
    QFile list(scratch.filePath(QStringLiteral("runs.txt")));
    if (!list.open(QIODevice::WriteOnly) ||
        list.write(files.join(QLatin1Char('\n')).toUtf8() + '\n') < 0)
        return unread;
    list.close();
    QProcess tesseract;
    // One thread: a run is a few glyphs, and OpenMP's threads spin while they
    // wait for each other; on a loaded machine (the matrix reads its hosts'
    // menus side by side) a read then takes seconds instead of milliseconds.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"),
                    { list.fileName(), QStringLiteral("stdout"), QStringLiteral("--psm"),
                      QStringLiteral("7") });
    if (!tesseract.waitForFinished(30000 + 1000 * int(images.size()))) {
        qWarning("tesseract read nothing in time");
        return unread;
    }
    QStringList pages =
        QString::fromUtf8(tesseract.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (pages.size() == images.size() + 1 && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    if (pages.size() != images.size()) {
        qWarning("tesseract read %d pages of %d", int(pages.size()), int(images.size()));
        return unread;
    }
    for (QString &page : pages)
        page = page.trimmed();
    return pages;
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
