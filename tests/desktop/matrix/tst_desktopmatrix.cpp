// SPDX-License-Identifier: MIT
// The real-desktop matrix: the plugin in one real tray host (the one
// tests/desktop/desktop.sh started), checked as a user sees it. Each check
// (matrixcheck.h) is a row of the table below, written once for every host;
// where a host differs, its host file says how (HostQuirks).
//
// Every check fills cells of the matrix (host x check). The cells are printed
// at the end, one "matrix-cell" line each, for scripts/desktops.sh to gather;
// screenshots go to the run's own folder (RAVLEN_DESKTOP_RUN_DIR).

#include "desktopctl.h"
#include "frontprobe.h"
#include "matrixcheck.h"
#include "matrixdesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// The checks, in the matrix's column order (each check's cells in turn).
const QList<const MatrixCheck *> &checks()
{
    // clang-format off
    static const QList<const MatrixCheck *> table = {
        &iconFollowsWindow,
        &iconPixels,
        &menuEntries,
        &toolTip,
        &menuChoice,
        &longName,
        &manyRooms,
        &doubleClick,
        &singleClick,
        &closeKeeps,
        &hostRestarted,
        &hostStartedAfterWindow,
        &trayGone,
        &trayGoneWatcherStays,
        &trayWatcherWithoutHost,
        &trayBackInGrace,
        &closeWithoutTray,
        &themeOverride,
        &otherDesktop,
    };
    // clang-format on
    return table;
}

} // namespace

class tst_desktopmatrix final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void check_data();
    void check();
    void cleanup();
    void cleanupTestCase();

private:
    // Why `check` cannot hold on this desktop: its own reason, else the
    // host file's; empty where it can.
    QString whyNotHere(const MatrixCheck &check) const;

    MatrixDesktop m_desktop;
    const MatrixCheck *m_check = nullptr;
    bool m_ran = false;
    QElapsedTimer m_clock;
};

void tst_desktopmatrix::initTestCase()
{
    // The host file names checks of this table, and nothing else.
    const QStringList declared = m_desktop.host().notApplicable.keys();
    for (const QString &name : declared) {
        QVERIFY2(std::any_of(checks().begin(), checks().end(),
                             [&](const MatrixCheck *check) { return check->name == name; }),
                 qPrintable(QStringLiteral("the host file's host_not_applicable names no check: ") +
                            name));
    }
    m_desktop.start();
}

void tst_desktopmatrix::init()
{
    m_clock.start();
    m_ran = false;
    m_desktop.beginCheck();
}

void tst_desktopmatrix::check_data()
{
    QTest::addColumn<int>("index");
    for (int index = 0; index < checks().size(); ++index)
        QTest::newRow(qPrintable(checks().at(index)->name)) << index;
}

void tst_desktopmatrix::check()
{
    QFETCH(int, index);
    m_check = checks().at(index);
    if (const QString why = whyNotHere(*m_check); !why.isEmpty()) {
        for (const QString &cell : m_check->cells)
            m_desktop.notApplicable(cell, why);
        return;
    }
    m_ran = true;
    m_check->run(m_desktop);
}

QString tst_desktopmatrix::whyNotHere(const MatrixCheck &check) const
{
    if (check.whyNotHere) {
        if (QString why = check.whyNotHere(m_desktop); !why.isEmpty())
            return why;
    }
    return m_desktop.host().notApplicable.value(check.name);
}

void tst_desktopmatrix::cleanup()
{
    // A check that stopped short fails the cells it had not reached.
    if (QTest::currentTestFailed()) {
        m_desktop.keep(m_desktop.screen(), QStringLiteral("failed-") + m_check->name);
        for (const QString &cell : m_check->cells) {
            if (!m_desktop.recorded(cell))
                m_desktop.cell(cell, false);
        }
    }
    // One that did not run left nothing to undo.
    if (m_ran)
        m_desktop.endCheck();
    std::printf("%s took %.1f s\n", qPrintable(m_check->name), double(m_clock.elapsed()) / 1000.0);
}

void tst_desktopmatrix::cleanupTestCase()
{
    m_desktop.stop();
    const QString host = m_desktop.host().name;
    std::printf("\nmatrix %s (%s, Qt %s)\n", qPrintable(host),
                qPrintable(m_desktop.host().protocolName), qVersion());
    for (const auto &result : m_desktop.cells()) {
        std::printf("matrix-cell\t%s\tQt%d\t%s\t%s\n", qPrintable(host), QT_VERSION_MAJOR,
                    qPrintable(result.first), qPrintable(result.second));
    }
}

int main(int argc, char *argv[])
{
    if (!DesktopCtl::available()) {
        std::fprintf(stderr,
                     "tst_desktopmatrix: no desktop; run me through tests/desktop/desktop.sh\n");
        return 1;
    }
    // Line by line, between the output of the tools the test runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    if (const int status = FrontProbe::runOtherApplication(argc, argv); status >= 0)
        return status;
    QApplication::setQuitOnLastWindowClosed(false);
    // QtTest ends a test function after 5 minutes; a try of the gestures
    // takes some 15 s on a busy machine.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(300000 + FrontProbe::tries() * 30000));
    tst_desktopmatrix test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopmatrix.moc"
