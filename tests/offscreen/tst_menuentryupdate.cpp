// SPDX-License-Identifier: MIT
// MenuEntryUpdate on its own, offscreen: how many ActionChanged events reach
// a menu, and what the action holds when one does. The D-Bus counterpart,
// with Qt's real menu export, is tst_sni's signalsPerChange.

#include "menuentryupdate.h"

#include <QAction>
#include <QActionEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTest>

#include <memory>

namespace {

// Records what QMenu::actionEvent would see: on a platform menu, each
// ActionChanged is one sync of the whole entry.
class RecordingMenu final : public QMenu
{
public:
    struct Change
    {
        QAction *action;
        QString text;
        qint64 iconKey;
    };
    QList<Change> changes;

protected:
    void actionEvent(QActionEvent *event) override
    {
        if (event->type() == QEvent::ActionChanged) {
            changes.append(
                { event->action(), event->action()->text(), event->action()->icon().cacheKey() });
        }
        QMenu::actionEvent(event);
    }
};

QIcon filledIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return { pixmap };
}

} // namespace

class tst_menuentryupdate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneChangeAfterEverySetter();
    void nothingSetSendsNothing();
    void otherEntriesPassAtOnce();
    void actionDeletedMeanwhile();
    void withoutItEverySetterSyncs();
    void onlyAPlatformMenuNeedsIt();

private:
    std::unique_ptr<RecordingMenu> m_menu;
    QAction *m_entry = nullptr;
    QAction *m_other = nullptr;
};

void tst_menuentryupdate::init()
{
    m_menu = std::make_unique<RecordingMenu>();
    m_entry = m_menu->addAction(filledIcon(Qt::red), QStringLiteral("entry"));
    m_other = m_menu->addAction(QStringLiteral("other"));
    m_menu->changes.clear();
}

void tst_menuentryupdate::cleanup()
{
    m_menu.reset();
}

void tst_menuentryupdate::oneChangeAfterEverySetter()
{
    const QIcon icon = filledIcon(Qt::blue);
    {
        const MenuEntryUpdate update(m_menu.get(), m_entry);
        m_entry->setText(QStringLiteral("*entry"));
        m_entry->setIcon(icon);
        QVERIFY(m_menu->changes.isEmpty());
    }
    QCOMPARE(m_menu->changes.size(), 1);
    QCOMPARE(m_menu->changes.at(0).action, m_entry);
    QCOMPARE(m_menu->changes.at(0).text, QStringLiteral("*entry"));
    QCOMPARE(m_menu->changes.at(0).iconKey, icon.cacheKey());

    // The menu is free again afterwards.
    m_entry->setText(QStringLiteral("entry"));
    QCOMPARE(m_menu->changes.size(), 2);
}

void tst_menuentryupdate::nothingSetSendsNothing()
{
    {
        const MenuEntryUpdate update(m_menu.get(), m_entry);
        // QAction::setText ignores the text it already has.
        m_entry->setText(QStringLiteral("entry"));
    }
    QVERIFY(m_menu->changes.isEmpty());
}

void tst_menuentryupdate::otherEntriesPassAtOnce()
{
    const MenuEntryUpdate update(m_menu.get(), m_entry);
    m_other->setText(QStringLiteral("other, renamed"));
    QCOMPARE(m_menu->changes.size(), 1);
    QCOMPARE(m_menu->changes.at(0).action, m_other);
}

void tst_menuentryupdate::actionDeletedMeanwhile()
{
    {
        const MenuEntryUpdate update(m_menu.get(), m_entry);
        m_entry->setText(QStringLiteral("*entry"));
        delete m_entry;
        m_entry = nullptr;
    }
    QVERIFY(m_menu->changes.isEmpty());
    QCOMPARE(m_menu->actions().size(), 1);
}

// The Qt behaviour the class exists for: each setter reaches the menu on its
// own, QAction::setIcon even with the icon the action already has.
void tst_menuentryupdate::withoutItEverySetterSyncs()
{
    m_entry->setText(QStringLiteral("*entry"));
    m_entry->setIcon(m_entry->icon());
    QCOMPARE(m_menu->changes.size(), 2);
}

// Offscreen, as on the XEmbed tray, the menu has no platform menu to sync.
void tst_menuentryupdate::onlyAPlatformMenuNeedsIt()
{
    QVERIFY(!m_menu->platformMenu());
    QVERIFY(!MenuEntryUpdate::begin(m_menu.get(), m_entry));
}

QTEST_MAIN(tst_menuentryupdate)
#include "tst_menuentryupdate.moc"
