// SPDX-License-Identifier: MIT
// Delta debugging over a failing step list.
#ifndef RAVLEN_SHRINKER_H
#define RAVLEN_SHRINKER_H

#include <QVector>

#include <functional>

// The smallest sub-list of `failing` (indices into a step list, kept in
// order) that `fails` still accepts: ddmin's complement search, then single
// removals until no one step can go. `fails(failing)` must be true. Stops
// after `maxTries` calls of `fails`, returning the smallest list found.
QVector<int> shrinkFailure(const QVector<int> &failing,
                           const std::function<bool(const QVector<int> &)> &fails,
                           int maxTries = 4000);

#endif // RAVLEN_SHRINKER_H
