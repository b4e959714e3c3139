// SPDX-License-Identifier: MIT
#ifndef MENUREADER_H
#define MENUREADER_H

#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QStringList>

// A menu's text as a host draws it, read off a screenshot: each run of glyphs
// on a line (an entry's label; an icon beside it is a run of its own) read by
// tesseract's OCR, in reading order (at two or three scales, the reading the
// most agree on). A host draws labels in its own font and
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
    // The same for whole lines of text (a tooltip's, `area` its outline),
    // top to bottom: the words of a line read as one, however wide their
    // spaces; whatever touches the area's edge (the frame) is no text.
    static QStringList readLines(const QImage &screen, const QRect &area);
    // Where `text` is read in `area` of `screen`, as a run of its own, in
    // screen coordinates; null where it is not.
    static QRect locate(const QImage &screen, const QRect &area, const QString &text);
    // Lines read as the checks compare them: without their spaces (the
    // reader may see one more, or fewer, in a line read as a whole) and in
    // lower case (an "I" for an "i" in some fonts).
    static QStringList unspaced(QStringList lines);
    // The first of `expected` not read in its place, in order amid what else
    // was read there (an icon's run, a host's own text); empty when all are.
    static QString firstUnread(const QStringList &expected, const QStringList &read);

private:
    // Glyphs of a line closer than `gap` pixels make one run; `framed`:
    // patches that touch the image's edge are left out.
    static QList<QRect> runs(const QImage &source, int gap, bool framed);
    // Each run's text, and where it is in `area`.
    static QList<QPair<QRect, QString>> readRuns(const QImage &screen, const QRect &area, int gap,
                                                 bool framed);
    // tesseract's reading of each of `images` scaled up `zoom` times (empty
    // where nothing was read).
    static QStringList ocr(const QList<QImage> &images, int zoom);
};

#endif // MENUREADER_H
