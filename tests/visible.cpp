#include "visible.h"

#include <QHash>
#include <QIcon>
#include <QImage>

namespace {

QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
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
        normal = imageOf(QIcon(QStringLiteral(":/icons/icon1.png")));
        alert = imageOf(QIcon(QStringLiteral(":/icons/icon2.png")));
        if (normal.isNull() || alert.isNull())
            return IconKind::Other;
    }

    // An icon keeps its cache key until it is replaced, so each icon the
    // plugin sets is drawn and compared once, not at every look.
    static QHash<qint64, IconKind> known;
    const auto found = known.constFind(icon.cacheKey());
    if (found != known.constEnd())
        return *found;
    const QImage image = imageOf(icon);
    const IconKind kind = image == normal ? IconKind::Normal
        : image == alert                  ? IconKind::Alert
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
