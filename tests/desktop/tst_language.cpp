// SPDX-License-Identifier: MIT
// The plugin's texts in the messenger's language on a real desktop: a German
// session (LANG=de_DE.UTF-8, which the desktop's session hands the
// messenger and the tray host alike) with the demo messenger's host classes
// in this process. The user's pointer rests on the tray icon and the tooltip
// shows; the settings page opens in the demo's settings dialog. Checked: the
// tooltip as the tray hands it on (to Qt's own tooltip on the XEmbed tray, to
// the host on a StatusNotifierItem tray, which then shows it beside the
// icon) and the page's texts. The screenshots go to the run's folder
// (RAVLEN_DESKTOP_RUN_DIR), to look at.

#include "conferencewindow.h"
#include "demohost.h"
#include "desktopctl.h"
#include "hostedplugin.h"
#include "hostquirks.h"
#include "messenger.h"
#include "screenicon.h"
#include "settingsdialog.h"
#include "snihost.h"
#include "within.h"
#include "xdesktopprobe.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Real desktop shells on a busy machine: generous, and only ever waited out
// when something is wrong.
const int uiTimeout = 15000;
const int screenPollMs = 100;

const QStringList conferences = { QStringLiteral("Ravlen-Entwickler"), QStringLiteral("F&E-Labor"),
                                  QStringLiteral("Kaffeeecke") };
const QStringList alerted = { QStringLiteral("F&E-Labor"), QStringLiteral("Kaffeeecke") };
const QString expectedToolTip = QStringLiteral("Neue Nachrichten in:\nF&E-Labor\nKaffeeecke");

} // namespace

class tst_language final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void toolTip();
    void settingsPage();

private:
    bool sni() const { return m_quirks.sni(); }
    QImage screen();
    void keep(const QImage &image, const QString &name);
    // Where the normal icon is on the screen now; null when it is not shown.
    QRect findIcon();
    QString ourItem() const;

    DemoHost m_host;
    HostedPlugin m_plugin;
    std::unique_ptr<Messenger> m_messenger;
    std::unique_ptr<SniHost> m_sni;
    std::unique_ptr<ScreenIcon> m_icon;
    QTemporaryDir m_scratch;
    const HostQuirks m_quirks = HostQuirks::fromEnvironment();
    QString m_shots;
};

void tst_language::initTestCase()
{
    QVERIFY2(DesktopCtl::available(), "run me through tests/desktop/desktop.sh");
    QVERIFY(m_scratch.isValid());
    m_shots = qEnvironmentVariable("RAVLEN_DESKTOP_RUN_DIR");
    QVERIFY2(QDir(m_shots).exists(), "desktop.sh gives every run a folder of its own");
    QVERIFY2(QLocale().uiLanguages().value(0).startsWith(QLatin1String("de")),
             "run me in a German locale (LANG=de_DE.UTF-8)");
    std::printf("host %s, protocol %s, Qt %s, locale %s\n", qPrintable(m_quirks.name),
                qPrintable(m_quirks.protocolName), qVersion(), qPrintable(QLocale().name()));
    QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(),
                              "Qt sees no system tray on this desktop", uiTimeout);
    if (sni()) {
        m_sni = std::make_unique<SniHost>(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(m_sni->isConnected());
    }
    m_icon = std::make_unique<ScreenIcon>(ScreenIcon::drawn(rvicondrawing::Design::Normal),
                                          ScreenIcon::drawn(rvicondrawing::Design::Alert));
    QVERIFY2(m_plugin.load(QStringLiteral(RAVLEN_PLUGIN_PATH)), qPrintable(m_plugin.errorString()));
    QVERIFY2(m_plugin.start(&m_host, QStringLiteral("language")),
             qPrintable(m_plugin.errorString()));
    m_messenger = std::make_unique<Messenger>(&m_host);
    for (const QString &name : conferences)
        QVERIFY(m_messenger->joinConference(name));
    // Out of the way of the tray and of the tooltip beside it.
    m_messenger->window()->move(80, 220);
}

void tst_language::cleanupTestCase()
{
    m_messenger.reset();
    m_plugin.stop();
}

void tst_language::toolTip()
{
    // Found while it shows the normal icon; the alert icon takes its place.
    QRect icon;
    QVERIFY2(within(
                 uiTimeout, [&] { return !(icon = findIcon()).isNull(); }, screenPollMs),
             "no tray icon on the screen");
    for (const QString &name : alerted)
        QVERIFY(m_messenger->receiveMessage(name, QStringLiteral("Anna"), QStringLiteral("Hallo")));
    if (sni()) {
        // What the host received to show.
        const QString item = ourItem();
        QVERIFY2(!item.isEmpty(), "the watcher does not list the tray's item");
        QTRY_COMPARE_WITH_TIMEOUT(m_sni->toolTipTitle(item), expectedToolTip, uiTimeout);
    }
    QVERIFY2(within(
                 uiTimeout,
                 [&] { return m_icon->classify(screen(), icon) == ScreenIcon::Shown::Alert; },
                 screenPollMs),
             "the tray icon does not show the alert");

    // The user's pointer comes to rest on the icon, and the tooltip shows
    // beside it: against the screen as it is once it has settled (the window
    // repaints its tabs after the alerts).
    QImage before = screen();
    QVERIFY2(within(
                 uiTimeout,
                 [&] {
                     QImage now = screen();
                     const bool settled = ScreenIcon::changedArea(before, now, icon).isNull();
                     before = std::move(now);
                     return settled;
                 },
                 screenPollMs),
             "the screen kept changing");
    QVERIFY2(DesktopCtl::move(icon.center() + QPoint(-3, -2)) && DesktopCtl::move(icon.center()),
             qPrintable(DesktopCtl::lastError()));
    if (sni()) {
        QVERIFY2(within(
                     uiTimeout,
                     [&] { return !ScreenIcon::changedArea(before, screen(), icon).isNull(); },
                     screenPollMs),
                 "no tooltip came with the pointer on the icon");
        // Until it has stopped growing.
        QTest::qWait(500);
    } else {
        // Qt's own, on the XEmbed tray.
        QTRY_VERIFY2_WITH_TIMEOUT(QToolTip::isVisible(), "no tooltip came with the pointer",
                                  uiTimeout);
        QCOMPARE(QToolTip::text(), expectedToolTip);
        QTest::qWait(300);
    }
    const QImage shot = screen();
    keep(shot, QStringLiteral("tooltip-desktop"));
    keep(ScreenIcon::zoomed(shot, icon.united(ScreenIcon::changedArea(before, shot, icon)), 8, 2),
         QStringLiteral("tooltip"));
}

void tst_language::settingsPage()
{
    // As the demo's control window opens it.
    SettingsDialog dialog(m_plugin.settingsPlugin(), m_plugin.plugin()->name());
    QWidget *page = dialog.page();
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), QStringLiteral("Einstellungen"));
    const auto *label = page->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Leer ^^"));
    dialog.move(560, 240);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(300);
    const QImage shot = screen();
    keep(shot, QStringLiteral("settings-desktop"));
    keep(ScreenIcon::zoomed(shot, dialog.frameGeometry(), 8, 2), QStringLiteral("settings"));
}

QImage tst_language::screen()
{
    const QString file = m_scratch.filePath(QStringLiteral("screen.png"));
    if (!DesktopCtl::screenshot(file))
        return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

void tst_language::keep(const QImage &image, const QString &name)
{
    const QString file = QStringLiteral("%1/%2-%3.png").arg(m_shots, m_quirks.name, name);
    if (!image.isNull() && image.save(file))
        std::printf("screenshot: %s\n", qPrintable(file));
}

QRect tst_language::findIcon()
{
    if (!sni()) {
        const QList<XDesktopProbe::WindowId> icons =
            XDesktopProbe::trayIconsOf(QCoreApplication::applicationPid());
        if (icons.isEmpty() || !XDesktopProbe::isViewable(icons.first()))
            return {};
        return XDesktopProbe::geometry(icons.first());
    }
    // The host draws it, somewhere on its panel: not in the test's windows.
    if (ourItem().isEmpty())
        return {};
    QList<QRect> excluded;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *widget : windows) {
        if (widget->isVisible())
            excluded.append(widget->frameGeometry().adjusted(-8, -8, 8, 8));
    }
    return m_icon->findNormal(screen(), excluded);
}

QString tst_language::ourItem() const
{
    return m_sni->itemsOf(QCoreApplication::applicationPid()).value(0);
}

QTEST_MAIN(tst_language)
#include "tst_language.moc"
