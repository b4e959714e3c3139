// SPDX-License-Identifier: MIT
#ifndef MESSENGER_H
#define MESSENGER_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class ConferenceWindow;
class DemoHost;

// The messenger's conference side: joins and leaves conferences, receives
// their messages, and tells the plugins through the host's chat-window events.
//
// Owns the conference window, which exists while at least one conference is
// open: made when the first is joined, deleted when it closes with none left.
// Points to the host, which must outlive it.
class Messenger final : public QObject
{
    Q_OBJECT

public:
    explicit Messenger(DemoHost *host, QObject *parent = nullptr);
    ~Messenger() override;

    // Opens the conference in a new tab at the end (an open one is brought
    // forward) and shows the window. False for an empty name.
    bool joinConference(const QString &name);
    // An incoming message: shown in the conference's tab, alerted to the
    // plugins. False when the conference is not open.
    bool receiveMessage(const QString &name, const QString &sender, const QString &text);
    // The user's own message: shown, nothing to alert.
    bool sendMessage(const QString &name, const QString &text);
    // What clicking its tab does: the user has read it.
    bool readConference(const QString &name);
    // What closing its tab does.
    bool leaveConference(const QString &name);

    QStringList conferences() const;
    ConferenceWindow *window() const;

signals:
    void conferencesChanged();
    // One line for the log: a host event sent, and to what.
    void eventSent(const QString &line);

private:
    void createWindow();
    void windowClosed();
    void deleteWindow();
    bool appendMessage(const QString &name, const QString &sender, const QString &text);
    void sendConferenceEvent(const char *eventName, const QString &name);
    void sendEvent(const char *eventName, const QVector<void *> &args, const QString &subject);

    Q_DISABLE_COPY(Messenger)

    DemoHost *m_host = nullptr;
    QPointer<ConferenceWindow> m_window;
};

#endif // MESSENGER_H
