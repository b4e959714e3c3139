// SPDX-License-Identifier: MIT
// ravlen-demo: a small messenger that hosts the Ravlen plugin, so that the
// tray can be seen at work without the real host.

#include "controlwindow.h"
#include "cycles.h"
#include "demohost.h"
#include "hostedplugin.h"
#include "messenger.h"
#include "scenario.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const programName = "ravlen-demo";

// Returns the exit code it is given, so main can report and leave in one statement: 2 for a wrong
// command line, 1 for a plugin or display problem.
int failWith(const QString &message, int exitCode)
{
    std::fprintf(stderr, "%s: %s\n", programName, qPrintable(message));
    return exitCode;
}

// The plugin this build made, else the one installed next to this program.
QStringList defaultPluginPaths(const QString &programPath)
{
    const QString programDir = QFileInfo(programPath).absolutePath();
    // The installed path is relative to the program: /opt/demo/bin plus
    // /../lib/ondrix/plugins/libravlen.so is cleaned to /opt/demo/lib/ondrix/plugins/libravlen.so.
    return { QString::fromUtf8(RAVLEN_BUILD_PLUGIN),
             QDir::cleanPath(programDir + QStringLiteral("/../lib/ondrix/plugins/libravlen.so")) };
}

bool hasDisplay()
{
    // Without one, QApplication would abort rather than report.
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// --cycles' count: 1 or more, else 0.
int cycleCount(const QString &value)
{
    bool isNumber = false;
    const int count = value.toInt(&isNumber);
    return isNumber && count > 0 ? count : 0;
}

// ravlen-demo --cycles: the plugin of `pluginPath`, checked already, loaded
// and unloaded `cycles` times.
int playCycles(int &argc, char **argv, HostedPlugin &plugin, const QString &pluginPath, int cycles)
{
    if (qEnvironmentVariableIsEmpty("RAVLEN_DESKTOP_CTL")) {
        return failWith(QStringLiteral("--cycles restarts the tray host through the desktop "
                                       "harness: run it as tests/desktop/desktop.sh HOST "
                                       "ravlen-demo --cycles N"),
                        1);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(programName));
    // The cycles say when to quit. No window of the demo's stays open
    // throughout, and KDE's tray icon (under Plasma's platform theme) holds
    // the event loop while it exists: deleted with the plugin's tray, it
    // would quit the application.
    QApplication::setQuitOnLastWindowClosed(false);

    DemoHost host;
    int exitCode = 0;
    {
        // As in main(): the window goes first, then the plugin if a failed
        // cycle left it loaded.
        Messenger messenger(&host);
        Cycles run(&messenger, &plugin, &host, pluginPath, cycles);
        run.start();
        exitCode = QApplication::exec();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    plugin.stop();
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A small messenger that hosts the Ravlen plugin: join conferences, post messages to "
        "them and watch the system tray."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption scenarioOption(
        QStringLiteral("scenario"),
        QStringLiteral("Play the scripted run (three conferences, two alerts), wait for the tray "
                       "menu to be opened and closed, then quit. Progress goes to stdout."));
    parser.addOption(scenarioOption);
    const QCommandLineOption cyclesOption(
        QStringLiteral("cycles"),
        QStringLiteral("Load the plugin, open conferences, alert them, restart the tray host and "
                       "unload the plugin, <count> times, then quit; on the desktop of "
                       "tests/desktop/desktop.sh, which restarts the host. Progress goes to "
                       "stdout."),
        QStringLiteral("count"));
    parser.addOption(cyclesOption);
    parser.addPositionalArgument(QStringLiteral("plugin"),
                                 QStringLiteral("The plugin library to load (default: the one "
                                                "built with this program, else the installed "
                                                "one)."),
                                 QStringLiteral("[plugin]"));
    if (!parser.parse(arguments))
        return failWith(parser.errorText(), 2);
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        // helpText() reads the program name from the application object.
        QCoreApplication core(argc, argv);
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return failWith(QStringLiteral("one plugin library at most (try --help)"), 2);
    const bool cycling = parser.isSet(cyclesOption);
    const int cycles = cycleCount(parser.value(cyclesOption));
    if (cycling && cycles == 0)
        return failWith(QStringLiteral("--cycles takes a count of 1 or more"), 2);
    if (cycling && parser.isSet(scenarioOption))
        return failWith(QStringLiteral("--cycles or --scenario, not both"), 2);

    QString pluginPath;
    if (!positional.isEmpty()) {
        pluginPath = positional.first();
    } else {
        const QStringList candidates = defaultPluginPaths(arguments.first());
        for (const QString &candidate : candidates) {
            if (QFileInfo(candidate).isFile()) {
                pluginPath = candidate;
                break;
            }
        }
        if (pluginPath.isEmpty()) {
            return failWith(QStringLiteral("no plugin library found (looked for %1); name one")
                                .arg(candidates.join(QStringLiteral(" and "))),
                            1);
        }
    }
    // Turned away before anything else runs, display or not.
    HostedPlugin plugin;
    if (!plugin.inspect(pluginPath))
        return failWith(plugin.errorString(), 1);
    if (!hasDisplay())
        return failWith(QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                                       "scripts/demo.sh runs the demo on a virtual one"),
                        1);
    if (cycling)
        return playCycles(argc, argv, plugin, pluginPath, cycles);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(programName));

    DemoHost host;
    if (!plugin.load(pluginPath) || !plugin.start(&host, QStringLiteral("demo"))) {
        const QString error = plugin.errorString();
        plugin.stop();
        return failWith(error, 1);
    }

    int exitCode = 0;
    {
        // The windows go first (the conference window announced as deleted),
        // then the plugin, while the host and the application still exist.
        Messenger messenger(&host);
        ControlWindow control(&messenger, &plugin);
        control.appendLog(QStringLiteral("Loaded %1").arg(plugin.fileName()));
        control.show();

        Scenario scenario(&messenger);
        if (parser.isSet(scenarioOption)) {
            control.move(16, 40);
            scenario.start();
        }
        exitCode = QApplication::exec();
    }
    plugin.stop();
    return exitCode;
}
