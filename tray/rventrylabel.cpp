// SPDX-License-Identifier: MIT
#include "rventrylabel.h"

#include <QMenu>
#include <QTextBoundaryFinder>
#include <qpa/qplatformmenu.h>

namespace {

// Of a shortened name, the characters kept from its start and from its end:
// the start names a conference, and the end tells apart names that share a
// long start ("... backend", "... frontend").
const int headCharacters = (rventrylabel::maxCharacters - 1) * 2 / 3;
const int tailCharacters = rventrylabel::maxCharacters - 1 - headCharacters;

// Whether the menu reaches a StatusNotifierItem host through Qt's own dbusmenu
// export (the tray of Qt's generic, GNOME and GTK themes, as on GNOME and
// Xfce). That export turns the text's first "&" (unless last) into dbusmenu's
// access-key "_" and passes every other "&" and every "_" on as it is, and
// dbusmenu reads an "&" as itself and an "_" as an access key. KDE's and
// LXQt's themes export through libdbusmenu-qt, which takes the text as a
// QAction's, and the XEmbed tray's QMenu has no platform menu. Qt picks the
// path when it builds the tray icon and sets the platform menu in
// setContextMenu(), so the path is known before the first entry is added.
bool exportedByQt(QMenu *menu)
{
    const QPlatformMenu *platformMenu = menu->platformMenu();
    return platformMenu && platformMenu->inherits("QDBusPlatformMenu");
}

} // namespace

QString rventrylabel::shortened(const QString &name)
{
    // Where the head ends, the tail begins, and how many characters there are.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    int headEnd = 0;
    while (characters.toNextBoundary() >= 0) {
        if (++count == headCharacters)
            headEnd = characters.position();
    }
    if (count <= maxCharacters)
        return name;
    characters.toEnd();
    for (int kept = 0; kept < tailCharacters; ++kept)
        characters.toPreviousBoundary();
    return name.left(headEnd) + QChar(0x2026) + name.mid(characters.position());
}

QString rventrylabel::withMark(const QString &text, bool marked)
{
    return marked ? QLatin1Char('*') + text : text;
}

QString rventrylabel::menuLabel(QMenu *menu, const QString &text)
{
    // Conference names are plain text: an "&" or "_" in one is a character to
    // show, not a mnemonic marker.
    QString label = text;
    // A menu draws whatever follows a tab in its shortcut column.
    label.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (!exportedByQt(menu))
        return label.replace(QLatin1Char('&'), QLatin1String("&&"));
    // Qt's export sends the first "&" of "&&" as "_&", which shows "&", and
    // every later "&" as itself.
    const int ampersand = int(label.indexOf(QLatin1Char('&')));
    if (ampersand >= 0)
        label.insert(ampersand, QLatin1Char('&'));
    return label.replace(QLatin1Char('_'), QLatin1String("__"));
}
