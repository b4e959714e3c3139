// SPDX-License-Identifier: MIT
#ifndef RAVLEN_DBUSMONITOR_H
#define RAVLEN_DBUSMONITOR_H

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// dbus-monitor on the session bus, as a monitor (BecomeMonitor) with the
// match rules it is given: the bus itself hands it a copy of every message
// one of the rules matches, so what it sees is what the bus routes by those
// rules, matched by the bus's own code.
class DBusMonitor final
{
public:
    DBusMonitor() = default;
    ~DBusMonitor();
    Q_DISABLE_COPY(DBusMonitor)

    // Returns once the bus has made it a monitor (its own name lost), or
    // false when it did not within a few seconds.
    bool start(const QStringList &rules);
    void stop();
    // The first line of each message seen since it became a monitor ("signal
    // time=... sender=... member=NameOwnerChanged"), as read so far.
    QStringList messages();

private:
    QProcess m_process;
    QByteArray m_output;
    int m_start = -1;
};

#endif // RAVLEN_DBUSMONITOR_H
