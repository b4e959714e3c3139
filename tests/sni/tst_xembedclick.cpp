// Real clicks on the XEmbed tray: the plugin's icon docked in a real tray
// (trayer) on an X server of the test's own (Xvfb), clicked through XTEST
// (xdotool), so the activations are the ones Qt's XEmbed tray really emits.
// A private session bus with no StatusNotifierWatcher on it keeps Qt on the
// XEmbed path. main() starts all three and stops them again.

#include "childprocess.h"
#include "testhost.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QTabWidget>
#include <QtTest>

#include <cstdio>
#include <memory>

class tst_xembedclick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clicks_data();
    void clicks();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // xdotool's exit status.
    static int click(const QPoint &position, int clicks);

    std::unique_ptr<PluginFixture> m_fixture;
    std::unique_ptr<QTabWidget> m_window;
    QList<QSystemTrayIcon::ActivationReason> m_activations;
    int m_toggles = 0;
};

void tst_xembedclick::initTestCase()
{
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    // The tray owns its selection before its panel is on screen: click a
    // probe icon until a click reaches it.
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::red);
    QSystemTrayIcon probe(pixmap);
    int probeClicks = 0;
    connect(&probe, &QSystemTrayIcon::activated, this, [&probeClicks] { ++probeClicks; });
    probe.show();
    QTRY_VERIFY(!probe.geometry().isEmpty());
    for (int attempt = 0; attempt < 50 && probeClicks == 0; ++attempt) {
        QCOMPARE(click(probe.geometry().center(), 1), 0);
        QTest::qWait(100);
    }
    QVERIFY2(probeClicks > 0, "no click reached the tray");
    // Qt pairs presses into double clicks across windows: let the probe's
    // last click age out.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
}

void tst_xembedclick::init()
{
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
    QVERIFY(m_fixture->tray());
    // No D-Bus tray: the menu is QMenu's own.
    QVERIFY(!m_fixture->tray()->contextMenu()->platformMenu());

    m_window.reset(newConferenceWindow());
    m_window->installEventFilter(this);
    m_toggles = 0;
    m_activations.clear();
    connect(m_fixture->tray(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { m_activations.append(reason); });
    m_fixture->host.sendWindowCreated(m_window.get());
    // Docked once the tray has given the icon its place.
    QTRY_VERIFY(!m_fixture->tray()->geometry().isEmpty());
}

void tst_xembedclick::cleanup()
{
    m_fixture.reset(); // the plugin object takes its tray and watcher along
    m_window.reset();
}

void tst_xembedclick::clicks_data()
{
    QTest::addColumn<int>("clicks");
    // Shown and active before the clicks, or hidden. A double click hides
    // the window only from the front; a quadruple click starts there, since
    // how soon a window just brought up is active is the window system's
    // business.
    QTest::addColumn<bool>("inFront");
    QTest::addColumn<int>("toggles");

    QTest::newRow("single click, hidden") << 1 << false << 0;
    QTest::newRow("single click, in front") << 1 << true << 0;
    QTest::newRow("double click, hidden") << 2 << false << 1;
    QTest::newRow("double click, in front") << 2 << true << 1;
    QTest::newRow("triple click, hidden") << 3 << false << 1;
    QTest::newRow("quadruple click, in front") << 4 << true << 2;
}

void tst_xembedclick::clicks()
{
    QFETCH(int, clicks);
    QFETCH(bool, inFront);
    QFETCH(int, toggles);

    if (inFront) {
        // Clear of the tray at the screen's top left: there is no window
        // manager to place it.
        m_window->setGeometry(200, 200, 320, 200);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_toggles = 0;
    }
    QCOMPARE(click(m_fixture->tray()->geometry().center(), clicks), 0);

    // The clicks arrive, and then nothing more may follow.
    QTRY_VERIFY(!m_activations.isEmpty());
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QStringList reasons;
    for (QSystemTrayIcon::ActivationReason reason : qAsConst(m_activations))
        reasons.append(QLatin1String(reason == QSystemTrayIcon::Trigger           ? "Trigger"
                                         : reason == QSystemTrayIcon::DoubleClick ? "DoubleClick"
                                                                                  : "other"));
    qInfo("Qt reported: %s", qPrintable(reasons.join(QLatin1Char(' '))));
    QCOMPARE(m_toggles, toggles);
    QCOMPARE(m_window->isVisible(), inFront != (toggles % 2 == 1));
}

int tst_xembedclick::click(const QPoint &position, int clicks)
{
    // Left clicks 60 ms apart, well inside the double-click interval.
    return QProcess::execute(
        QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(position.x()), QString::number(position.y()),
          QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
          QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1") });
}

bool tst_xembedclick::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        ++m_toggles;
    return false;
}

int main(int argc, char *argv[])
{
    ChildProcess bus("dbus-daemon",
                     { "--config-file=" RAVLEN_SESSION_BUS_CONF, "--nofork", "--nopidfile",
                       "--print-address=%fd" });
    const QByteArray busAddress = bus.readLine(10000);
    ChildProcess display("Xvfb",
                         { "-displayfd", "%fd", "-nolisten", "tcp", "-screen", "0", "640x480x24" });
    const QByteArray displayNumber = display.readLine(10000);
    if (busAddress.isEmpty() || displayNumber.isEmpty()) {
        std::fprintf(stderr, "tst_xembedclick: %s did not start\n",
                     busAddress.isEmpty() ? "dbus-daemon" : "Xvfb");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
    qputenv("DISPLAY", ':' + displayNumber);
    qputenv("QT_QPA_PLATFORM", "xcb");
    ChildProcess tray("trayer",
                      { "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                        "120", "--heighttype", "pixel", "--height", "32" });

    int result = 0;
    {
        QApplication app(argc, argv);
        tst_xembedclick test;
        result = QTest::qExec(&test, argc, argv);
    }
    tray.stop();
    display.stop();
    bus.stop();
    return result;
}

#include "tst_xembedclick.moc"
