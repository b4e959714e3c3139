// SPDX-License-Identifier: MIT
#ifndef SCENARIO_H
#define SCENARIO_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class Messenger;
class QMenu;

// The scripted run: joins three conferences, posts a message to two of them,
// then waits for the user (or a script's pointer click) to open the tray menu
// and to close it again, and quits. Each stage is announced on stdout as one
// line, "scenario: <stage> ...", for a script to follow:
//
//   scenario: ready window=<X id>              conferences joined, two alerted
//   scenario: menu-open menu=<X id> geometry=<w>x<h>+<x>+<y>
//   scenario: done                             the menu was closed
//
// Gives up (exit code 3) when the menu has not come and gone in time.
class Scenario final : public QObject
{
    Q_OBJECT

public:
    explicit Scenario(Messenger *messenger, QObject *parent = nullptr);
    ~Scenario() override = default;

    void start();

private:
    void step();
    static void announce(const QString &line);

    Q_DISABLE_COPY(Scenario)

    enum class Stage { Joining, Alerting, Settling, WaitingForMenu, MenuOpen };

    Messenger *m_messenger = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    Stage m_stage = Stage::Joining;
    int m_done = 0;
    QPointer<QMenu> m_menu;
};

#endif // SCENARIO_H
