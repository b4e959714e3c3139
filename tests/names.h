// SPDX-License-Identifier: MIT
#ifndef RAVLEN_NAMES_H
#define RAVLEN_NAMES_H

#include <QString>

// Conference names come from remote people: the one table of names no one
// would choose, and of long ones, with what a menu entry shows of each (its
// text column, as the user reads it, unmarked). For a _data() function: adds
// the columns "name" and "shown" and a row per name.
void addNameRows();

// What a menu entry shows of a conference's name, as the tests state it: the
// name, a tab in it read as a space; past 40 characters as the user sees them
// (grapheme clusters), its first 26 and its last 13 around an ellipsis.
QString entryName(const QString &name);

#endif // RAVLEN_NAMES_H
