// SPDX-License-Identifier: MIT
#include "dbusmonitor.h"

#include "within.h"

// Runs dbus-monitor on the session bus as a child process and collects what it prints in m_output.
// start() returns true only once the monitor is listening, so messages sent afterwards are seen;
// messages() then returns their header lines, from the start on at each call.
DBusMonitor::~DBusMonitor()
{
    stop();
}

bool DBusMonitor::start(const QStringList &rules)
{
    stop();
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("dbus-monitor"),
                    QStringList { QStringLiteral("--session") } + rules);
    if (!m_process.waitForStarted())
        return false;
    // The bus drops a monitor's names: the last thing it tells it.
    const QByteArray lost = "member=NameLost\n";
    return within(10000, [&] {
        m_output += m_process.readAllStandardOutput();
        const int at = int(m_output.indexOf(lost));
        if (at < 0)
            return false;
        // Just past the 16 bytes of the marker: found at 200, messages() reads from 216.
        m_start = at + int(lost.size());
        return true;
    });
}

void DBusMonitor::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished();
}

QStringList DBusMonitor::messages()
{
    m_output += m_process.readAllStandardOutput();
    QStringList headers;
    if (m_start < 0)
        return headers;
    const QList<QByteArray> lines = m_output.mid(m_start).split('\n');
    // A message's arguments follow its first line, indented.
    for (const QByteArray &line : lines) {
        // Also drops the empty piece split() leaves after a final newline.
        if (!line.isEmpty() && line.at(0) != ' ')
            headers.append(QString::fromUtf8(line));
    }
    return headers;
}
