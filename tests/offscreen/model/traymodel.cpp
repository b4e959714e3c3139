// SPDX-License-Identifier: MIT
#include "traymodel.h"

QString TrayModel::entryText(const Entry &entry)
{
    return entry.marked ? QLatin1Char('*') + entry.name : entry.name;
}

QString TrayModel::shownEntryText(const Entry &entry)
{
    return entryText(entry).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

void TrayModel::windowMade(int id, const QStringList &tabs, bool visible)
{
    Window window;
    window.tabs = tabs;
    window.current = tabs.isEmpty() ? -1 : 0;
    window.visible = visible;
    m_windows.insert(id, window);
}

void TrayModel::windowDestroyed(int id)
{
    m_windows.remove(id);
}

// The tray shows from the announcement on; tabs the window already holds get
// no entry from it.
void TrayModel::windowAnnounced(int id)
{
    m_held = id;
    if (!m_released)
        m_trayShown = true;
}

// The event names no window: whichever the plugin holds is let go.
void TrayModel::windowDeletedReported()
{
    m_held = -1;
    if (!m_released)
        m_trayShown = false;
}

void TrayModel::tabInserted(int id, int index, const QString &name)
{
    Window &window = m_windows[id];
    window.tabs.insert(index, name);
    if (window.tabs.size() == 1)
        window.current = 0;
    else if (index <= window.current)
        ++window.current;

    // The tab's close button joins the tab bar: the held window's last tab
    // gets an entry if it has none, whichever tab was inserted.
    if (id == m_held && !m_released && indexOfEntry(window.tabs.last()) < 0)
        m_entries.append({ window.tabs.last(), false });
}

void TrayModel::tabRemoved(int id, int index)
{
    Window &window = m_windows[id];
    window.tabs.removeAt(index);
    if (window.tabs.isEmpty())
        window.current = -1;
    else if (index == window.current)
        window.current = qMin(index, int(window.tabs.size()) - 1);
    else if (index < window.current)
        --window.current;
}

void TrayModel::tabClicked(int id, int index)
{
    m_windows[id].current = index;
}

// An alert must reach the user even for a conference whose tab was never
// seen being added: such a name gets its entry, marked, at the end.
void TrayModel::tabAlert(const QString &name)
{
    if (m_released)
        return;
    const int index = indexOfEntry(name);
    if (index < 0)
        m_entries.append({ name, true });
    else
        m_entries[index].marked = true;
}

void TrayModel::tabActivated(const QString &name)
{
    if (m_released)
        return;
    const int index = indexOfEntry(name);
    if (index >= 0)
        m_entries[index].marked = false;
}

void TrayModel::tabClosed(const QString &name)
{
    if (m_released)
        return;
    const int index = indexOfEntry(name);
    if (index >= 0)
        m_entries.removeAt(index);
}

void TrayModel::windowShown(int id, bool visible)
{
    m_windows[id].visible = visible;
}

// QWidget::showMinimized keeps a maximized window's maximized state.
void TrayModel::windowMinimized(int id)
{
    Window &window = m_windows[id];
    window.visible = true;
    window.minimized = true;
}

void TrayModel::windowMaximized(int id)
{
    Window &window = m_windows[id];
    window.visible = true;
    window.minimized = false;
    window.maximized = true;
}

void TrayModel::release()
{
    m_released = true;
    m_trayShown = false;
}

void TrayModel::trayClicked(Click click, bool heldActive)
{
    if (m_released)
        return;
    switch (click) {
    case Click::Single:
        if (m_singleClickPending) {
            m_singleClickPending = false;
            m_pairToggled = true;
            toggleHeldWindow(m_inFrontAtFirstClick);
        } else {
            m_singleClickPending = true;
            m_inFrontAtFirstClick = heldInFront(heldActive);
        }
        break;
    case Click::Double:
        if (!m_pairToggled)
            toggleHeldWindow(m_singleClickPending ? m_inFrontAtFirstClick
                                                  : heldInFront(heldActive));
        m_singleClickPending = false;
        m_pairToggled = false;
        break;
    case Click::Other:
        m_singleClickPending = false;
        break;
    }
}

bool TrayModel::heldInFront(bool heldActive) const
{
    if (m_held < 0)
        return false;
    const Window &window = m_windows.value(m_held);
    return window.visible && !window.minimized && heldActive;
}

void TrayModel::toggleHeldWindow(bool inFront)
{
    if (!holdsWindowAndTray())
        return;
    if (inFront)
        m_windows[m_held].visible = false;
    else
        bringHeldWindowToFront();
}

// Maximized stays maximized.
void TrayModel::bringHeldWindowToFront()
{
    Window &window = m_windows[m_held];
    window.visible = true;
    window.minimized = false;
    ++m_broughtToFront;
}

// The tab bearing the entry's text, the first one if several do; for a marked
// entry ("*name") with no such tab, the first tab named "name". Its tab
// brought up, the chosen conference is no longer marked.
void TrayModel::entryChosen(int entryIndex)
{
    if (!holdsWindowAndTray())
        return;
    Entry &entry = m_entries[entryIndex];
    Window &window = m_windows[m_held];
    int tab = int(window.tabs.indexOf(entryText(entry)));
    if (tab < 0 && entry.marked)
        tab = int(window.tabs.indexOf(entry.name));
    if (tab < 0)
        return;
    window.current = tab;
    bringHeldWindowToFront();
    entry.marked = false;
}

// Closed or kept hidden, the window is not shown afterwards. The hide serves
// the tray: without one to bring the window back, the close is the host's.
bool TrayModel::closeRequested(int id)
{
    Window &window = m_windows[id];
    const bool kept = id == m_held && !m_released && !window.tabs.isEmpty() && m_trayAvailable;
    window.visible = false;
    return !kept;
}

int TrayModel::markedCount() const
{
    int count = 0;
    for (const Entry &entry : m_entries)
        count += entry.marked ? 1 : 0;
    return count;
}

int TrayModel::indexOfEntry(const QString &name) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).name == name)
            return i;
    }
    return -1;
}
