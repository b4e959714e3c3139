// SPDX-License-Identifier: MIT
#include "busmonitor.h"

#include <QElapsedTimer>

#include <cstring>
#include <dbus/dbus.h>

// Turns a private bus connection into a monitor and tallies what one sender puts on the bus. A
// failed connection leaves m_connection null and the reason in m_error, and the other methods then
// return false. watch() must succeed before readUntilCall(), which takes messages off the queue up
// to the marker's call. The queue and m_asked outlive a reading, so messages behind the marker,
// and replies to earlier property reads, are handled by the next one.
BusMonitor::BusMonitor(const QByteArray &address)
{
    DBusError error;
    dbus_error_init(&error);
    m_connection = dbus_connection_open_private(address.constData(), &error);
    if (m_connection && !dbus_bus_register(m_connection, &error)) {
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
        m_connection = nullptr;
    }
    if (dbus_error_is_set(&error)) {
        m_error = QString::fromUtf8(error.message);
        dbus_error_free(&error);
    }
    if (m_connection)
        dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
}

BusMonitor::~BusMonitor()
{
    // A private connection has to be closed before its last reference is dropped.
    if (m_connection) {
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }
}

bool BusMonitor::watch(const QString &counted, const QString &marker, const QString &asker)
{
    if (!m_connection)
        return false;
    // Kept as bytes, to compare with libdbus's C strings without converting them for each message.
    m_counted = counted.toUtf8();
    m_marker = marker.toUtf8();
    m_asker = asker.toUtf8();
    DBusMessage *call =
        dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
    const QByteArray countedRule = "sender='" + m_counted + "'";
    const QByteArray markerRule = "sender='" + m_marker + "'";
    // Limited to Get: the asker's GetAll and GetLayout calls do not come by, so the replies to
    // them are filed as plain "reply".
    const QByteArray askerRule = "sender='" + m_asker + "',member='Get'";
    const char *ruleData[] = { countedRule.constData(), markerRule.constData(),
                               askerRule.constData() };
    // libdbus takes the address of a pointer to the array, which `ruleData` itself cannot provide.
    const char **rules = ruleData;
    const dbus_uint32_t flags = 0;
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rules, 3, DBUS_TYPE_UINT32,
                             &flags, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply =
        dbus_connection_send_with_reply_and_block(m_connection, call, 5000, &error);
    dbus_message_unref(call);
    if (!reply) {
        m_error = QString::fromUtf8(error.message);
        dbus_error_free(&error);
        return false;
    }
    // From here on the connection may only receive: the bus drops a monitor that sends.
    dbus_message_unref(reply);
    return true;
}

bool BusMonitor::readUntilCall(const char *member, int timeoutMs, Traffic &traffic)
{
    // Each reading starts from zero; after a timeout it holds what was counted until then.
    traffic = {};
    if (!m_connection)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Drains what is queued before waiting for more, since a reading may end with messages
        // left in the queue.
        while (DBusMessage *message = dbus_connection_pop_message(m_connection)) {
            const int type = dbus_message_get_type(message);
            const char *sender = dbus_message_get_sender(message);
            const char *messageMember = dbus_message_get_member(message);
            const bool marker = type == DBUS_MESSAGE_TYPE_METHOD_CALL && sender &&
                m_marker == sender && messageMember && std::strcmp(messageMember, member) == 0;
            const char *interfaceName = nullptr;
            const char *property = nullptr;
            // The property name belongs to the message, so it is copied into m_asked before the
            // message is released.
            if (type == DBUS_MESSAGE_TYPE_METHOD_CALL && sender && m_asker == sender &&
                dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interfaceName,
                                      DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID))
                m_asked.insert(dbus_message_get_serial(message), QString::fromUtf8(property));
            if (sender && m_counted == sender) {
                char *wire = nullptr;
                int length = 0;
                // Marshalled for its length alone; the copy is freed at once.
                if (dbus_message_marshal(message, &wire, &length))
                    dbus_free(wire);
                ++traffic.messages;
                traffic.bytes += length;
                // If the asker's call with serial 57 read ToolTip, the reply to serial 57 becomes
                // "reply ToolTip". take() also removes the entry, so m_asked does not keep
                // answered calls. An unknown serial gives an empty name, and trimmed() leaves
                // "reply".
                QString kind;
                if (type == DBUS_MESSAGE_TYPE_SIGNAL)
                    kind = QString::fromUtf8(messageMember);
                else if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN)
                    kind = (QStringLiteral("reply ") +
                            m_asked.take(dbus_message_get_reply_serial(message)))
                               .trimmed();
                else if (type == DBUS_MESSAGE_TYPE_ERROR)
                    kind = QStringLiteral("error");
                else
                    kind = QStringLiteral("call ") + QString::fromUtf8(messageMember);
                ++traffic.kinds[kind];
                traffic.kindBytes[kind] += length;
            }
            dbus_message_unref(message);
            // Tested after the counting and the release, so the marker call itself is consumed and
            // cannot end the next reading.
            if (marker)
                return true;
        }
        // Worked out anew on each pass, so a stream of unrelated messages cannot stretch the
        // timeout.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left > 0 && !dbus_connection_read_write(m_connection, int(left))) {
            m_error = QStringLiteral("the monitor lost the bus");
            return false;
        }
    }
    m_error = QStringLiteral("no %1 call within %2 ms").arg(QLatin1String(member)).arg(timeoutMs);
    return false;
}
