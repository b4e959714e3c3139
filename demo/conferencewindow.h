// SPDX-License-Identifier: MIT
#ifndef CONFERENCEWINDOW_H
#define CONFERENCEWINDOW_H

#include <QString>
#include <QStringList>
#include <QTabWidget>

// The messenger's tabbed conference window, a top-level tab widget: one
// closable tab per conference, the tab's text being the conference's name,
// its page the conference's messages. It reports what the user does; the
// messenger decides what follows.
class ConferenceWindow final : public QTabWidget
{
    Q_OBJECT

public:
    explicit ConferenceWindow(QWidget *parent = nullptr);
    ~ConferenceWindow() override = default;

    // Adds a tab at the end and returns its index.
    int addConference(const QString &name);
    void removeConference(int index);
    int indexOf(const QString &name) const;
    QStringList conferences() const;
    void appendMessage(int index, const QString &line);
    // An unread tab's text is drawn in the alert colour.
    void setUnread(int index, bool unread);

signals:
    void conferenceClicked(const QString &name);
    void conferenceCloseRequested(const QString &name);
    // The window is closing for good (nothing kept it open).
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString nameAt(int index) const;

    Q_DISABLE_COPY(ConferenceWindow)
};

#endif // CONFERENCEWINDOW_H
