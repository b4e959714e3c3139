// SPDX-License-Identifier: MIT
#include "loadcost.h"

#include "benchdesktop.h"
#include "conferencewindow.h"
#include "testhost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// What one sample reports, in this order: wall time of each step in
// nanoseconds (the first alert of the session after the four steps of
// loading, and on a tray desktop a round trip to the desktop side alone,
// which the instruction counts take off the steps that wait for one), the
// total of loading (load to announce) and of the session (with the alert),
// then the resident memory added in KiB after the announcement and after the
// alert, and of the latter the part that maps files (code and data of the
// libraries, which every process that uses them shares).
enum Field {
    Load,
    Instance,
    Init,
    Announce,
    Alert,
    Idle,
    Total,
    Session,
    ResidentKiB,
    SessionResidentKiB,
    SessionSharedKiB,
    FieldCount
};

using Sample = std::array<qint64, FieldCount>;

const std::array<Field, 5> steps { Load, Instance, Init, Announce, Alert };

// The conference the session's first alert is on.
QString alertedConference()
{
    return ConferenceWindow::conferenceName(0);
}

// Where the samples run: offscreen, where Qt has no tray and exports
// nothing, or on the desktop tier's desktop (an X server, a private session
// bus, our watcher and the desktop side of benchdesktop.h), where the tray
// goes over D-Bus and the desktop side reads it as desktops do.
QString platformArgument(LoadPlatform platform)
{
    return platform == LoadPlatform::Tray ? QStringLiteral("tray") : QStringLiteral("offscreen");
}

// The do-nothing plugin builds no tray: on the tray desktop its samples run
// there too, but there is nothing for the desktop side to read, so they wait
// for nothing.
LoadPlatform waitingPlatform(LoadPlatform platform, const QString &libraryPath)
{
    return libraryPath == QStringLiteral(RAVLEN_BENCH_NULL_PLUGIN_PATH) ? LoadPlatform::Offscreen
                                                                        : platform;
}

QProcessEnvironment sampleEnvironment(LoadPlatform platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       platform == LoadPlatform::Tray ? QStringLiteral("xcb")
                                                      : QStringLiteral("offscreen"));
    return environment;
}

// Resident memory, all of it or only the part that maps files (statm's
// "resident" and "shared").
qint64 residentKiB(bool sharedOnly = false)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 3)
        return -1;
    return fields.at(sharedOnly ? 2 : 1).toLongLong() * sysconf(_SC_PAGESIZE) / 1024;
}

struct Series
{
    QString name;
    QString path;
    QVector<Sample> samples;

    double median(Field field) const
    {
        QVector<qint64> values;
        for (const Sample &sample : samples)
            values.append(sample[field]);
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0 : double(values.at(values.size() / 2));
    }
};

bool runSample(const QString &program, LoadPlatform platform, Series &series, QString &error)
{
    QProcess process;
    process.setProcessEnvironment(sampleEnvironment(platform));
    process.start(program,
                  { QStringLiteral("--load-sample"), series.path,
                    platformArgument(waitingPlatform(platform, series.path)) });
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = QStringLiteral("%1: sample failed: %2")
                    .arg(series.name, QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != FieldCount) {
        error = QStringLiteral("%1: unreadable sample").arg(series.name);
        return false;
    }
    Sample sample;
    for (int field = 0; field < FieldCount; ++field)
        sample[field] = fields.at(field).toLongLong();
    series.samples.append(sample);
    return true;
}

QString micro(double nanoseconds)
{
    return QStringLiteral("%1 us").arg(nanoseconds / 1000.0, 0, 'f', 0);
}

// The measured steps, each a function of its own that is never inlined:
// --load-instructions counts each one's instructions under callgrind by name
// (stepPattern()). On the tray desktop the announcement and the alert last
// until the desktop side has read what the tray sent (the item whole as it
// registers; the menu, icon and tooltip it changes), and the messenger has
// served those reads; idleStep() is that wait alone.
Q_NEVER_INLINE bool loadStep(QPluginLoader &loader)
{
    return loader.load();
}

Q_NEVER_INLINE QObject *instanceStep(QPluginLoader &loader)
{
    return loader.instance();
}

Q_NEVER_INLINE bool initStep(ondrix_sdk_0_2::PluginInterface *plugin, TestHost *host)
{
    return plugin->init(host);
}

Q_NEVER_INLINE bool announceStep(TestHost &host, QWidget *window, LoadPlatform platform)
{
    host.sendWindowCreated(window);
    return platform == LoadPlatform::Offscreen || !BenchDesktop::itemRead().isEmpty();
}

Q_NEVER_INLINE bool alertStep(TestHost &host, LoadPlatform platform)
{
    host.sendTabAlert(alertedConference());
    return platform == LoadPlatform::Offscreen || BenchDesktop::sync();
}

Q_NEVER_INLINE bool idleStep(LoadPlatform platform)
{
    return platform == LoadPlatform::Offscreen || BenchDesktop::sync();
}

QString stepPattern(Field field)
{
    switch (field) {
    case Load:
        return QStringLiteral("*loadStep*");
    case Instance:
        return QStringLiteral("*instanceStep*");
    case Init:
        return QStringLiteral("*initStep*");
    case Announce:
        return QStringLiteral("*announceStep*");
    case Alert:
        return QStringLiteral("*alertStep*");
    default:
        return QStringLiteral("*idleStep*");
    }
}

// Instructions of one step in one fresh sample process under callgrind, or
// -1 when valgrind could not run it.
qint64 stepInstructions(const QString &program, const QString &libraryPath, LoadPlatform platform,
                        Field field)
{
    QTemporaryDir directory;
    // RAVLEN_BENCH_PROFILE_DIR keeps each step's callgrind profile there, as
    // <plugin file>-<step>.callgrind, for callgrind_annotate.
    const QString keep = qEnvironmentVariable("RAVLEN_BENCH_PROFILE_DIR");
    const QString outFile = keep.isEmpty() ? directory.filePath(QStringLiteral("callgrind.out"))
                                           : QStringLiteral("%1/%2-%3.callgrind")
                                                 .arg(keep, QFileInfo(libraryPath).baseName(),
                                                      stepPattern(field).remove(QLatin1Char('*')));
    QProcess valgrind;
    valgrind.setProcessEnvironment(sampleEnvironment(platform));
    valgrind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Collected on the thread that runs the step only: the instructions of
    // Qt's D-Bus and X event threads, which run on their own schedule, are
    // left out, as in B4.
    valgrind.start(QStringLiteral("valgrind"),
                   { QStringLiteral("--tool=callgrind"), QStringLiteral("--quiet"),
                     QStringLiteral("--collect-atstart=no"),
                     QStringLiteral("--toggle-collect=") + stepPattern(field),
                     QStringLiteral("--callgrind-out-file=") + outFile, program,
                     QStringLiteral("--load-sample"), libraryPath,
                     platformArgument(waitingPlatform(platform, libraryPath)) });
    if (!valgrind.waitForFinished(600000) || valgrind.exitCode() != 0)
        return -1;
    QFile out(outFile);
    if (!out.open(QIODevice::ReadOnly))
        return -1;
    while (!out.atEnd()) {
        const QByteArray line = out.readLine();
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

int runLoadSample(int &argc, char **argv, const QString &libraryPath, LoadPlatform platform)
{
    QApplication app(argc, argv);

    // What the host has done before it loads plugins: icons read from files,
    // a menu, its conference window shown.
    QTemporaryDir directory;
    const QString iconPath = directory.filePath(QStringLiteral("host.png"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(iconPath))
        return 2;
    const QIcon hostIcon(iconPath);
    QMenu hostMenu;
    hostMenu.addAction(hostIcon, QStringLiteral("Quit"));
    ConferenceWindow window(ConferenceWindow::Layout::TabBarNested,
                            ConferenceWindow::Page::ChatView);
    window.addConferences(10);
    window.setWindowIcon(hostIcon);
    window.show();
    // Shown as a user sees it: mapped and painted once.
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    window.repaint();
    QCoreApplication::processEvents();

    TestHost host;
    Sample sample {};
    const qint64 residentBefore = residentKiB();
    const qint64 sharedBefore = residentKiB(true);
    QElapsedTimer timer;
    timer.start();

    QPluginLoader loader(libraryPath);
    if (!loadStep(loader)) {
        std::fprintf(stderr, "%s\n", qPrintable(loader.errorString()));
        return 1;
    }
    sample[Load] = timer.nsecsElapsed();
    auto *plugin = qobject_cast<ondrix_sdk_0_2::PluginInterface *>(instanceStep(loader));
    sample[Instance] = timer.nsecsElapsed();
    if (!plugin || !initStep(plugin, &host)) {
        std::fprintf(stderr, "%s is not a working Ondrix plugin\n", qPrintable(libraryPath));
        return 1;
    }
    sample[Init] = timer.nsecsElapsed();
    if (!announceStep(host, &window, platform)) {
        std::fprintf(stderr, "the desktop side read no item of %s\n", qPrintable(libraryPath));
        return 1;
    }
    sample[Announce] = timer.nsecsElapsed();
    sample[ResidentKiB] = residentKiB() - residentBefore;
    if (!alertStep(host, platform)) {
        std::fprintf(stderr, "no round trip to the desktop side\n");
        return 1;
    }
    sample[Alert] = timer.nsecsElapsed();
    sample[SessionResidentKiB] = residentKiB() - residentBefore;
    sample[SessionSharedKiB] = residentKiB(true) - sharedBefore;
    const qint64 idleStart = timer.nsecsElapsed();
    if (!idleStep(platform))
        return 1;
    sample[Idle] = timer.nsecsElapsed() - idleStart;

    sample[Session] = sample[Alert];
    sample[Total] = sample[Announce];
    sample[Alert] -= sample[Announce];
    sample[Announce] -= sample[Init];
    sample[Init] -= sample[Instance];
    sample[Instance] -= sample[Load];
    for (const qint64 value : sample)
        std::printf("%lld ", static_cast<long long>(value));
    std::printf("\n");

    // The plugin unsubscribes from the host on its way out.
    delete loader.instance();
    loader.unload();
    return 0;
}

namespace {

QString platformTitle(LoadPlatform platform)
{
    return platform == LoadPlatform::Tray
        ? QStringLiteral("on a StatusNotifierItem tray: Xvfb, a private bus, B4's desktop side")
        : QStringLiteral("offscreen: no tray, nothing is exported");
}

const QStringList &stepHeaders()
{
    static const QStringList headers { QStringLiteral("loading"),  QStringLiteral("load"),
                                       QStringLiteral("instance"), QStringLiteral("init"),
                                       QStringLiteral("announce"), QStringLiteral("1st alert"),
                                       QStringLiteral("session") };
    return headers;
}

void printRow(QTextStream &out, const QString &name, const QStringList &cells)
{
    out << "    " << name.leftJustified(26);
    for (const QString &text : cells)
        out << ' ' << text.rightJustified(10);
    out << "\n";
}

// The three plugins, in the order the tables list them.
struct Plugin
{
    QString name;
    QString path;
};

const std::array<Plugin, 3> &plugins()
{
    static const std::array<Plugin, 3> list { {
        { QStringLiteral("baseline (does nothing)"),
          QStringLiteral(RAVLEN_BENCH_NULL_PLUGIN_PATH) },
        { QStringLiteral("minimal tray plugin"), QStringLiteral(RAVLEN_BENCH_TRAY_PLUGIN_PATH) },
        { QStringLiteral("ravlen"), QStringLiteral(RAVLEN_PLUGIN_PATH) },
    } };
    return list;
}

// On the tray desktop, the desktop side for every sample: started once, before
// the first sample builds its tray.
std::unique_ptr<BenchDesktop> startDesktop(LoadPlatform platform)
{
    if (platform != LoadPlatform::Tray)
        return {};
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr,
                     "B3 on a tray needs a desktop: run it through "
                     "tests/desktop/desktop.sh bare\n");
        return {};
    }
    auto desktop = std::make_unique<BenchDesktop>();
    if (!desktop->start()) {
        std::fprintf(stderr, "B3: %s\n", qPrintable(desktop->error()));
        return {};
    }
    return desktop;
}

QString ratio(double value, double floor)
{
    return QStringLiteral("%1x").arg(value / floor, 0, 'f', 2);
}

} // namespace

int printLoadCost(int &argc, char **argv, int rounds, LoadPlatform platform)
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const std::unique_ptr<BenchDesktop> desktop = startDesktop(platform);
    if (platform == LoadPlatform::Tray && !desktop)
        return 1;
    std::array<Series, 3> series;
    for (std::size_t i = 0; i < series.size(); ++i)
        series.at(i) = { plugins().at(i).name, plugins().at(i).path, {} };
    Series &baseline = series[0];
    Series &minimalTray = series[1];
    Series &ravlen = series[2];

    QString error;
    for (int round = 0; round < rounds; ++round) {
        // Rotating which goes first spreads any drift over all three.
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (!runSample(program, platform, series.at((round + i) % series.size()), error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
    }

    QTextStream out(stdout);
    out << "B3  Loading: QPluginLoader::load + instance + init + first window announcement,\n"
        << "    then the session's first alert\n"
        << "    " << platformTitle(platform) << "\n"
        << "    (wall time and resident memory added; median of " << rounds
        << " fresh processes each)\n\n";
    printRow(out, QString(),
             stepHeaders() +
                 QStringList { QStringLiteral("RSS"), QStringLiteral("session"),
                               QStringLiteral("files") });
    const std::array<Field, 7> timed { Total, Load, Instance, Init, Announce, Alert, Session };
    for (const Series &each : series) {
        QStringList cells;
        for (const Field field : timed)
            cells.append(micro(each.median(field)));
        cells.append(QStringLiteral("%1 KiB").arg(each.median(ResidentKiB)));
        cells.append(QStringLiteral("%1 KiB").arg(each.median(SessionResidentKiB)));
        cells.append(QStringLiteral("%1 KiB").arg(each.median(SessionSharedKiB)));
        printRow(out, each.name, cells);
    }
    const auto compare = [&](const Series &floor) {
        QStringList cells { ratio(ravlen.median(Total), floor.median(Total)) };
        for (const Field field : steps) {
            const double extra = ravlen.median(field) - floor.median(field);
            cells.append(QStringLiteral("%1%2 us")
                             .arg(extra >= 0 ? "+" : "")
                             .arg(extra / 1000.0, 0, 'f', 0));
        }
        cells.append(ratio(ravlen.median(Session), floor.median(Session)));
        for (const Field field : { ResidentKiB, SessionResidentKiB, SessionSharedKiB })
            cells.append(QStringLiteral("%1 KiB").arg(ravlen.median(field) - floor.median(field), 0,
                                                      'f', 0));
        printRow(out, QStringLiteral("ravlen vs ") + floor.name.section(QLatin1Char(' '), 0, 0),
                 cells);
    };
    compare(baseline);
    compare(minimalTray);
    const double extraKiB =
        std::max(ravlen.median(ResidentKiB) - minimalTray.median(ResidentKiB),
                 ravlen.median(SessionResidentKiB) - minimalTray.median(SessionResidentKiB));
    const double limitKiB = platform == LoadPlatform::Tray ? 512 : 1024;
    out << "\n    RSS: added by the announcement; session: by the first alert too; files: of\n"
        << "    that, pages mapping files (the libraries' code, shared with every process\n"
        << "    that uses them)\n"
        << "\n    goal: at most " << limitKiB
        << " KiB of extra resident memory against the minimal tray plugin,\n"
        << "    after the announcement and after the first alert: "
        << (extraKiB <= limitKiB ? "met" : "MISSED") << " (" << extraKiB << " KiB)\n"
        << "    (the time goal is judged in instructions, below: wall time moves with the load";
    if (platform == LoadPlatform::Tray)
        out << ",\n    and here holds the desktop side's round trips";
    out << ")\n";
    return 0;
}

int printLoadInstructions(int &argc, char **argv, LoadPlatform platform)
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const std::unique_ptr<BenchDesktop> desktop = startDesktop(platform);
    if (platform == LoadPlatform::Tray && !desktop)
        return 1;
    QTextStream out(stdout);
    out << "B3  Loading, in instructions (callgrind, the GUI thread, one fresh process per step\n"
        << "    and plugin)\n"
        << "    " << platformTitle(platform) << "\n";
    if (platform == LoadPlatform::Tray)
        out << "    (the announcement and the alert without the wait for the desktop side, one\n"
            << "    round trip, measured alone in the idle column)\n";
    out << "\n";
    QStringList headers = stepHeaders();
    if (platform == LoadPlatform::Tray)
        headers.append(QStringLiteral("idle"));
    printRow(out, QString(), headers);
    std::array<Sample, 3> counts {};
    for (std::size_t plugin = 0; plugin < plugins().size(); ++plugin) {
        Sample &count = counts.at(plugin);
        std::vector<Field> measured(steps.begin(), steps.end());
        if (platform == LoadPlatform::Tray)
            measured.push_back(Idle);
        for (const Field field : measured) {
            const qint64 instructions =
                stepInstructions(program, plugins().at(plugin).path, platform, field);
            if (instructions < 0) {
                std::fprintf(stderr, "%s: callgrind failed\n",
                             qPrintable(plugins().at(plugin).name));
                return 1;
            }
            count.at(field) = instructions;
        }
        for (const Field waited : { Announce, Alert })
            count.at(waited) = std::max<qint64>(0, count.at(waited) - count.at(Idle));
        count.at(Total) = count.at(Load) + count.at(Instance) + count.at(Init) + count.at(Announce);
        count.at(Session) = count.at(Total) + count.at(Alert);
        QStringList cells;
        for (const Field field : { Total, Load, Instance, Init, Announce, Alert, Session })
            cells.append(QStringLiteral("%L1").arg(count.at(field)));
        if (platform == LoadPlatform::Tray)
            cells.append(QStringLiteral("%L1").arg(count.at(Idle)));
        printRow(out, plugins().at(plugin).name, cells);
    }
    const Sample &ravlen = counts[2];
    const Sample &minimal = counts[1];
    QStringList extra { ratio(double(ravlen[Total]), double(minimal[Total])) };
    for (const Field field : steps)
        extra.append(QStringLiteral("%L1").arg(ravlen.at(field) - minimal.at(field)));
    extra.append(ratio(double(ravlen[Session]), double(minimal[Session])));
    printRow(out, QStringLiteral("ravlen vs minimal"), extra);
    if (platform == LoadPlatform::Tray) {
        // By name (RAVLEN_BENCH_ICONS=names: the build's theme in the data
        // folders) the desktop draws the icons; else the plugin sends them.
        const bool byName = qEnvironmentVariable("RAVLEN_BENCH_ICONS") == QLatin1String("names");
        const double limit = byName ? 1.3 : 1.4;
        const double loading = double(ravlen[Total]) / double(minimal[Total]);
        const double session = double(ravlen[Session]) / double(minimal[Session]);
        out << "\n    goal (icons " << (byName ? "by name" : "drawn") << "): within " << limit
            << "x of the minimal tray plugin, loading and with the first alert: "
            << (loading <= limit && session <= limit ? "met" : "MISSED") << " ("
            << ratio(double(ravlen[Total]), double(minimal[Total])) << ", "
            << ratio(double(ravlen[Session]), double(minimal[Session])) << ")\n";
        if (!byName) {
            out << "    goal (icons drawn): the first alert at most 1M instructions: "
                << (ravlen[Alert] <= 1000000 ? "met" : "MISSED") << " ("
                << QStringLiteral("%L1").arg(ravlen[Alert]) << ")\n";
        }
    }
    return 0;
}
