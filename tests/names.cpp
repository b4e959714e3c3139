// SPDX-License-Identifier: MIT
#include "names.h"

#include <QTest>
#include <QTextBoundaryFinder>

// Works out what a menu entry should show of a name, and fills a test table with names and their
// expected texts. entryName finds the grapheme boundaries of the name, cuts at them if it is too
// long, and turns tabs into spaces last. addNameRows does not call entryName: its long results are
// spelled out by hand, so a change to the limit or to the kept lengths has to be made in both.
QString entryName(const QString &name)
{
    // Entry i is the UTF-16 offset where character i starts, and the last entry is the end of the
    // name. The 0 is put in by hand because the finder reports only boundaries after its start.
    QList<int> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    while (finder.toNextBoundary() >= 0)
        boundaries.append(finder.position());
    QString shown = name;
    // n characters have n + 1 boundaries. An empty name leaves just the 0, so it counts as 0
    // characters and is not cut.
    const int characters = int(boundaries.size()) - 1;
    if (characters > 40) {
        // 26 + 1 + 13 makes 40 characters. With 41, the tail starts at character 28, so characters
        // 26 and 27 give way to the ellipsis.
        shown =
            name.left(boundaries.at(26)) + QChar(0x2026) + name.mid(boundaries.at(characters - 13));
    }
    return shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

void addNameRows()
{
    // QTest needs the columns before the first row, and each row must stream its values in this
    // order and with these types.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    const auto row = [](const char *tag, const QString &name, const QString &shown) {
        QTest::newRow(tag) << name << shown;
    };
    const auto same = [&row](const char *tag, const QString &name) { row(tag, name, name); };

    same("empty", QString());
    same("ampersand", QStringLiteral("R&D"));
    // Qt menus read "&" as a mnemonic marker, so an unescaped one would vanish from the text.
    same("lone ampersand", QStringLiteral("&"));
    same("leading ampersand", QStringLiteral("&x"));
    same("doubled ampersand", QStringLiteral("a&&b"));
    same("trailing ampersand", QStringLiteral("end&"));
    same("underscore", QStringLiteral("dev_team"));
    same("underscores and ampersand", QStringLiteral("_a&b__"));
    row("tab character", QStringLiteral("a\tb"), QStringLiteral("a b"));
    // Three characters with the NUL in the middle: code that stops at a terminator would show only
    // "a".
    same("NUL character", QStringLiteral("a") + QChar(ushort(0)) + QStringLiteral("b"));
    same("line feed", QStringLiteral("two\nlines"));
    same("right to left", QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")); // Hebrew
    // U+202E, then Latin.
    // NOLINTNEXTLINE(misc-misleading-bidirectional): the override is the input under test.
    const QString overridden = QString::fromUtf8("\xe2\x80\xae"
                                                 "gnp.exe");
    same("right-to-left override", overridden);
    same("emoji", QString::fromUtf8("\xf0\x9f\x98\x80 party"));
    const QString family = QString::fromUtf8( // man, ZWJ, woman, ZWJ, girl
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
    // Five code points in eight UTF-16 units, but one character to the user.
    same("emoji sequence", family);
    // Half a pair is not valid UTF-16, so a detour through UTF-8 would not bring it back.
    same("lone surrogate", QString(QChar(0xd800)));
    same("bold markup", QStringLiteral("<b>x</b>"));
    same("image markup", QStringLiteral("<img src=x>"));
    same("link markup", QStringLiteral("<a href=\"http://x\">y</a>"));
    same("html entity", QStringLiteral("&amp;&lt;"));
    same("leading mark", QStringLiteral("*starred"));
    same("only spaces", QStringLiteral("   "));

    // Long names: the first 26 and the last 13 characters around an
    // ellipsis, 40 in all; up to 40, the name.
    same("40 characters", QString(40, QLatin1Char('x')));
    // The head takes 20 + 1 + 5 characters and the tail 13, so two of the twenty "z" are lost.
    row("41 characters",
        QString(20, QLatin1Char('a')) + QLatin1Char('m') + QString(20, QLatin1Char('z')),
        QString(20, QLatin1Char('a')) + QLatin1Char('m') + QString(5, QLatin1Char('z')) + ellipsis +
            QString(13, QLatin1Char('z')));
    row("200 characters",
        QStringLiteral("Weekly planning for the release of the new backend services and the "
                       "migration of all customer accounts to the new cluster, with notes from "
                       "every team lead and the open questions for the steering group"),
        QStringLiteral("Weekly planning for the re") + ellipsis + QStringLiteral("teering group"));
    row("100,000 characters", QString(100000, QLatin1Char('x')),
        QString(26, QLatin1Char('x')) + ellipsis + QString(13, QLatin1Char('x')));
    // A "*" that belongs to the name counts towards the 26 like any other character.
    row("long, a leading mark", QLatin1Char('*') + QString(59, QLatin1Char('s')),
        QLatin1Char('*') + QString(25, QLatin1Char('s')) + ellipsis +
            QString(13, QLatin1Char('s')));
    // Escaped after it is shortened: each "&" and "_" is one character.
    row("long, ampersands and underscores",
        QString(30, QLatin1Char('&')) + QString(30, QLatin1Char('_')),
        QString(26, QLatin1Char('&')) + ellipsis + QString(13, QLatin1Char('_')));
    // 60 characters: the head is 13 whole pairs, while the tail starts at character 47, a tab, and
    // so begins and ends with a space.
    row("long, tabs", QStringLiteral("a\t").repeated(30),
        QStringLiteral("a ").repeated(13) + ellipsis + QStringLiteral(" a").repeated(6) +
            QLatin1Char(' '));
    // Tags get no special treatment: "<b>" uses 3 of the first 26 characters and "</b>" 4 of the
    // last 13.
    row("long markup",
        QStringLiteral("<b>") + QString(60, QLatin1Char('b')) + QStringLiteral("</b>"),
        QStringLiteral("<b>") + QString(23, QLatin1Char('b')) + ellipsis +
            QString(9, QLatin1Char('b')) + QStringLiteral("</b>"));
    const QString hebrew = QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d "); // 5 characters
    // Of 60 characters, the head is five words and one letter; the tail is the last 3 characters
    // of a word, its space included, and two more words.
    row("long, right to left", hebrew.repeated(12),
        hebrew.repeated(5) + hebrew.left(1) + ellipsis + hebrew.right(3) + hebrew.repeated(2));
    // Never cut inside what the user sees as one character: a surrogate
    // pair, an emoji sequence, a letter and its accents.
    const QString grin = QString::fromUtf8("\xf0\x9f\x98\x80");
    // Each emoji takes two UTF-16 units, so a cut that counted units would keep 13 of them in
    // front instead of 26.
    row("long, emoji", grin.repeated(50), grin.repeated(26) + ellipsis + grin.repeated(13));
    row("long, emoji sequences", family.repeated(50),
        family.repeated(26) + ellipsis + family.repeated(13));
    const QString accented = QString::fromUtf8("e\xcc\x81\xcc\xa7"); // e, acute, cedilla
    row("long, combining marks", accented.repeated(50),
        accented.repeated(26) + ellipsis + accented.repeated(13));
    // The spaces next to the ellipsis stay; nothing is trimmed.
    row("long, only spaces", QString(200, QLatin1Char(' ')),
        QString(26, QLatin1Char(' ')) + ellipsis + QString(13, QLatin1Char(' ')));
}
