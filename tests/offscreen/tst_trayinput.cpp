// How the tray reads the user's clicks and labels its entries when Qt shows
// the menu itself (the XEmbed tray; offscreen here, where Qt's tray has no
// platform menu either). The activations are emitted through the tray's
// QSystemTrayIcon signal, as Qt emits them on either tray path.

#include "ravlenplugin.h"
#include "rvtray.h"
#include "testhost.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QtTest>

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

    void activations_data();
    void activations();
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
    QVERIFY2(m_fixture->initialised(), qPrintable(m_fixture->error()));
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

void tst_trayinput::activations_data()
{
    // Activations in order: T Trigger, D DoubleClick, C Context, M
    // MiddleClick; "+" waits out the double-click interval. Anything else
    // follows at once.
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("toggles");

    QTest::newRow("single click") << "T" << 0;
    QTest::newRow("XEmbed double click (Qt 5.15: press, double-click event)") << "T D" << 1;
    QTest::newRow("double click, a press reported for each click") << "T T D" << 1;
    QTest::newRow("double-click event alone") << "D" << 1;
    QTest::newRow("D-Bus double click (one Activate per click)") << "T T" << 1;
    QTest::newRow("D-Bus clicks further apart than the interval") << "T + T" << 0;
    QTest::newRow("XEmbed triple click") << "T D T" << 1;
    QTest::newRow("XEmbed quadruple click") << "T D T D" << 2;
    QTest::newRow("D-Bus triple click") << "T T T" << 1;
    QTest::newRow("D-Bus quadruple click") << "T T T T" << 2;
    QTest::newRow("two D-Bus double clicks") << "T T + T T" << 2;
    QTest::newRow("two XEmbed double clicks") << "T D + T D" << 2;
    QTest::newRow("double-click event long after a pair") << "T T + D" << 2;
    QTest::newRow("double-click events apart") << "D + D" << 2;
    QTest::newRow("click after a double-click event") << "D T" << 1;
    QTest::newRow("right click between two clicks") << "T C T" << 0;
    QTest::newRow("middle click between two clicks") << "T M T" << 0;
    QTest::newRow("context requests") << "C C" << 0;
    QTest::newRow("middle clicks") << "M M" << 0;
}

void tst_trayinput::activations()
{
    QFETCH(QString, sequence);
    QFETCH(int, toggles);

    m_fixture->host.sendWindowCreated(m_window.get());
    QVERIFY(!m_window->isVisible());

    const QStringList steps = sequence.split(QLatin1Char(' '));
    for (const QString &step : steps) {
        if (step == QLatin1String("T"))
            activate(QSystemTrayIcon::Trigger);
        else if (step == QLatin1String("D"))
            activate(QSystemTrayIcon::DoubleClick);
        else if (step == QLatin1String("C"))
            activate(QSystemTrayIcon::Context);
        else if (step == QLatin1String("M"))
            activate(QSystemTrayIcon::MiddleClick);
        else if (step == QLatin1String("+"))
            QTest::qWait(2 * doubleClickIntervalMs);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    QCOMPARE(m_toggles, toggles);
    QCOMPARE(m_window->isVisible(), toggles % 2 == 1);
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

    QAction *action = m_fixture->tray()->actions().value(name);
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
