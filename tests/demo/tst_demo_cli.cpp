// SPDX-License-Identifier: MIT
// ravlen-demo's command line: whatever it is given, a bad library gets one
// clear line on stderr and a non-zero exit, never a crash.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the demo program as a child process and judges it by exit status, exit code and output.
// Each _data slot lists rows, and Qt Test calls the slot of the same name once per row, which
// starts a new process. initTestCase() comes before them and leaves a file in m_dir that one row
// names; if it fails, no row runs.
class tst_demo_cli final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rejectsBadInput_data();
    void rejectsBadInput();
    void printsHelp_data();
    void printsHelp();

private:
    // Holds notes.so and doubles as the demo's XDG_RUNTIME_DIR in rejectsBadInput().
    QTemporaryDir m_dir;
};

void tst_demo_cli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile text(m_dir.filePath(QStringLiteral("notes.so")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // Buffered until the QFile closes at the end of this slot, so the text is on disk before the
    // first row runs.
    text.write("not a library at all\n");
    QVERIFY(QFileInfo::exists(QStringLiteral(RAVLEN_DEMO_PATH)));
}

// Exit code 2 stands for arguments that are wrong in themselves, 1 for a well-formed command line
// whose library or surroundings don't serve.
void tst_demo_cli::rejectsBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withDisplay");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString plugin = QStringLiteral(RAVLEN_PLUGIN_PATH);
    QTest::newRow("missing file") << QStringList { QStringLiteral("/nonexistent/libravlen.so") }
                                  << true << 1 << QStringLiteral("no such file");
    QTest::newRow("a directory") << QStringList { QDir::tempPath() } << true << 1
                                 << QStringLiteral("not a file");
    // "@dir" is a placeholder that rejectsBadInput() replaces with m_dir's path. The .so suffix
    // makes the contents, not the name, the reason for the refusal.
    QTest::newRow("a text file") << QStringList { QStringLiteral("@dir/notes.so") } << true << 1
                                 << QStringLiteral("not a Qt plugin library");
    QTest::newRow("a library, not a plugin")
        << QStringList { QStringLiteral(RAVLEN_NOT_A_PLUGIN_PATH) } << true << 1
        << QStringLiteral("not a Qt plugin library");
    QTest::newRow("another host's plugin")
        << QStringList { QStringLiteral(RAVLEN_OTHER_PLUGIN_PATH) } << true << 1
        << QStringLiteral("not an Ondrix plugin (interface \"org.example.OtherHost/1.0\"");
    QTest::newRow("the host's id, not its interface")
        << QStringList { QStringLiteral(RAVLEN_IMPOSTOR_PLUGIN_PATH) } << true << 1
        << QStringLiteral("declares \"org.ondrix.PluginInterface/0.2\" but does not implement it");
    QTest::newRow("two libraries") << QStringList { plugin, plugin } << true << 2
                                   << QStringLiteral("one plugin library at most");
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--frobnicate") } << true << 2
                                    << QStringLiteral("Unknown option 'frobnicate'");
    // The one row without a platform set: the plugin path is the real one, so the display is what
    // is left to complain about.
    QTest::newRow("no display") << QStringList { plugin } << false << 1
                                << QStringLiteral("no display");
    const QString cycles = QStringLiteral("--cycles");
    QTest::newRow("cycles: not a count")
        << QStringList { cycles, QStringLiteral("many"), plugin } << true << 2
        << QStringLiteral("--cycles takes a count of 1 or more");
    // Unlike "many", 0 parses as a number, so this row covers the lower bound of the count.
    QTest::newRow("cycles: none") << QStringList { cycles, QStringLiteral("0"), plugin } << true
                                  << 2 << QStringLiteral("--cycles takes a count of 1 or more");
    QTest::newRow("cycles and the scenario")
        << QStringList { cycles, QStringLiteral("3"), QStringLiteral("--scenario"), plugin } << true
        << 2 << QStringLiteral("--cycles or --scenario, not both");
    QTest::newRow("cycles off the desktop harness")
        << QStringList { cycles, QStringLiteral("3"), plugin } << true << 1
        << QStringLiteral("run it as tests/desktop/desktop.sh HOST");
}

void tst_demo_cli::rejectsBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withDisplay);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Changes this row's fetched copy: "@dir/notes.so" becomes "/tmp/x/notes.so" if m_dir is
    // /tmp/x.
    arguments.replaceInStrings(QStringLiteral("@dir"), m_dir.path());

    // Starts from the caller's environment, then drops what would make the result depend on the
    // desktop the tests run in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("RAVLEN_DESKTOP_CTL"));
    if (withDisplay)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With WAYLAND_DISPLAY unset, a Wayland client still tries the default socket name in
    // XDG_RUNTIME_DIR; a directory without sockets keeps it from finding a running compositor.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());

    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.start(QStringLiteral(RAVLEN_DEMO_PATH), arguments);
    QVERIFY2(demo.waitForFinished(20000), "the demo did not exit");
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), exitCode);

    const QString error = QString::fromLocal8Bit(demo.readAllStandardError());
    // One newline, and that at the end: empty output fails, and so does a library warning printed
    // before the message, which makes two lines.
    QVERIFY2(error.endsWith(QLatin1Char('\n')) && error.count(QLatin1Char('\n')) == 1,
             qPrintable(QStringLiteral("not one line: \"%1\"").arg(error)));
    QVERIFY2(error.startsWith(QLatin1String("ravlen-demo: ")), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(demo.readAllStandardOutput().isEmpty());
}

void tst_demo_cli::printsHelp_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("-h") << QStringLiteral("-h");
    QTest::newRow("--help") << QStringLiteral("--help");
    QTest::newRow("--help-all") << QStringLiteral("--help-all");
}

// Help is a success, so it goes to stdout with exit code 0, the reverse of rejectsBadInput(). The
// demo inherits the caller's environment unchanged here.
void tst_demo_cli::printsHelp()
{
    QFETCH(QString, option);
    QProcess demo;
    demo.start(QStringLiteral(RAVLEN_DEMO_PATH), { option });
    QVERIFY(demo.waitForFinished(20000));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(demo.readAllStandardOutput());
    QVERIFY2(help.contains(QLatin1String("--scenario")), qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("--cycles <count>")), qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("[plugin]")), qPrintable(help));
}

// Makes a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(tst_demo_cli)
#include "tst_demo_cli.moc"
