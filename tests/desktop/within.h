// SPDX-License-Identifier: MIT
#ifndef RAVLEN_WITHIN_H
#define RAVLEN_WITHIN_H

#include <QElapsedTimer>
#include <QTest>

// Polls `condition` every `pollMs` for `ms` of real time: QTRY_* count only
// their own waits, not the time the condition takes (a look at the screen,
// a bus round trip).
template<typename Condition>
bool within(int ms, Condition condition, int pollMs = 20)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= ms)
            return false;
        QTest::qWait(pollMs);
    }
    return true;
}

#endif // RAVLEN_WITHIN_H
