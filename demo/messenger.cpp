// SPDX-License-Identifier: MIT
#include "messenger.h"

#include "conferencewindow.h"
#include "demohost.h"

#include <QTime>

namespace {

// Turns conference actions into changes of one tabbed window and, for some of them, events for the
// plugins. Actions find their conference by name and fail if it has no tab, except joining, which
// adds the tab and, if needed, the window. Events leave through sendEvent, which hands raw
// pointers to the host and emits a log line. A closed window is deleted later, from the event
// loop, so a join in between can reuse it. The item type 32 must equal the plugin's, which ignores
// other items.
const quint8 conferenceItemType = 32;

} // namespace

Messenger::Messenger(DemoHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

Messenger::~Messenger()
{
    deleteWindow();
}

bool Messenger::joinConference(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (!m_window)
        createWindow();
    int index = m_window->indexOf(name);
    if (index < 0) {
        index = m_window->addConference(name);
        emit conferencesChanged();
    }
    m_window->setCurrentIndex(index);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}

bool Messenger::receiveMessage(const QString &name, const QString &sender, const QString &text)
{
    if (!appendMessage(name, sender, text))
        return false;
    // appendMessage succeeded, so the window exists and the name has a tab; neither needs a second
    // check.
    m_window->setUnread(m_window->indexOf(name), true);
    sendConferenceEvent("Core/ChatWindow/TabAlert", name);
    return true;
}

bool Messenger::sendMessage(const QString &name, const QString &text)
{
    return appendMessage(name, tr("me"), text);
}

bool Messenger::readConference(const QString &name)
{
    // A missing window and an unknown name both give -1, so one test covers them.
    const int index = m_window ? m_window->indexOf(name) : -1;
    if (index < 0)
        return false;
    m_window->setUnread(index, false);
    sendConferenceEvent("Core/ChatWindow/TabActivatedByUser", name);
    return true;
}

bool Messenger::leaveConference(const QString &name)
{
    const int index = m_window ? m_window->indexOf(name) : -1;
    if (index < 0)
        return false;
    // The plugins hear of the tab while it is still there.
    sendConferenceEvent("Core/ChatWindow/TabClosed", name);
    m_window->removeConference(index);
    emit conferencesChanged();
    // A tabbed window with no tab left closes, as chat windows do.
    if (m_window->count() == 0)
        m_window->close();
    return true;
}

QStringList Messenger::conferences() const
{
    return m_window ? m_window->conferences() : QStringList();
}

ConferenceWindow *Messenger::window() const
{
    return m_window.data();
}

void Messenger::createWindow()
{
    m_window = new ConferenceWindow;
    connect(m_window, &ConferenceWindow::conferenceClicked, this, &Messenger::readConference);
    connect(m_window, &ConferenceWindow::conferenceCloseRequested, this,
            &Messenger::leaveConference);
    // Not deleted inside its own close event.
    connect(m_window, &ConferenceWindow::closing, this, &Messenger::windowClosed,
            Qt::QueuedConnection);
    // m_window is already set but holds no tab yet: plugins hear of the window before its first
    // conference.
    sendEvent("Core/ChatWindow/TabbedConfsWindowCreated", { m_window.data() }, QString());
}

void Messenger::windowClosed()
{
    // Unless a conference was joined since, which showed it again.
    if (m_window && !m_window->isVisible())
        deleteWindow();
}

void Messenger::deleteWindow()
{
    if (!m_window)
        return;
    // Closed while holding tabs (no plugin kept it open): the conferences
    // close with it.
    const QStringList remaining = m_window->conferences();
    for (const QString &name : remaining)
        sendConferenceEvent("Core/ChatWindow/TabClosed", name);
    sendEvent("Core/ChatWindow/TabbedConfsWindowDeleted", { m_window.data() }, QString());
    delete m_window.data();
    m_window = nullptr;
    // Emitted after m_window is null, so a listener that calls conferences() gets an empty list.
    if (!remaining.isEmpty())
        emit conferencesChanged();
}

bool Messenger::appendMessage(const QString &name, const QString &sender, const QString &text)
{
    const int index = m_window ? m_window->indexOf(name) : -1;
    if (index < 0)
        return false;
    // One arg() call fills all three places, so a "%1" typed in a message stays as it is. "hi"
    // from "me" at 09:05 gives "[09:05] me: hi".
    m_window->appendMessage(
        index,
        QStringLiteral("[%1] %2: %3")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm")), sender, text));
    return true;
}

void Messenger::sendConferenceEvent(const char *eventName, const QString &name)
{
    // The item lives on this stack frame and goes out by address, so handlers may use the pointer
    // only until sendEvent returns.
    ondrix_sdk_0_2::HostItem item { QStringLiteral("demo"), QStringLiteral("me@demo.invalid"), name,
                                    QString(), conferenceItemType };
    sendEvent(eventName, { &item }, name);
}

void Messenger::sendEvent(const char *eventName, const QVector<void *> &args,
                          const QString &subject)
{
    const QString event = QString::fromLatin1(eventName);
    const int handlers = m_host->send(event, args);
    // Window events pass a null subject and log the bare event name; an alert for "room" logs
    // Core/ChatWindow/TabAlert "room".
    QString line = subject.isNull() ? event : QStringLiteral("%1 \"%2\"").arg(event, subject);
    if (handlers == 0)
        line += tr(" (no plugin listens)");
    emit eventSent(line);
}
