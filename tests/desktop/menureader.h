// SPDX-License-Identifier: MIT
#ifndef MENUREADER_H
#define MENUREADER_H

#include <QImage>
#include <QRect>
#include <QStringList>

// A menu's text as a host draws it, read off a screenshot: each run of glyphs
// on a line (an entry's label; an icon beside it is a run of its own) read by
// tesseract's OCR, in reading order. A host draws labels in its own font and
// colours, so the runs are found from the picture alone: whatever stands out
// from its line's most common colour.
class MenuReader final
{
public:
    // Whether tesseract is there to read with.
    static bool available();
    // The runs in `area` of `screen`, top to bottom, left to right: the text
    // read from each (empty where nothing legible was read).
    static QStringList read(const QImage &screen, const QRect &area);
    // The same for whole lines of text (a tooltip's), top to bottom: the
    // words of a line read as one, however wide their spaces.
    static QStringList readLines(const QImage &screen, const QRect &area);
    // The first of `expected` not read in its place, in order amid what else
    // was read there (an icon's run, a host's own text); empty when all are.
    static QString firstUnread(const QStringList &expected, const QStringList &read);

private:
    // Glyphs of a line closer than `gap` pixels make one run.
    static QList<QRect> runs(const QImage &source, int gap);
    static QStringList readRuns(const QImage &screen, const QRect &area, int gap);
    static QString ocr(const QImage &image);
};

#endif // MENUREADER_H
