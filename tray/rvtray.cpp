#include "rvtray.h"

#include "ravlenplugin.h"

#include <QAction>
#include <QIcon>
#include <QTabBar>
#include <QWidget>

namespace {

QIcon normalIcon()
{
    return QIcon(QString::fromLatin1(":/icons/icon1.png"));
}

QIcon alertIcon()
{
    return QIcon(QString::fromLatin1(":/icons/icon2.png"));
}

// The entry's text as the user reads it.
QString entryText(const QString &name, bool marked)
{
    return marked ? QLatin1Char('*') + name : name;
}

// Conference names are plain text: an "&" in one is a character to show, not
// a mnemonic marker.
QString menuLabel(const QString &text)
{
    QString label = text;
    label.replace(QLatin1Char('&'), QLatin1String("&&"));
    return label;
}

int indexOfTab(const QTabBar *tabBar, const QString &text)
{
    for (int index = 0; index < tabBar->count(); ++index) {
        if (tabBar->tabText(index) == text)
            return index;
    }
    return -1;
}

} // namespace

rvtray::rvtray(ravlenPlugin *plugin)
    : QSystemTrayIcon(nullptr)
    , m_plugin(plugin)
{
    // The host's contract names these connections by their signature strings,
    // spaces included, so they stay string-based (and unformatted).
    // clang-format off
    connect(this, SIGNAL(activated( QSystemTrayIcon::ActivationReason )),
            this, SLOT(activated( QSystemTrayIcon::ActivationReason )));
    connect(this, SIGNAL(messageClicked()), this, SLOT(messageClicked()));
    connect(&m_menu, SIGNAL(triggered( QAction * )), this, SLOT(menuTriggered( QAction * )));
    // clang-format on

    setIcon(normalIcon());
    // QSystemTrayIcon does not take ownership of the menu; m_menu is ours.
    setContextMenu(&m_menu);
}

rvtray::~rvtray()
{
    setVisible(false);
}

void rvtray::addConference(const QString &name)
{
    if (m_actions.contains(name))
        return;
    addEntry(name);
}

void rvtray::setAlert(const QString &name, bool alert)
{
    QAction *action = m_actions.value(name);
    if (!action && alert) {
        // An alert must always reach the user, even for a conference whose
        // tab was never seen being added.
        action = addEntry(name);
    }
    if (action) {
        action->setText(menuLabel(entryText(name, alert)));
        action->setIcon(alert ? alertIcon() : normalIcon());
        bool &flag = m_alerts[name];
        if (flag != alert) {
            flag = alert;
            m_alertCount += alert ? 1 : -1;
        }
    }
    updateTrayIcon();
}

void rvtray::removeConference(const QString &name)
{
    setAlert(name, false);
    delete m_actions.take(name);
    m_alerts.remove(name);
}

void rvtray::activated(QSystemTrayIcon::ActivationReason r)
{
    if (r != QSystemTrayIcon::DoubleClick)
        return;
    QWidget *window = m_plugin->confsWindow();
    if (!window)
        return;
    // A minimized window counts as visible, so a double click hides it.
    if (window->isVisible())
        window->hide();
    else
        window->show();
}

void rvtray::messageClicked() { }

void rvtray::menuTriggered(QAction *a)
{
    QWidget *window = m_plugin->confsWindow();
    if (!window || !a)
        return;
    auto *tabBar = window->findChild<QTabBar *>();
    if (!tabBar)
        return;

    // First the tab bearing the entry's text; for a marked entry that is
    // "*name", which a tab rarely bears, so then the conference's own tab.
    const QString name = a->data().toString();
    const QString text = entryText(name, m_alerts.value(name));
    int index = indexOfTab(tabBar, text);
    if (index < 0 && text != name)
        index = indexOfTab(tabBar, name);
    if (index < 0)
        return;
    tabBar->setCurrentIndex(index);
    window->show();
}

QAction *rvtray::addEntry(const QString &name)
{
    QAction *action = m_menu.addAction(normalIcon(), menuLabel(name));
    action->setData(name);
    m_actions.insert(name, action);
    m_alerts.insert(name, false);
    return action;
}

void rvtray::updateTrayIcon()
{
    setIcon(m_alertCount != 0 ? alertIcon() : normalIcon());
}
