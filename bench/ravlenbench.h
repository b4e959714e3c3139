// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_RAVLENBENCH_H
#define RAVLEN_BENCH_RAVLENBENCH_H

#include "conferencewindow.h"
#include "testhost.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <utility>

// B1 and B2: the built plugin, loaded through QPluginLoader and driven as the
// host drives it (host events, real tab bars, triggered menu actions).
//
// Row tags are '/'-separated fields that the report reads back, so they stay
// machine-readable: "direct/T=10/user/tabbar/watcher", "add/C=100".
class RavlenBench final : public QObject
{
    Q_OBJECT

public:
    // Events sent per benchmark iteration in B1; the report divides by it.
    static const int eventsPerIteration = 100;
    // Alerts in the B2 burst.
    static const int burstAlerts = 10000;

    RavlenBench() = default;
    ~RavlenBench() override = default;

private slots:
    void initTestCase();
    void cleanupTestCase();

    void watcherEvent_data();
    void watcherEvent();

    void trayOperation_data();
    void trayOperation();

private:
    ConferenceWindow *chatWindow(ConferenceWindow::Layout layout, int tabs);
    ConferenceWindow *trayWindow(int conferences);

    Q_DISABLE_COPY(RavlenBench)

    // The host outlives the plugin: the plugin unsubscribes from it on its way out.
    TestHost m_host;
    std::unique_ptr<PluginFixture> m_plugin;
    std::map<std::pair<ConferenceWindow::Layout, int>, std::unique_ptr<ConferenceWindow>>
        m_chatWindows;
    std::unique_ptr<ConferenceWindow> m_trayWindow;
};

#endif // RAVLEN_BENCH_RAVLENBENCH_H
