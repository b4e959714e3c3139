// SPDX-License-Identifier: MIT
// What a user sees of a menu entry or an icon, read back from Qt objects.
#ifndef RAVLEN_VISIBLE_H
#define RAVLEN_VISIBLE_H

#include <QString>

class QIcon;

enum class IconKind { Null, Normal, Alert, Other };

// Which of the plugin's two icons `icon` draws. Needs the plugin library
// loaded the first time (its resources hold the icons).
IconKind iconKind(const QIcon &icon);
const char *iconKindName(IconKind kind);

#endif // RAVLEN_VISIBLE_H
