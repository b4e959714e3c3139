// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_BUSMONITOR_H
#define RAVLEN_BENCH_BUSMONITOR_H

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

struct DBusConnection;

// A D-Bus monitor (org.freedesktop.DBus.Monitoring.BecomeMonitor) on a
// private libdbus connection: it sees every message one sender sends, on the
// wire, so it counts them and their marshalled bytes. Qt's D-Bus module can
// neither become a monitor (it would answer the calls it sees) nor tell a
// message's size, hence libdbus here.
class BusMonitor final
{
public:
    struct Traffic
    {
        int messages = 0;
        qint64 bytes = 0;
        // Messages and bytes by kind: a signal's member name, "reply" (to a
        // property read of the asker's: "reply <property>"), "error" or
        // "call <member>".
        QMap<QString, int> kinds;
        QMap<QString, qint64> kindBytes;
    };

    explicit BusMonitor(const QByteArray &address);
    ~BusMonitor();
    Q_DISABLE_COPY(BusMonitor)

    QString error() const { return m_error; }

    // Starts monitoring what `counted` and `marker` (unique bus names) send,
    // and the property reads (Get) `asker` sends, which name the replies.
    // The bus hands a monitor its copies in the order it routes them, so
    // what one sender sent before a message that the other sent because of
    // it comes first.
    bool watch(const QString &counted, const QString &marker, const QString &asker);
    // Reads until `marker`'s call of `member` comes by, and returns what
    // `counted` sent since the previous such call.
    bool readUntilCall(const char *member, int timeoutMs, Traffic &traffic);

private:
    DBusConnection *m_connection = nullptr;
    QByteArray m_counted;
    QByteArray m_marker;
    QByteArray m_asker;
    // The property each of the asker's Get calls asked for, by serial.
    QHash<quint32, QString> m_asked;
    QString m_error;
};

#endif // RAVLEN_BENCH_BUSMONITOR_H
