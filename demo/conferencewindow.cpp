// SPDX-License-Identifier: MIT
#include "conferencewindow.h"

#include "conferencetabbar.h"

#include <QCloseEvent>
#include <QColor>
#include <QPlainTextEdit>

ConferenceWindow::ConferenceWindow(QWidget *parent)
    : QTabWidget(parent)
{
    setWindowFlags(Qt::Window);
    setWindowTitle(tr("Conferences"));
    // The control window is the application; this one comes and goes.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Before any tab exists: the tab bar is replaced, not converted.
    setTabBar(new ConferenceTabBar(this));
    setTabsClosable(true);
    resize(440, 280);

    connect(this, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            emit conferenceClicked(nameAt(index));
    });
    connect(this, &QTabWidget::tabCloseRequested, this,
            [this](int index) { emit conferenceCloseRequested(nameAt(index)); });
}

int ConferenceWindow::addConference(const QString &name)
{
    auto *page = new QPlainTextEdit;
    page->setReadOnly(true);
    page->setPlaceholderText(tr("No messages yet."));
    const int index = addTab(page, name);
    // The name is kept apart from the text, which a style may elide.
    tabBar()->setTabData(index, name);
    return index;
}

void ConferenceWindow::removeConference(int index)
{
    QWidget *page = widget(index);
    removeTab(index);
    delete page;
}

int ConferenceWindow::indexOf(const QString &name) const
{
    for (int index = 0; index < count(); ++index) {
        if (nameAt(index) == name)
            return index;
    }
    return -1;
}

QStringList ConferenceWindow::conferences() const
{
    QStringList names;
    for (int index = 0; index < count(); ++index)
        names.append(nameAt(index));
    return names;
}

void ConferenceWindow::appendMessage(int index, const QString &line)
{
    if (auto *page = qobject_cast<QPlainTextEdit *>(widget(index)))
        page->appendPlainText(line);
}

void ConferenceWindow::closeEvent(QCloseEvent *event)
{
    // Reached when nothing kept the window open (the tray hides a window that
    // still holds tabs before this runs).
    event->accept();
    emit closing();
}

void ConferenceWindow::setUnread(int index, bool unread)
{
    tabBar()->setTabTextColor(index, unread ? QColor(0xc0, 0x1c, 0x28) : QColor());
}

QString ConferenceWindow::nameAt(int index) const
{
    return tabBar()->tabData(index).toString();
}
