// SPDX-License-Identifier: MIT
#include "shrinker.h"

QVector<int> shrinkFailure(const QVector<int> &failing,
                           const std::function<bool(const QVector<int> &)> &fails, int maxTries)
{
    QVector<int> current = failing;
    int tries = 0;
    const auto stillFails = [&](const QVector<int> &candidate) {
        ++tries;
        return fails(candidate);
    };

    // Drop one of `parts` chunks at a time; on success keep the smaller list
    // and coarsen, else refine until the chunks are single steps.
    int parts = 2;
    while (current.size() >= 2 && tries < maxTries) {
        const int chunk = int((current.size() + parts - 1) / parts);
        bool reduced = false;
        for (int start = 0; start < current.size() && tries < maxTries; start += chunk) {
            QVector<int> complement = current.mid(0, start);
            complement += current.mid(start + chunk);
            if (!complement.isEmpty() && stillFails(complement)) {
                current = complement;
                parts = qMax(parts - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            if (chunk == 1)
                break;
            parts = qMin(parts * 2, int(current.size()));
        }
    }

    // One-minimal: no single step can be left out.
    for (bool reduced = true; reduced && tries < maxTries;) {
        reduced = false;
        for (int i = int(current.size()) - 1; i >= 0 && current.size() > 1 && tries < maxTries;
             --i) {
            QVector<int> candidate = current;
            candidate.removeAt(i);
            if (stillFails(candidate)) {
                current = candidate;
                reduced = true;
            }
        }
    }
    return current;
}
