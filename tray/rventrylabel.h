// SPDX-License-Identifier: MIT
#ifndef RVENTRYLABEL_H
#define RVENTRYLABEL_H

#include <QString>

class QMenu;

// What a conference's menu entry shows of its name, and how the label is
// written for the menu. Names come from remote people and may be of any
// length: a menu shows at most maxCharacters of one, so that the menu stays
// narrower than the screen on every tray host, and the user reads its start
// and its end. Only the label is shortened: the tray still knows the
// conference, finds its tab and matches the host's events by the full name.
class rventrylabel final
{
public:
    // Characters as the user sees them (grapheme clusters: a letter with its
    // accents, an emoji sequence, a surrogate pair each count one). At the
    // tray hosts' default fonts 40 of the widest (emoji, "W") make a menu
    // two thirds of a 1024-pixel screen wide, 40 of an ordinary sentence a
    // third (docs/desktops.md, "Long names").
    static constexpr int maxCharacters = 40;

    // The name as a menu and the tooltip show it: unchanged up to
    // maxCharacters; longer, its first and its last characters around an
    // ellipsis, maxCharacters in all. Never cut inside a character.
    static QString shortened(const QString &name);
    // `text` with the mark of a conference with new messages ("*") first.
    static QString withMark(const QString &text, bool marked);
    // What a marked or unmarked conference's entry reads.
    static QString entryText(const QString &name, bool marked)
    {
        return withMark(shortened(name), marked);
    }
    // `text` as a QAction's label in `menu`, so that the menu shows it as the
    // plain text it is, whichever way the menu reaches the user.
    static QString menuLabel(QMenu *menu, const QString &text);
};

#endif // RVENTRYLABEL_H
