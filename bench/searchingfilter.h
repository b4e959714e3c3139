// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_SEARCHINGFILTER_H
#define RAVLEN_BENCH_SEARCHINGFILTER_H

#include <QObject>
#include <QPointer>

class QTabBar;
class QWidget;

// The baseline the watcher is measured against: a filter with the watcher's
// two rules that looks the tab bar up from the window on every event, before
// it looks at the event's type. It only observes (records what the rules
// would do) and never consumes an event.
//
// Installs itself on a window and its tab bar and removes itself from both
// when it goes; the window belongs to the caller.
class SearchingFilter final : public QObject
{
    Q_OBJECT

public:
    explicit SearchingFilter(QWidget *window);
    ~SearchingFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    int rulesMatched() const { return m_rulesMatched; }

private:
    Q_DISABLE_COPY(SearchingFilter)

    QPointer<QWidget> m_window;
    QPointer<QTabBar> m_tabBar;
    int m_rulesMatched = 0;
};

#endif // RAVLEN_BENCH_SEARCHINGFILTER_H
