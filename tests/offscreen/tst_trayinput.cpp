// SPDX-License-Identifier: MIT
// How the tray reads the user's clicks and labels its entries when Qt shows
// the menu itself (the XEmbed tray; offscreen here, where Qt's tray has no
// platform menu either). The activations are emitted through the tray's
// QSystemTrayIcon signal, as Qt emits them on either tray path; what each
// desktop's clicks do is tst_sni's gestures table.

#include "testhost.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// Short, so that the rows that wait it out stay quick.
const int doubleClickIntervalMs = 100;

} // namespace

class tst_trayinput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void activationsWithoutWindow();
    void menuLabels_data();
    void menuLabels();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<PluginFixture> m_fixture;
    std::unique_ptr<QTabWidget> m_window;
    int m_toggles = 0;
};

void tst_trayinput::initTestCase()
{
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);
}

void tst_trayinput::init()
{
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
    QVERIFY(m_fixture->tray());
    // Offscreen Qt has no D-Bus tray: the menu is QMenu's own.
    QVERIFY(!m_fixture->tray()->contextMenu()->platformMenu());

    m_window.reset(newConferenceWindow());
    m_window->installEventFilter(this);
    m_toggles = 0;
}

void tst_trayinput::cleanup()
{
    m_fixture.reset(); // the plugin object takes its tray and watcher along
    m_window.reset();
}

void tst_trayinput::activationsWithoutWindow()
{
    // No window: a double click does nothing, and leaves nothing half done.
    activate(QSystemTrayIcon::Trigger);
    activate(QSystemTrayIcon::Trigger);
    activate(QSystemTrayIcon::DoubleClick);

    m_fixture->host.sendWindowCreated(m_window.get());
    activate(QSystemTrayIcon::Trigger);
    QCOMPARE(m_toggles, 0);
    activate(QSystemTrayIcon::Trigger);
    QCOMPARE(m_toggles, 1);
    QVERIFY(m_window->isVisible());
}

void tst_trayinput::menuLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << QStringLiteral("alpha") << false << QStringLiteral("alpha");
    QTest::newRow("ampersand") << QStringLiteral("R&D") << false << QStringLiteral("R&&D");
    QTest::newRow("marked ampersand") << QStringLiteral("R&D") << true << QStringLiteral("*R&&D");
    QTest::newRow("underscore") << QStringLiteral("dev_team") << false
                                << QStringLiteral("dev_team");
    QTest::newRow("double underscore") << QStringLiteral("a__b") << false << QStringLiteral("a__b");
    QTest::newRow("underscore and ampersand")
        << QStringLiteral("_a&b_") << true << QStringLiteral("*_a&&b_");
}

void tst_trayinput::menuLabels()
{
    QFETCH(QString, name);
    QFETCH(bool, marked);
    QFETCH(QString, text);

    m_fixture->host.sendWindowCreated(m_window.get());
    m_window->addTab(new QWidget, QStringLiteral("first"));
    m_window->addTab(new QWidget, name);
    if (marked)
        m_fixture->host.sendTabAlert(name);

    QAction *action = entryFor(m_fixture->tray(), name);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    QCOMPARE(shownText(action->text()), marked ? QLatin1Char('*') + name : name);
    QCOMPARE(action->data().toString(), name);

    m_window->setCurrentIndex(0);
    action->trigger();
    QCOMPARE(m_window->currentIndex(), 1);
    QVERIFY(m_window->isVisible());
}

bool tst_trayinput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        ++m_toggles;
    return false;
}

void tst_trayinput::activate(QSystemTrayIcon::ActivationReason reason)
{
    QSystemTrayIcon *icon = m_fixture->tray();
    emit icon->activated(reason);
}

QTEST_MAIN(tst_trayinput)
#include "tst_trayinput.moc"
