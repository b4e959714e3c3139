// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_SNIBENCH_H
#define RAVLEN_BENCH_SNIBENCH_H

#include "benchdesktop.h"
#include "conferencewindow.h"
#include "testhost.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

// B4: the tray on the StatusNotifierItem path, on a private session bus with
// our own watcher and a desktop side in another process (benchtrayhost.h).
// For each operation it records what the messenger sent (messages, bytes, by
// kind) and, under -callgrind, the messenger's instructions from the host
// event until every reaction of the desktop side has been served.
//
// Row tags as in B2: "operation/C=N". The traffic goes, one line per row, to
// the file named by RAVLEN_BENCH_SNI_TRAFFIC (the report reads it with the
// QtTest results); a row measured twice (callgrind's warm-up) keeps its last.
class SniBench final : public QObject
{
    Q_OBJECT

public:
    // Alerts in each burst.
    static const int burstAlerts = 1000;

    SniBench() = default;
    ~SniBench() override;

private slots:
    void initTestCase();
    void cleanupTestCase();

    void operation_data();
    void operation();

private:
    // The plugin's tray built anew (every icon undrawn), its window announced
    // and its item watched by the desktop side.
    void freshTray();
    ConferenceWindow *trayWindow(int conferences);
    // Returns once the desktop side has reacted to everything sent so far.
    void settle();
    QVariantMap traffic();
    // Marks markedBefore, then measures an alert (or an activation) on name,
    // and clears the marks again.
    void measureMark(const QStringList &markedBefore, bool alert, const QString &name,
                     QVariantMap *sent);
    QDBusMessage callTrayHost(const QString &method, const QVariantList &arguments = {});
    void record(const QByteArray &tag, const QVariantMap &traffic);

    Q_DISABLE_COPY(SniBench)

    std::unique_ptr<BenchDesktop> m_desktop;
    // The item of the tray now, as the desktop side lists it.
    QString m_item;
    TestHost m_host;
    std::unique_ptr<PluginFixture> m_plugin;
    std::unique_ptr<ConferenceWindow> m_trayWindow;
};

#endif // RAVLEN_BENCH_SNIBENCH_H
