// SPDX-License-Identifier: MIT
#include "modelrun.h"

#include "qtcompat.h"
#include "testhost.h"
#include "visible.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Upper bounds for a run. Steps that would exceed them become no-ops, which keeps long random
// sequences small.
const int maxWindows = 5;
const int maxTabs = 10;

// Names of remote origin: marks and mnemonics, markup, white space, other
// scripts, look-alikes, the empty name. The last one never names a tab.
const QStringList &namePool()
{
    static const QStringList pool = {
        QStringLiteral("alpha"),
        QStringLiteral("beta"),
        QStringLiteral("gamma"),
        QStringLiteral("*gamma"),
        QStringLiteral("Alpha"),
        QStringLiteral("alpha "),
        QStringLiteral("R&D"),
        QStringLiteral("&&"),
        QString(),
        QStringLiteral("<b>x</b>"),
        QStringLiteral("a\tb"),
        QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), // Hebrew, right to left
        QString::fromUtf8("\xf0\x9f\x98\x80 party"),
        QStringLiteral("ghost"),
    };
    return pool;
}

// Leaves out the last pool entry, so "ghost" is a name that events can carry but tabs cannot. The
// pool has 14 names: 13 gives "alpha" here and "ghost" in eventName.
QString tabName(quint32 r)
{
    return namePool().at(int(r % quint32(namePool().size() - 1)));
}

QString eventName(quint32 r)
{
    return namePool().at(int(r % quint32(namePool().size())));
}

QString quoted(const QString &name)
{
    QString text = name;
    // A raw tab would look like ordinary spacing in a failure message, so it is written as a
    // backslash and a t.
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString quoted(const QStringList &names)
{
    QStringList parts;
    for (const QString &name : names)
        parts.append(quoted(name));
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The item type for events that concern a conference. The NonConference step sends 31 and 33, its
// direct neighbours, among other types.
const quint8 conferenceType = 32;

} // namespace

// Merges another run's counters: amounts are summed, while the two maxima keep the larger value. A
// peak of 4 entries merged with one of 7 stays 7, not 11.
void ModelCounters::add(const ModelCounters &other)
{
    steps += other.steps;
    noOps += other.noOps;
    tabSwitches += other.tabSwitches;
    closesKept += other.closesKept;
    toggles += other.toggles;
    markedChoices += other.markedChoices;
    maxEntries = qMax(maxEntries, other.maxEntries);
    maxMarked = qMax(maxMarked, other.maxMarked);
    runs += other.runs;
    releasedRuns += other.releasedRuns;
}

QString ModelCounters::summary() const
{
    return QStringLiteral("%1 steps in %2 runs (%3 released); %4 had nothing to act on; "
                          "%5 menu choices switched tabs (%6 choices of a marked entry); "
                          "%7 closes kept the window hidden; %8 double clicks toggled it; "
                          "at most %9 entries, %10 marked")
        .arg(steps)
        .arg(runs)
        .arg(releasedRuns)
        .arg(noOps)
        .arg(tabSwitches)
        .arg(markedChoices)
        .arg(closesKept)
        .arg(toggles)
        .arg(maxEntries)
        .arg(maxMarked);
}

// Leaves the run unusable with m_error set when loading or init fails. The host string and the
// model's tray availability are set before init, so that plugin and model start from the same
// conditions.
ModelRun::ModelRun(bool windowsOutlivePlugin)
    : m_windowsOutlivePlugin(windowsOutlivePlugin)
{
    // Each object counts itself as one run, so that ModelCounters::add yields the number of runs.
    m_counters.runs = 1;
    m_error = m_loaded.error();
    if (!m_error.isEmpty())
        return;
    m_loaded.plugin()->setHostString(QStringLiteral("model profile"));
    m_model.setTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable());
    if (!m_loaded.plugin()->init(&m_host))
        m_error = QStringLiteral("init returned false");
    else if (m_host.subscriptions().size() != 5)
        m_error = QStringLiteral("init made %1 subscriptions").arg(m_host.subscriptions().size());
}

ModelRun::~ModelRun()
{
    // Unloads the plugin if the caller did not. What finish finds is lost on this path, so a test
    // must call finish itself to see it.
    if (!m_finished)
        finish();
}

// Applies one step to plugin and model, then updates the peaks from the model. Steps without
// effect count as steps too. The caller checks the outcome with differences.
QString ModelRun::apply(const Step &step)
{
    ++m_counters.steps;
    QString description = applyUnchecked(step);
    m_counters.maxEntries = qMax(m_counters.maxEntries, int(m_model.entries().size()));
    m_counters.maxMarked = qMax(m_counters.maxMarked, m_model.markedCount());
    return description;
}

// Turns the step's kind and its numbers a, b and c into one action, carried out on the real
// widgets or the fake host and then mirrored in m_model. The numbers are reduced modulo whatever
// exists at the moment, so arbitrary values are valid and the same sequence repeats the same
// choices. Returns a sentence for the failure log.
QString ModelRun::applyUnchecked(const Step &step)
{
    // Counts a step that found nothing to act on, so that the summary shows how much of a random
    // run was idle.
    const auto noOp = [this](const QString &why) {
        ++m_counters.noOps;
        return QStringLiteral("nothing (%1)").arg(why);
    };
    QSystemTrayIcon *tray = m_loaded.tray();

    switch (step.kind) {
    case Step::AnnounceNewWindow: {
        if (m_windows.size() >= maxWindows)
            return noOp(QStringLiteral("the host has %1 windows").arg(maxWindows));
        // Ids are not reused after a deletion, so a number in the log means the same window
        // throughout the run.
        const int id = m_nextWindowId++;
        QStringList tabs;
        // Each tab takes its name from the next byte upwards. With a = 2 and b = 0x0201, the first
        // uses 513, and 513 % 13 = 6 gives "R&D"; the second uses 2 and gives "gamma".
        for (quint32 i = 0; i < step.a % 3; ++i)
            tabs.append(tabName(step.b >> (8 * i)));
        const bool visible = step.c % 3 != 0;
        auto *window = new QTabWidget;
        window->setTabsClosable(true);
        for (const QString &tab : tabs)
            window->addTab(new QWidget, tab);
        if (visible)
            window->show();
        m_windows.insert(id, window);
        // The model must know the window before it is announced, because windowAnnounced passes
        // nothing but the id.
        m_model.windowMade(id, tabs, visible);
        m_host.sendWindowCreated(window);
        m_model.windowAnnounced(id);
        return QStringLiteral("new window #%1 with tabs %2, %3, announced")
            .arg(id)
            .arg(quoted(tabs))
            .arg(visible ? QStringLiteral("shown") : QStringLiteral("hidden"));
    }
    case Step::AnnounceAgain: {
        const int id = pickWindow(step.a);
        if (id < 0)
            return noOp(QStringLiteral("no window"));
        m_host.sendWindowCreated(window(id));
        m_model.windowAnnounced(id);
        return QStringLiteral("window #%1 announced again").arg(id);
    }
    case Step::AnnounceNull:
        // The model is not told, so differences will report whatever this event changes among the
        // things it compares.
        m_host.sendWindowCreated(nullptr);
        return QStringLiteral("window-created event with a null window");
    case Step::DeleteHeldWindow: {
        const int id = m_model.heldWindow();
        if (id < 0)
            return noOp(QStringLiteral("no window held"));
        // Covers both orders in which a host can delete the window and report it. The model gets
        // the same two calls either way, so the end state must not depend on the order.
        const bool reportFirst = step.a % 2 == 0;
        if (reportFirst)
            m_host.sendWindowDeleted();
        deleteWindow(id);
        if (!reportFirst)
            m_host.sendWindowDeleted();
        m_model.windowDestroyed(id);
        m_model.windowDeletedReported();
        return QStringLiteral("held window #%1 deleted, %2")
            .arg(id)
            .arg(reportFirst ? QStringLiteral("reported before")
                             : QStringLiteral("reported after"));
    }
    case Step::ReportDeletedOnly:
        // The window stays alive here, unlike in DeleteHeldWindow, so plugin and model must agree
        // on what the event alone does.
        m_host.sendWindowDeleted();
        m_model.windowDeletedReported();
        return QStringLiteral("window-deleted event, no window deleted");
    case Step::DestroyFormerWindow: {
        const int id = pickFormerWindow(step.a);
        if (id < 0)
            return noOp(QStringLiteral("no window besides the held one"));
        deleteWindow(id);
        m_model.windowDestroyed(id);
        return QStringLiteral("window #%1, not held, deleted unreported").arg(id);
    }
    case Step::AddTab:
    case Step::InsertTab: {
        const int id = pickWindow(step.a);
        if (id < 0)
            return noOp(QStringLiteral("no window"));
        QTabWidget *tabWidget = window(id);
        const int count = tabWidget->count();
        if (count >= maxTabs)
            return noOp(QStringLiteral("window #%1 has %2 tabs").arg(id).arg(maxTabs));
        const QString name = tabName(step.b);
        if (step.kind == Step::AddTab) {
            tabWidget->addTab(new QWidget, name);
            // The old count is the index of the new last tab: with 3 tabs the new one lands at
            // index 3.
            m_model.tabInserted(id, count, name);
            return QStringLiteral("tab %1 added at the end of window #%2")
                .arg(quoted(name))
                .arg(id);
        }
        // Besides having no place to insert before, an empty window would make the modulo below
        // divide by zero.
        if (count == 0)
            return noOp(QStringLiteral("window #%1 has no tab to insert before").arg(id));
        const int index = int(step.c % quint32(count));
        tabWidget->insertTab(index, new QWidget, name);
        m_model.tabInserted(id, index, name);
        return QStringLiteral("tab %1 inserted at %2 of %3 in window #%4")
            .arg(quoted(name))
            .arg(index)
            .arg(count)
            .arg(id);
    }
    case Step::CloseTab:
    case Step::ClickTab: {
        const int id = pickWindow(step.a);
        if (id < 0)
            return noOp(QStringLiteral("no window"));
        QTabWidget *tabWidget = window(id);
        if (tabWidget->count() == 0)
            return noOp(QStringLiteral("window #%1 has no tab").arg(id));
        const int index = int(step.c % quint32(tabWidget->count()));
        // The name must be read before the tab goes, since the event may be sent after the
        // removal, when the index belongs to another tab or to none.
        const QString name = tabWidget->tabText(index);
        if (step.kind == Step::ClickTab) {
            // The tab becomes current before the event goes out, so a plugin that looks at the
            // window while handling it sees the new tab.
            tabWidget->setCurrentIndex(index);
            m_model.tabClicked(id, index);
            m_host.sendTabActivated(name);
            m_model.tabActivated(name);
            return QStringLiteral("user makes tab %1 (%2) of window #%3 current")
                .arg(index)
                .arg(quoted(name))
                .arg(id);
        }
        const bool reportFirst = step.b % 2 == 0;
        if (reportFirst)
            m_host.sendTabClosed(name);
        // removeTab takes the page out of the widget without deleting it. The pointer is fetched
        // first, because widget(index) would return another page afterwards.
        QWidget *page = tabWidget->widget(index);
        tabWidget->removeTab(index);
        delete page;
        if (!reportFirst)
            m_host.sendTabClosed(name);
        m_model.tabRemoved(id, index);
        m_model.tabClosed(name);
        return QStringLiteral("user closes tab %1 (%2) of window #%3, %4")
            .arg(index)
            .arg(quoted(name))
            .arg(id)
            .arg(reportFirst ? QStringLiteral("reported before")
                             : QStringLiteral("reported after"));
    }
    case Step::Alert: {
        // Event names come from the whole pool, so the name may match several tabs, one tab or
        // none.
        const QString name = eventName(step.b);
        m_host.sendTabAlert(name);
        m_model.tabAlert(name);
        return QStringLiteral("alert on %1").arg(quoted(name));
    }
    case Step::Activate: {
        const QString name = eventName(step.b);
        m_host.sendTabActivated(name);
        m_model.tabActivated(name);
        return QStringLiteral("activation of %1").arg(quoted(name));
    }
    case Step::ReportTabClosed: {
        const QString name = eventName(step.b);
        m_host.sendTabClosed(name);
        m_model.tabClosed(name);
        return QStringLiteral("tab-closed event for %1, no tab removed").arg(quoted(name));
    }
    case Step::NonConference: {
        static const quint8 types[] = { 0, 1, 31, 33, 255 };
        // None of these types is conferenceType. The model is not told about the three events
        // below, so the plugin must ignore them.
        const quint8 type = types[step.c % 5];
        const QString name = eventName(step.b);
        switch (step.a % 3) {
        case 0:
            m_host.sendTabAlert(name, type);
            return QStringLiteral("alert on %1 of item type %2").arg(quoted(name)).arg(type);
        case 1:
            m_host.sendTabActivated(name, type);
            return QStringLiteral("activation of %1 of item type %2").arg(quoted(name)).arg(type);
        default:
            m_host.sendTabClosed(name, type);
            return QStringLiteral("tab-closed event for %1 of item type %2")
                .arg(quoted(name))
                .arg(type);
        }
    }
    case Step::OddEvent: {
        static const char *const events[] = {
            "Core/ChatWindow/TabbedConfsWindowCreated", "Core/ChatWindow/TabAlert",
            "Core/ChatWindow/TabActivatedByUser",       "Core/ChatWindow/TabClosed",
            "Core/ChatWindow/TabbedConfsWindowDeleted",
        };
        // Variant 0 sends the event without arguments, 1 with a single null argument, and 2 uses
        // an id outside the registered ones.
        const int variant = int(step.a % 3);
        const QString event = QString::fromLatin1(events[step.b % 5]);
        if (variant == 2) {
            // An id the plugin never registered, carrying a real item.
            ondrix_sdk_0_2::HostItem item { QString(), QString(), eventName(step.c), QString(),
                                            conferenceType };
            const auto id = quint16(100 + step.c % 1000);
            // Goes straight to the handler, since the host sends by event name and has none for
            // this id. The item lives on the stack, so the pointer is good just for this call.
            sendToHandler(id, { &item });
            return QStringLiteral("event with the unregistered id %1").arg(id);
        }
        const bool noArgument = variant == 0;
        if (noArgument)
            m_host.send(event, {});
        else
            m_host.send(event, { nullptr });
        // The deletion event reads no argument: it acts all the same.
        if (step.b % 5 == 4)
            m_model.windowDeletedReported();
        return QStringLiteral("%1 with %2")
            .arg(event)
            .arg(noArgument ? QStringLiteral("no argument") : QStringLiteral("a null argument"));
    }
    case Step::ChooseEntry: {
        if (!tray || !tray->contextMenu())
            return noOp(QStringLiteral("no tray menu"));
        const QList<QAction *> actions = tray->contextMenu()->actions();
        if (actions.isEmpty())
            return noOp(QStringLiteral("empty menu"));
        const int held = m_model.heldWindow();
        // Half the time an entry whose conference has a tab in the held
        // window, so that choices switch tabs often.
        QList<int> withTab;
        if (held >= 0) {
            const QStringList tabs = m_model.windows().value(held).tabs;
            for (int i = 0; i < m_model.entries().size(); ++i) {
                if (tabs.contains(m_model.entries().at(i).name))
                    withTab.append(i);
            }
        }
        // With an even b the choice falls on entries that have a tab. If those are entries 1 and
        // 3, a = 5 gives 5 % 2 = 1 and so entry 3. With an odd b, or no such entry, it is a modulo
        // the number of actions.
        const int index = step.b % 2 == 0 && !withTab.isEmpty()
            ? withTab.at(int(step.a % quint32(withTab.size())))
            : int(step.a % quint32(actions.size()));
        // withTab holds positions in the model's list, which can lie beyond a menu that is too
        // short. Stopping here avoids an out-of-range access; differences reports the mismatch.
        if (index >= actions.size())
            return noOp(QStringLiteral("the menu and the model differ"));
        const int currentBefore = held >= 0 ? m_model.windows().value(held).current : -1;
        const QString text = shownText(actions.at(index)->text());
        // Read before the trigger, so that it counts the mark the entry had at the moment of the
        // choice.
        if (index < m_model.entries().size() && m_model.entries().at(index).marked)
            ++m_counters.markedChoices;
        const int broughtBefore = m_model.broughtToFront();
        actions.at(index)->trigger();
        m_model.entryChosen(index);
        // A change in this count means that the model expects the held window in front, so the
        // real window must become active. Without a change no activation is waited for.
        if (m_model.broughtToFront() != broughtBefore)
            expectActivated(held);
        if (held >= 0 && m_model.windows().value(held).current != currentBefore)
            ++m_counters.tabSwitches;
        return QStringLiteral("menu entry %1 (%2) chosen").arg(index).arg(quoted(text));
    }
    case Step::ActivateTray: {
        if (!tray)
            return noOp(QStringLiteral("no tray"));
        // Half of the eight slots are double clicks, so that toggling the window is common; the
        // other reasons get one slot each.
        static const QSystemTrayIcon::ActivationReason reasons[] = {
            QSystemTrayIcon::DoubleClick, QSystemTrayIcon::DoubleClick,
            QSystemTrayIcon::DoubleClick, QSystemTrayIcon::DoubleClick,
            QSystemTrayIcon::Trigger,     QSystemTrayIcon::MiddleClick,
            QSystemTrayIcon::Context,     QSystemTrayIcon::Unknown,
        };
        const QSystemTrayIcon::ActivationReason reason = reasons[step.a % 8];
        QSystemTrayIcon *icon = tray;
        const int held = m_model.heldWindow();
        const bool visibleBefore = held >= 0 && m_model.windows().value(held).visible;
        // Whether the window is active is decided by the window system, so the model cannot work
        // it out and is told. It must be read before the signal, whose handling may change it.
        const bool heldActive = held >= 0 && window(held) && window(held)->isActiveWindow();
        const int broughtBefore = m_model.broughtToFront();
        // Emits the signal by hand, which reaches the plugin's slots without a real tray or mouse.
        emit icon->activated(reason);
        m_model.trayClicked(reason == QSystemTrayIcon::DoubleClick   ? TrayModel::Click::Double
                                : reason == QSystemTrayIcon::Trigger ? TrayModel::Click::Single
                                                                     : TrayModel::Click::Other,
                            heldActive);
        if (held >= 0 && m_model.windows().value(held).visible != visibleBefore)
            ++m_counters.toggles;
        if (m_model.broughtToFront() != broughtBefore)
            expectActivated(held);
        if (reason == QSystemTrayIcon::DoubleClick)
            return QStringLiteral("double click on the tray icon");
        return QStringLiteral("tray icon activated, reason %1").arg(int(reason));
    }
    case Step::CloseWindow: {
        const int id = pickWindow(step.a);
        if (id < 0)
            return noOp(QStringLiteral("no window"));
        // A hidden window that Qt 6 has already closed natively: close()
        // reaches neither the plugin nor the window, and the model stays.
        const bool expected = qtcompat::closeSendsNoEvent(window(id)) || m_model.closeRequested(id);
        const bool closed = window(id)->close();
        // An expected refusal means that the plugin keeps the window and hides it instead of
        // letting it close.
        if (!expected)
            ++m_counters.closesKept;
        // The return value is gone once the step ends, so a mismatch is stored for the next call
        // of differences.
        if (closed != expected) {
            m_stepDifferences.append(
                QStringLiteral("close() of window #%1 returned %2, expected %3")
                    .arg(id)
                    .arg(closed)
                    .arg(expected));
        }
        return QStringLiteral("close request on window #%1").arg(id);
    }
    case Step::ShowOrHideWindow: {
        const int id = pickWindow(step.a);
        if (id < 0)
            return noOp(QStringLiteral("no window"));
        QTabWidget *tabWidget = window(id);
        // Direct calls by the host, without an event to the plugin. The model's visible, minimized
        // and maximized flags have to follow them.
        switch (step.b % 4) {
        case 0:
            tabWidget->show();
            m_model.windowShown(id, true);
            return QStringLiteral("host shows window #%1").arg(id);
        case 1:
            tabWidget->hide();
            m_model.windowShown(id, false);
            return QStringLiteral("host hides window #%1").arg(id);
        case 2:
            tabWidget->showMinimized();
            m_model.windowMinimized(id);
            return QStringLiteral("host minimizes window #%1").arg(id);
        default:
            tabWidget->showMaximized();
            m_model.windowMaximized(id);
            return QStringLiteral("host maximizes window #%1").arg(id);
        }
    }
    case Step::SettingsPage: {
        ondrix_sdk_0_2::SimplePluginInterface *plugin = m_loaded.simplePlugin();
        switch (step.a % 4) {
        case 0:
            // Pages handed out earlier belong to the host from now on.
            m_hostsPages.append(plugin->settingsWidget());
            return QStringLiteral("host takes a settings page");
        case 1:
            plugin->removeSettingsWidget();
            return QStringLiteral("host drops the settings page");
        case 2:
            plugin->saveSettings();
            return QStringLiteral("host saves the settings");
        default:
            if (m_hostsPages.isEmpty())
                return noOp(QStringLiteral("the host holds no settings page"));
            // The pages are held as guarded pointers. One that was destroyed elsewhere is null by
            // now, and deleting null does nothing.
            delete m_hostsPages.takeFirst().data();
            return QStringLiteral("host deletes its oldest settings page");
        }
    }
    case Step::ProcessEvents:
        QCoreApplication::processEvents();
        // processEvents alone may leave deleteLater requests pending when no event loop is
        // running, so they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QStringLiteral("event loop runs");
    case Step::InitAgain:
        // The model is left alone: a repeated init must succeed and still leave five
        // subscriptions, not ten, without altering the state that differences compares.
        if (!m_loaded.plugin()->init(&m_host))
            m_stepDifferences.append(QStringLiteral("a second init returned false"));
        if (m_host.subscriptions().size() != 5) {
            m_stepDifferences.append(QStringLiteral("a second init left %1 subscriptions")
                                         .arg(m_host.subscriptions().size()));
        }
        return QStringLiteral("init again");
    case Step::Release:
        // Checked before the model changes, so that repeated releases count the run once.
        if (!m_model.released())
            ++m_counters.releasedRuns;
        m_loaded.plugin()->release();
        m_model.release();
        return QStringLiteral("release");
    case Step::KindCount:
        break;
    }
    return noOp(QStringLiteral("unknown step"));
}

// Compares the plugin and the host's widgets with the model and returns one sentence for each
// mismatch; an empty list means agreement. Call it after each step, so that a mismatch can be
// blamed on the step that caused it.
QStringList ModelRun::differences()
{
    // Mismatches noted while steps ran are taken over and cleared, so each is reported once.
    QStringList found = m_stepDifferences;
    m_stepDifferences.clear();
    const auto expect = [&found](bool ok, const QString &what) {
        if (!ok)
            found.append(what);
    };

    QSystemTrayIcon *tray = m_loaded.tray();
    QWidget *heldWindow = m_loaded.heldWindow();
    // The tray must exist until the release and be gone afterwards; either deviation counts.
    expect(bool(tray) != m_model.released(),
           QStringLiteral("tray exists: %1, expected %2")
               .arg(yesNo(tray))
               .arg(yesNo(!m_model.released())));

    const int held = m_model.heldWindow();
    // The model says -1 when no window is held, and the plugin must then hold a null pointer.
    QWidget *expectedWindow = held >= 0 ? window(held) : nullptr;
    expect(heldWindow == expectedWindow,
           QStringLiteral("the plugin holds %1, expected window #%2")
               .arg(heldWindow ? QStringLiteral("a window") : QStringLiteral("none"))
               .arg(held));

    if (tray && !tray->contextMenu()) {
        found.append(QStringLiteral("the tray has no context menu"));
    } else if (tray) {
        expect(tray->isVisible() == m_model.trayShown(),
               QStringLiteral("tray shown: %1, expected %2")
                   .arg(yesNo(tray->isVisible()))
                   .arg(yesNo(m_model.trayShown())));

        // The menu as the user reads it, entry by entry.
        const QList<QAction *> actions = tray->contextMenu()->actions();
        const QList<TrayModel::Entry> &entries = m_model.entries();
        QStringList shown;
        QStringList expectedShown;
        // Both sides are turned into the text a user reads before they are compared, so that a
        // mnemonic mark in an action's text does not count as a difference.
        for (QAction *action : actions)
            shown.append(shownText(action->text()));
        for (const TrayModel::Entry &entry : entries)
            expectedShown.append(TrayModel::shownEntryText(entry));
        expect(shown == expectedShown,
               QStringLiteral("menu reads %1, expected %2")
                   .arg(quoted(shown))
                   .arg(quoted(expectedShown)));
        // Stops at the shorter list. A difference in length has already been reported by the
        // comparison of the texts.
        for (int i = 0; i < qMin(actions.size(), entries.size()); ++i) {
            const IconKind kind = iconKind(actions.at(i)->icon());
            const IconKind expectedKind = entries.at(i).marked ? IconKind::Alert : IconKind::Normal;
            expect(kind == expectedKind,
                   QStringLiteral("entry %1 shows the %2, expected the %3")
                       .arg(quoted(entries.at(i).name))
                       .arg(QLatin1String(iconKindName(kind)))
                       .arg(QLatin1String(iconKindName(expectedKind))));
            // The action's data must hold the exact name, because the visible text can differ from
            // it, as it may for "R&D" or "a\tb".
            expect(actions.at(i)->data().toString() == entries.at(i).name,
                   QStringLiteral("entry %1 carries the name %2")
                       .arg(i)
                       .arg(quoted(actions.at(i)->data().toString())));
        }

        const int marked = m_model.markedCount();
        expect(m_loaded.probe().alertCount() == marked,
               QStringLiteral("the tray counts %1 alerts, expected %2")
                   .arg(m_loaded.probe().alertCount())
                   .arg(marked));
        const IconKind trayIcon = iconKind(tray->icon());
        // One marked entry is enough for the alert icon; the normal icon returns when the last
        // mark goes.
        const IconKind expectedTrayIcon = marked != 0 ? IconKind::Alert : IconKind::Normal;
        expect(trayIcon == expectedTrayIcon,
               QStringLiteral("tray shows the %1, expected the %2")
                   .arg(QLatin1String(iconKindName(trayIcon)))
                   .arg(QLatin1String(iconKindName(expectedTrayIcon))));

        // The tray's own bookkeeping: a flag for each entry, set for the
        // marked ones, and their count, which the tray icon follows.
        found.append(bookkeepingFaults(m_loaded.probe()));
    }

    // Every window of the host, held or not.
    QList<int> liveIds;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        // deleteWindow removes the map entry together with the window, so an entry whose pointer
        // is null was destroyed by someone else.
        if (it.value())
            liveIds.append(it.key());
        else
            found.append(
                QStringLiteral("window #%1 was deleted behind the host's back").arg(it.key()));
    }
    expect(liveIds == m_model.windows().keys(), QStringLiteral("the host's windows differ"));
    for (int id : liveIds) {
        // Ids the model does not know were reported just above; value() would give a default
        // window and cause misleading follow-up messages.
        if (!m_model.windows().contains(id))
            continue;
        const TrayModel::Window &expected = m_model.windows().value(id);
        QTabWidget *tabWidget = window(id);
        QStringList tabs;
        for (int i = 0; i < tabWidget->count(); ++i)
            tabs.append(tabWidget->tabText(i));
        expect(tabs == expected.tabs,
               QStringLiteral("window #%1 has tabs %2, expected %3")
                   .arg(id)
                   .arg(quoted(tabs))
                   .arg(quoted(expected.tabs)));
        expect(tabWidget->currentIndex() == expected.current,
               QStringLiteral("window #%1 shows tab %2, expected %3")
                   .arg(id)
                   .arg(tabWidget->currentIndex())
                   .arg(expected.current));
        expect(tabWidget->isVisible() == expected.visible,
               QStringLiteral("window #%1 shown: %2, expected %3")
                   .arg(id)
                   .arg(yesNo(tabWidget->isVisible()))
                   .arg(yesNo(expected.visible)));
        expect(tabWidget->isMinimized() == expected.minimized,
               QStringLiteral("window #%1 minimized: %2, expected %3")
                   .arg(id)
                   .arg(yesNo(tabWidget->isMinimized()))
                   .arg(yesNo(expected.minimized)));
        expect(tabWidget->isMaximized() == expected.maximized,
               QStringLiteral("window #%1 maximized: %2, expected %3")
                   .arg(id)
                   .arg(yesNo(tabWidget->isMaximized()))
                   .arg(yesNo(expected.maximized)));
    }
    return found;
}

// Ends the run by taking the plugin down as a host would, and returns what went wrong on the way.
// The order is fixed: windows (unless they are to outlive the plugin), plugin object, settings
// pages, library, remaining windows. After a failed start it does nothing.
QStringList ModelRun::finish()
{
    m_finished = true;
    QStringList found;
    if (!m_error.isEmpty())
        return found;

    if (!m_windowsOutlivePlugin) {
        const bool held = m_model.heldWindow() >= 0;
        // keys() returns a separate list, so deleteWindow can take entries out of the map during
        // the loop.
        for (int id : m_windows.keys())
            deleteWindow(id);
        // One report covers the held window; the others go unreported, as in DestroyFormerWindow.
        if (held)
            m_host.sendWindowDeleted();
    }

    // The host drops the plugin: the SDK base must unsubscribe it.
    ondrix_sdk_0_2::EventHandler *handler = m_loaded.handler();
    m_loaded.deleteInstance();
    // The handler pointer was taken before the deletion and serves just as an address to look up;
    // it must not be dereferenced any more.
    if (!m_host.removedHandlers().contains(handler))
        found.append(QStringLiteral("the deleted plugin never called removeEventHandler"));
    if (!m_host.subscriptions().isEmpty())
        found.append(QStringLiteral("the deleted plugin is still subscribed"));
    // Settings pages the host took may outlive the plugin object, not the
    // library that holds their code.
    for (const QPointer<QWidget> &page : qAsConst(m_hostsPages))
        delete page.data();
    m_hostsPages.clear();
    // Unloading comes after the last object whose code is in the library has been deleted; a later
    // destructor call would jump into unmapped code.
    m_loaded.unload();

    // Windows that outlive the plugin go on working without it.
    for (int id : m_windows.keys()) {
        QTabWidget *tabWidget = window(id);
        if (!tabWidget)
            continue;
        // Adding a tab, showing and closing make the window send its signals and events. Anything
        // of the plugin still attached to it would now run unloaded code. The close must succeed,
        // as nobody is left to refuse it. If the windows were deleted above, the map is empty and
        // the loop does nothing.
        tabWidget->addTab(new QWidget, QStringLiteral("after"));
        tabWidget->show();
        if (!tabWidget->close())
            found.append(
                QStringLiteral("window #%1 refused to close after the plugin was gone").arg(id));
        deleteWindow(id);
    }
    // Delivers deletions still queued by deleteLater, so that they do not spill over into the next
    // run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return found;
}

// Waits, with the event loop running, until the window is active or the default time of QTest is
// over. Activation arrives asynchronously from the window system, so checking at once could fail
// for no reason. A window that no longer exists is passed over.
void ModelRun::expectActivated(int id)
{
    QTabWidget *tabWidget = window(id);
    if (tabWidget && !QTest::qWaitForWindowActive(tabWidget))
        m_stepDifferences.append(
            QStringLiteral("window #%1 brought to the front but not activated").arg(id));
}

QTabWidget *ModelRun::window(int id) const
{
    // Null both for an unknown id and for a window that has been destroyed.
    return m_windows.value(id).data();
}

// Mostly the held window; now and then any of the host's windows.
int ModelRun::pickWindow(quint32 r) const
{
    const int held = m_model.heldWindow();
    if (held >= 0 && r % 4 != 0)
        return held;
    const QList<int> ids = m_windows.keys();
    // With a held window, r is a multiple of 4 here, so r % 4 windows would always pick the first;
    // dividing by 4 first gives each a turn. With ids 1, 2 and 4 and r = 8, 8 / 4 = 2 picks id 4.
    // Without windows the result is -1.
    return ids.isEmpty() ? -1 : ids.at(int((r / 4) % quint32(ids.size())));
}

int ModelRun::pickFormerWindow(quint32 r) const
{
    QList<int> ids = m_windows.keys();
    // When no window is held this looks for -1, finds nothing and leaves the whole list to choose
    // from.
    ids.removeOne(m_model.heldWindow());
    return ids.isEmpty() ? -1 : ids.at(int(r % quint32(ids.size())));
}

void ModelRun::deleteWindow(int id)
{
    // The entry leaves the map before the window is deleted, so code that runs during the
    // destruction no longer finds it there.
    delete m_windows.take(id).data();
}

// Calls the plugin's event handler directly, past the host's list of subscriptions, so that an id
// without a subscription can reach it.
void ModelRun::sendToHandler(quint16 id, const QVector<void *> &args)
{
    ondrix_sdk_0_2::HostEvent event { id, args };
    m_loaded.handler()->processEvent(event);
}
