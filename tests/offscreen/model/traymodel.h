// SPDX-License-Identifier: MIT
// The reference model of what a user sees of Ravlen and of the host's
// conference windows, written from the plugin's documented behaviour. It is
// plain data: no Qt widgets, no plugin code. tst_model drives it and the real
// plugin with the same steps and compares the two after each one.
#ifndef RAVLEN_TRAYMODEL_H
#define RAVLEN_TRAYMODEL_H

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class TrayModel final
{
public:
    struct Entry
    {
        QString name;
        bool marked = false;
    };

    // A host window as the user sees it. Tab order and the current tab follow
    // QTabBar's own rules (a new first tab becomes current, removing the
    // current tab selects the one to its right).
    struct Window
    {
        QStringList tabs;
        int current = -1;
        bool visible = false;
        // Qt keeps these through hide() and show(); a minimized window
        // counts as visible.
        bool minimized = false;
        bool maximized = false;
    };

    // The entry's text, "*name" while marked, and as the menu shows it: a tab
    // in a name reads as a space.
    static QString entryText(const Entry &entry);
    static QString shownEntryText(const Entry &entry);

    // The host's side.
    void windowMade(int id, const QStringList &tabs, bool visible);
    void windowDestroyed(int id);
    void windowAnnounced(int id);
    void windowDeletedReported();
    void tabInserted(int id, int index, const QString &name);
    void tabRemoved(int id, int index);
    void tabClicked(int id, int index);
    void tabAlert(const QString &name);
    void tabActivated(const QString &name);
    void tabClosed(const QString &name);
    void windowShown(int id, bool visible);
    void windowMinimized(int id);
    void windowMaximized(int id);
    void release();

    // Whether a system tray can show the icon (Qt's answer; offscreen there
    // is none). A close keeps the held window hidden only while one can.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    // The user's side. closeRequested returns whether the window closed
    // (false: the plugin kept it, hidden).
    //
    // Clicks on the tray icon as the platform reports them. Two single clicks
    // in a row make a double click (a StatusNotifierItem host reports each
    // click alone); a double click right after such a pair is the same
    // gesture. The test makes the double-click interval long enough that any
    // two reports in a row fall within it.
    //
    // A double click hides the held window only if it was in front when the
    // gesture began: shown, not minimized, and the active window, which is
    // the window system's to say (`heldActive`, as the test reads it at each
    // click). Otherwise it brings the window to the front.
    enum class Click { Single, Double, Other };
    void trayClicked(Click click, bool heldActive);
    void entryChosen(int entryIndex);
    bool closeRequested(int id);

    bool released() const { return m_released; }
    bool trayShown() const { return m_trayShown; }
    int heldWindow() const { return m_held; }
    const QList<Entry> &entries() const { return m_entries; }
    int markedCount() const;
    const QMap<int, Window> &windows() const { return m_windows; }
    // How often the held window was brought to the front (restored, shown,
    // raised and activated).
    int broughtToFront() const { return m_broughtToFront; }

private:
    int indexOfEntry(const QString &name) const;
    // A window destroyed without a report is still held, but gone.
    bool holdsWindowAndTray() const
    {
        return m_held >= 0 && !m_released && m_windows.contains(m_held);
    }

    bool heldInFront(bool heldActive) const;
    void toggleHeldWindow(bool inFront);
    void bringHeldWindowToFront();

    bool m_released = false;
    bool m_singleClickPending = false;
    bool m_inFrontAtFirstClick = false;
    bool m_pairToggled = false;
    bool m_trayShown = false;
    bool m_trayAvailable = false;
    int m_held = -1;
    int m_broughtToFront = 0;
    QList<Entry> m_entries;
    QMap<int, Window> m_windows;
};

#endif // RAVLEN_TRAYMODEL_H
