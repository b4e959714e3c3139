// SPDX-License-Identifier: MIT
#include "searchingfilter.h"

#include <QEvent>
#include <QTabBar>
#include <QWidget>

// Counts Close events on a window whose tab bar has tabs and ChildAdded events on the bar, finding
// the bar again for each event.
SearchingFilter::SearchingFilter(QWidget *window)
    : QObject(nullptr)
    , m_window(window)
    , m_tabBar(window->findChild<QTabBar *>())
{
    m_window->installEventFilter(this);
    if (m_tabBar)
        m_tabBar->installEventFilter(this);
}

SearchingFilter::~SearchingFilter()
{
    // Both pointers are QPointers, so an object destroyed before the filter reads as null here and
    // is skipped.
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_tabBar)
        m_tabBar->removeEventFilter(this);
}

bool SearchingFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QTabBar *tabBar = m_window ? m_window->findChild<QTabBar *>() : nullptr;
    if (!tabBar)
        return false;
    const QEvent::Type type = event->type();
    if ((type == QEvent::Close && watched == m_window && tabBar->count() != 0) ||
        (type == QEvent::ChildAdded && watched == tabBar))
        ++m_rulesMatched;
    return false;
}
