// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_BENCHDESKTOP_H
#define RAVLEN_BENCH_BENCHDESKTOP_H

#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>

// The desktop B3 and B4 measure the tray on: on the private session bus of
// the desktop tier's harness (tests/desktop/desktop.sh bare), our
// StatusNotifierWatcher and the desktop side (ravlen_bench_snihost,
// benchtrayhost.h), each a process of its own. Qt asks once, when the first
// tray icon is built, whether a tray host is there: start() returns once the
// watcher reports the desktop side as one.
class BenchDesktop final
{
public:
    BenchDesktop() = default;
    // Terminates both processes.
    ~BenchDesktop();

    bool start();
    QString error() const { return m_error; }

    // Calls the desktop side, the event loop running until the reply comes:
    // meanwhile the tray serves the desktop side's calls (GetAll, GetLayout,
    // Get). No timeout short of ten minutes (valgrind is slow).
    static QDBusMessage call(const QString &method, const QVariantList &arguments = {});
    // The item this process's tray registered (other than `previous`), once
    // the desktop side has read it whole; empty on failure.
    static QString itemRead(const QString &previous = QString());
    // Returns once the desktop side has reacted to everything the tray sent.
    static bool sync();

private:
    Q_DISABLE_COPY(BenchDesktop)

    QProcess m_watcher;
    QProcess m_trayHost;
    QString m_error;
};

#endif // RAVLEN_BENCH_BENCHDESKTOP_H
