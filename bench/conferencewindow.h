// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_CONFERENCEWINDOW_H
#define RAVLEN_BENCH_CONFERENCEWINDOW_H

#include <QObject>
#include <QString>
#include <QVector>
#include <QWidget>

class QStackedWidget;
class QTabBar;

// A stand-in for the host's tabbed conference window: a tab bar with
// closable tabs (each tab adds a close-button child to the bar, which is how
// the watcher learns of new tabs) over a stack of pages.
//
// Owns everything it shows; the tab bar and the stack are its descendants.
class ConferenceWindow final : public QWidget
{
    Q_OBJECT

public:
    enum class Layout {
        // The tab bar is a direct child of the window.
        TabBarDirect,
        // The tab bar sits in a holder widget after the page stack, so a
        // search from the window walks every page before reaching it.
        TabBarNested,
    };
    enum class Page {
        // A chat view of about 40 widgets.
        ChatView,
        // An empty widget.
        Empty,
    };

    enum class TabChild {
        // Closable tabs: Qt gives each tab a close button, a child of the
        // tab bar. Qt lays all tabs out again for each button, which grows
        // with the square of the tab count.
        CloseButton,
        // A plain child object on the tab bar for each tab added: the same
        // child-added event, without the relayout.
        Marker,
    };

    ConferenceWindow(Layout layout, Page page, TabChild tabChild = TabChild::CloseButton);
    ~ConferenceWindow() override = default;

    QTabBar *tabBar() const { return m_tabBar; }
    int conferenceCount() const;
    // Widgets below the window, pages included.
    int widgetCount() const;
    static QString conferenceName(int index);

    // The child the tab bar gained for its last tab.
    QObject *lastTabChild() const;

    // Adds a tab at the end with its page, as the host does for a new chat.
    void addConference(const QString &name);
    void addConferences(int count);
    void removeLastConference();

private:
    Q_DISABLE_COPY(ConferenceWindow)

    Page m_page;
    TabChild m_tabChild;
    QStackedWidget *m_pages = nullptr;
    QTabBar *m_tabBar = nullptr;
    // With TabChild::Marker, one child of m_tabBar per tab, in tab order.
    QVector<QObject *> m_markers;
};

#endif // RAVLEN_BENCH_CONFERENCEWINDOW_H
