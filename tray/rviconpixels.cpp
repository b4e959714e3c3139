// SPDX-License-Identifier: MIT
#include "rviconpixels.h"

QList<QSize> rviconpixels::sizes(rvicondrawing::Design design)
{
    QList<QSize> found;
    for (std::size_t i = 0; i < storedCount; ++i) {
        if (stored[i].design == design)
            found.append(QSize(stored[i].width, stored[i].height));
    }
    return found;
}

QImage rviconpixels::image(rvicondrawing::Design design, const QSize &size)
{
    for (std::size_t i = 0; i < storedCount; ++i) {
        const Stored &each = stored[i];
        if (each.design != design || QSize(each.width, each.height) != size)
            continue;
        // A QImage over the library's data, copied at once into memory of
        // its own: the wrapper never leaves this function.
        const QImage wrapped(reinterpret_cast<const uchar *>(each.pixels), each.width, each.height,
                             each.width * 4, QImage::Format_ARGB32);
        return wrapped.copy();
    }
    return {};
}
