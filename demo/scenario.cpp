// SPDX-License-Identifier: MIT
#include "scenario.h"

#include "conferencewindow.h"
#include "messenger.h"

#include <QApplication>
#include <QMenu>
#include <QStringList>

#include <cstdio>

namespace {

// Names as remote people pick them: the "&" must show as it is.
QStringList conferenceNames()
{
    // The order counts: step() treats the first as the one in view and alerts the other two.
    return { QStringLiteral("Ravlen developers"), QStringLiteral("R&D lab"),
             QStringLiteral("Coffee corner") };
}

const int stepMilliseconds = 300;
const qint64 giveUpMilliseconds = 60'000;

} // namespace

Scenario::Scenario(Messenger *messenger, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
{
    // The timer repeats, and its first tick comes one interval after start(), not at once.
    m_timer.setInterval(stepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &Scenario::step);
}

void Scenario::start()
{
    m_clock.start();
    m_timer.start();
}

void Scenario::step()
{
    // Checked ahead of every stage, so the 60 seconds cover the whole run and not just the wait
    // for the menu.
    if (m_clock.hasExpired(giveUpMilliseconds)) {
        announce(QStringLiteral("failed: the tray menu was not opened and closed in time"));
        QCoreApplication::exit(3);
        return;
    }

    const QStringList names = conferenceNames();
    // One action per tick. With 300 ms ticks the joins come at about 300, 600 and 900 ms, the
    // alerts at 1200 and 1500, the ready line at 1800, and the first look for a menu at 2100.
    switch (m_stage) {
    case Stage::Joining:
        m_messenger->joinConference(names.at(m_done));
        // Clear of the control window and of the tray menu's place.
        if (m_done == 0 && m_messenger->window()) {
            m_messenger->window()->move(520, 220);
            m_messenger->sendMessage(names.first(),
                                     QStringLiteral("Morning! Trying the tray plugin: "
                                                    "right-click its icon, top right."));
        }
        if (++m_done == names.size()) {
            m_stage = Stage::Alerting;
            // The counter is shared by the stages, so it restarts at 0 for the alerts.
            m_done = 0;
        }
        break;
    case Stage::Alerting: {
        // The second and third conferences hear from someone.
        const QString &name = names.at(m_done + 1);
        m_messenger->receiveMessage(name, QStringLiteral("Alice"),
                                    QStringLiteral("Anyone around in %1?").arg(name));
        // m_done takes the values 0 and 1 here, which pick names 1 and 2; a third alert would run
        // past the list.
        if (++m_done == 2)
            m_stage = Stage::Settling;
        break;
    }
    case Stage::Settling:
        // The first conference is the one in view, as a user would have it.
        if (ConferenceWindow *window = m_messenger->window())
            window->setCurrentIndex(0);
        // The id is printed in base 16 without padding, and as 0x0 if there is no window.
        announce(QStringLiteral("ready window=0x%1")
                     .arg(m_messenger->window() ? m_messenger->window()->winId() : 0, 0, 16));
        m_stage = Stage::WaitingForMenu;
        break;
    case Stage::WaitingForMenu:
        // The cast gives null when no popup is open or the popup is not a menu, and the stage then
        // simply waits for the next tick.
        m_menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (m_menu && m_menu->isVisible()) {
            const QRect geometry = m_menu->geometry();
            // A menu 180 wide and 120 high at x 1000, y 30 is announced as
            // geometry=180x120+1000+30.
            announce(QStringLiteral("menu-open menu=0x%1 geometry=%2x%3+%4+%5")
                         .arg(m_menu->winId(), 0, 16)
                         .arg(geometry.width())
                         .arg(geometry.height())
                         .arg(geometry.x())
                         .arg(geometry.y()));
            m_stage = Stage::MenuOpen;
        }
        break;
    case Stage::MenuOpen:
        // The guarded pointer turns null if the menu is deleted, so a destroyed menu counts as
        // closed just like a hidden one.
        if (!m_menu || !m_menu->isVisible()) {
            announce(QStringLiteral("done"));
            m_timer.stop();
            QCoreApplication::exit(0);
        }
        break;
    }
}

void Scenario::announce(const QString &line)
{
    std::printf("scenario: %s\n", qPrintable(line));
    // Output to a pipe is usually buffered in blocks; without the flush a following script would
    // not see the line in time.
    std::fflush(stdout);
}
