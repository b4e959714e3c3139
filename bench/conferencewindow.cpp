// SPDX-License-Identifier: MIT
#include "conferencewindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a window with a tab bar over a stack of pages, filled and emptied at its end. Tab and
// page of a conference share one index: addConference() appends to both and removeLastConference()
// drops from both, which lets the bar's currentChanged drive the stack directly. The layout chosen
// at construction sets where the bar sits among the window's descendants.
const int messagesPerPage = 30;

// Header, 30 message lines and an input row: 40 widgets under the page.
QWidget *newChatView()
{
    // Made without a parent: the stack takes ownership when addConference() adds it.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *header = new QWidget(page);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(new QLabel(QStringLiteral("Topic"), header));
    headerLayout->addWidget(new QLabel(QStringLiteral("12 people"), header));
    headerLayout->addWidget(new QToolButton(header));
    layout->addWidget(header);

    auto *messages = new QWidget(page);
    auto *messagesLayout = new QVBoxLayout(messages);
    for (int line = 0; line < messagesPerPage; ++line)
        messagesLayout->addWidget(
            new QLabel(QStringLiteral("someone: line %1").arg(line), messages));
    layout->addWidget(messages, 1);

    auto *input = new QWidget(page);
    auto *inputLayout = new QHBoxLayout(input);
    inputLayout->addWidget(new QLineEdit(input), 1);
    inputLayout->addWidget(new QToolButton(input));
    inputLayout->addWidget(new QPushButton(QStringLiteral("Send"), input));
    layout->addWidget(input);
    return page;
}

} // namespace

ConferenceWindow::ConferenceWindow(Layout layout, Page page, TabChild tabChild)
    : QWidget(nullptr)
    , m_page(page)
    , m_tabChild(tabChild)
{
    auto *windowLayout = new QVBoxLayout(this);
    if (layout == Layout::TabBarDirect) {
        m_tabBar = new QTabBar(this);
        m_pages = new QStackedWidget(this);
        windowLayout->addWidget(m_tabBar);
        windowLayout->addWidget(m_pages, 1);
    } else {
        // Created before the holder, so it comes first among the window's children; on screen the
        // bar is still on top, as the layout has its own order.
        m_pages = new QStackedWidget(this);
        auto *holder = new QWidget(this);
        auto *holderLayout = new QHBoxLayout(holder);
        m_tabBar = new QTabBar(holder);
        holderLayout->addWidget(m_tabBar);
        windowLayout->addWidget(holder);
        windowLayout->addWidget(m_pages, 1);
    }
    m_tabBar->setTabsClosable(tabChild == TabChild::CloseButton);
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // Plain mouse moves reach a widget (and the filters on it) only while it
    // tracks the mouse, as hover-aware windows do.
    setMouseTracking(true);
    // Mouse tracking is set per widget; the bar does not inherit it from the window.
    m_tabBar->setMouseTracking(true);
}

int ConferenceWindow::conferenceCount() const
{
    return m_tabBar->count();
}

int ConferenceWindow::widgetCount() const
{
    // The search is recursive, so it includes widgets Qt makes itself, such as the tabs' close
    // buttons.
    return int(findChildren<QWidget *>().size());
}

QString ConferenceWindow::conferenceName(int index)
{
    return QStringLiteral("conference-%1@rooms.example.org").arg(index);
}

QObject *ConferenceWindow::lastTabChild() const
{
    if (m_tabChild == TabChild::Marker)
        return m_markers.isEmpty() ? nullptr : m_markers.last();
    // Finds the button if the style puts close buttons on the right; without tabs the index is -1
    // and the result null.
    return m_tabBar->tabButton(m_tabBar->count() - 1, QTabBar::RightSide);
}

void ConferenceWindow::addConference(const QString &name)
{
    // The page goes in before the tab: adding the first tab emits currentChanged at once, and its
    // page exists by then.
    m_pages->addWidget(m_page == Page::ChatView ? newChatView() : new QWidget);
    m_tabBar->addTab(name);
    // Created after the tab, so whoever handles the child-added event finds the tab in place.
    if (m_tabChild == TabChild::Marker)
        m_markers.append(new QObject(m_tabBar));
}

void ConferenceWindow::addConferences(int count)
{
    // Read once, as the count grows in the loop: with 10 conferences, adding 5 creates numbers 10
    // to 14.
    const int first = conferenceCount();
    for (int index = first; index < first + count; ++index)
        addConference(conferenceName(index));
}

void ConferenceWindow::removeLastConference()
{
    const int last = m_tabBar->count() - 1;
    if (last < 0)
        return;
    // Removing the tab first lets the bar select another one, and the stack follows, before the
    // page is deleted.
    m_tabBar->removeTab(last);
    delete m_pages->widget(last);
    // removeTab() knows nothing of the markers, so the last one is deleted here to keep one per
    // tab.
    if (m_tabChild == TabChild::Marker)
        delete m_markers.takeLast();
}
