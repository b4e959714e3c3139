// SPDX-License-Identifier: MIT
#include "visible.h"

#include <QHash>
#include <QIcon>
#include <QImage>

namespace {

// Whether the icon shows the PNG at the PNG's own size, where the plugin's
// icons show their PNGs as they are (they are drawn anew at other sizes).
// Compared premultiplied, as a pixmap holds it.
bool showsPng(const QIcon &icon, const QImage &png)
{
    return icon.pixmap(png.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
        png;
}

} // namespace

IconKind iconKind(const QIcon &icon)
{
    if (icon.isNull())
        return IconKind::Null;
    // Read while the plugin library is loaded: its resources hold the icons.
    static QImage normal;
    static QImage alert;
    if (normal.isNull() || alert.isNull()) {
        normal = QImage(QStringLiteral(":/icons/icon1.png"))
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        alert = QImage(QStringLiteral(":/icons/icon2.png"))
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (normal.isNull() || alert.isNull())
            return IconKind::Other;
    }

    // An icon keeps its cache key until it is replaced, so each icon the
    // plugin sets is drawn and compared once, not at every look.
    static QHash<qint64, IconKind> known;
    const auto found = known.constFind(icon.cacheKey());
    if (found != known.constEnd())
        return *found;
    const IconKind kind = showsPng(icon, normal) ? IconKind::Normal
        : showsPng(icon, alert)                  ? IconKind::Alert
                                                 : IconKind::Other;
    known.insert(icon.cacheKey(), kind);
    return kind;
}

const char *iconKindName(IconKind kind)
{
    switch (kind) {
    case IconKind::Null:
        return "no icon";
    case IconKind::Normal:
        return "normal icon";
    case IconKind::Alert:
        return "alert icon";
    case IconKind::Other:
        break;
    }
    return "unknown icon";
}
