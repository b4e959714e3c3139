// SPDX-License-Identifier: MIT
#include "loadcost.h"

#include "conferencewindow.h"
#include "testhost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

// What one sample reports, in this order: wall time of each step in
// nanoseconds, then the resident memory added in KiB.
enum Field { Load, Instance, Init, Announce, Total, ResidentKiB, FieldCount };

using Sample = std::array<qint64, FieldCount>;

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) / 1024;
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

bool runSample(const QString &program, Series &series, QString &error)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, { QStringLiteral("--load-sample"), series.path });
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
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

// The four measured steps, each a function of its own that is never inlined:
// --load-instructions counts each one's instructions under callgrind by name
// (stepPattern()).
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

Q_NEVER_INLINE void announceStep(TestHost &host, QWidget *window)
{
    host.sendWindowCreated(window);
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
    default:
        return QStringLiteral("*announceStep*");
    }
}

// Instructions of one step in one fresh sample process under callgrind, or
// -1 when valgrind could not run it.
qint64 stepInstructions(const QString &program, const QString &libraryPath, Field field)
{
    QTemporaryDir directory;
    const QString outFile = directory.filePath(QStringLiteral("callgrind.out"));
    QProcess valgrind;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    valgrind.setProcessEnvironment(environment);
    valgrind.start(QStringLiteral("valgrind"),
                   { QStringLiteral("--tool=callgrind"), QStringLiteral("--quiet"),
                     QStringLiteral("--collect-atstart=no"),
                     QStringLiteral("--toggle-collect=") + stepPattern(field),
                     QStringLiteral("--callgrind-out-file=") + outFile, program,
                     QStringLiteral("--load-sample"), libraryPath });
    if (!valgrind.waitForFinished(120000) || valgrind.exitCode() != 0)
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

int runLoadSample(int &argc, char **argv, const QString &libraryPath)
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
    QCoreApplication::processEvents();

    TestHost host;
    Sample sample {};
    const qint64 residentBefore = residentKiB();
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
    announceStep(host, &window);
    sample[Announce] = timer.nsecsElapsed();
    sample[ResidentKiB] = residentKiB() - residentBefore;

    sample[Total] = sample[Announce];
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

int printLoadCost(int &argc, char **argv, int rounds)
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    Series baseline { QStringLiteral("baseline (does nothing)"),
                      QStringLiteral(RAVLEN_BENCH_NULL_PLUGIN_PATH),
                      {} };
    Series minimalTray { QStringLiteral("minimal tray plugin"),
                         QStringLiteral(RAVLEN_BENCH_TRAY_PLUGIN_PATH),
                         {} };
    Series ravlen { QStringLiteral("ravlen"), QStringLiteral(RAVLEN_PLUGIN_PATH), {} };
    const std::array<Series *, 3> series { &baseline, &minimalTray, &ravlen };

    QString error;
    for (int round = 0; round < rounds; ++round) {
        // Rotating which goes first spreads any drift over all three.
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (!runSample(program, *series.at((round + i) % series.size()), error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
    }

    QTextStream out(stdout);
    out << "B3  Loading: QPluginLoader::load + instance + init + first window announcement\n"
        << "    (wall time and resident memory added; median of " << rounds
        << " fresh processes each)\n\n";
    const auto row = [&out](const QString &name, const QStringList &cells) {
        out << "    " << name.leftJustified(26);
        for (const QString &text : cells)
            out << ' ' << text.rightJustified(10);
        out << "\n";
    };
    row(QString(),
        { QStringLiteral("total"), QStringLiteral("load"), QStringLiteral("instance"),
          QStringLiteral("init"), QStringLiteral("announce"), QStringLiteral("RSS") });
    for (const Series *each : series) {
        row(each->name,
            { micro(each->median(Total)), micro(each->median(Load)), micro(each->median(Instance)),
              micro(each->median(Init)), micro(each->median(Announce)),
              QStringLiteral("%1 KiB").arg(each->median(ResidentKiB)) });
    }
    const auto compare = [&](const Series &floor) {
        const double timeRatio = ravlen.median(Total) / floor.median(Total);
        const double extraKiB = ravlen.median(ResidentKiB) - floor.median(ResidentKiB);
        QStringList cells { QStringLiteral("%1x").arg(timeRatio, 0, 'f', 2) };
        for (const Field field : { Load, Instance, Init, Announce }) {
            cells.append(
                QStringLiteral("%1%2 us")
                    .arg(ravlen.median(field) >= floor.median(field) ? "+" : "")
                    .arg((ravlen.median(field) - floor.median(field)) / 1000.0, 0, 'f', 0));
        }
        cells.append(QStringLiteral("%1 KiB").arg(extraKiB, 0, 'f', 0));
        row(QStringLiteral("ravlen vs ") + floor.name.section(QLatin1Char(' '), 0, 0), cells);
        return std::make_pair(timeRatio, extraKiB);
    };
    const auto [nullRatio, nullExtraKiB] = compare(baseline);
    const auto [trayRatio, trayExtraKiB] = compare(minimalTray);
    out << "\n    vs the do-nothing plugin: " << QStringLiteral("%1x").arg(nullRatio, 0, 'f', 2)
        << ", " << QStringLiteral("%1 KiB").arg(nullExtraKiB, 0, 'f', 0) << " more\n"
        << "    goal: time within 1.2x of the minimal tray plugin: "
        << (trayRatio <= 1.2 ? "met" : "MISSED") << " ("
        << QStringLiteral("%1x").arg(trayRatio, 0, 'f', 2) << ")\n"
        << "    goal: under 1 MiB of extra resident memory: "
        << (trayExtraKiB < 1024 && nullExtraKiB < 1024 ? "met" : "MISSED") << " ("
        << QStringLiteral("%1 KiB").arg(trayExtraKiB, 0, 'f', 0) << " vs the minimal tray, "
        << QStringLiteral("%1 KiB").arg(nullExtraKiB, 0, 'f', 0) << " vs the do-nothing plugin)\n";
    return 0;
}

int printLoadInstructions(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const std::pair<QString, QString> plugins[] = {
        { QStringLiteral("baseline (does nothing)"),
          QStringLiteral(RAVLEN_BENCH_NULL_PLUGIN_PATH) },
        { QStringLiteral("minimal tray plugin"), QStringLiteral(RAVLEN_BENCH_TRAY_PLUGIN_PATH) },
        { QStringLiteral("ravlen"), QStringLiteral(RAVLEN_PLUGIN_PATH) },
    };
    QTextStream out(stdout);
    out << "B3  Loading, in instructions (callgrind, one fresh process per step and plugin):\n"
        << "    where the wall time above goes, without the machine's noise\n\n";
    const auto row = [&out](const QString &name, const QStringList &cells) {
        out << "    " << name.leftJustified(26);
        for (const QString &text : cells)
            out << ' ' << text.rightJustified(10);
        out << "\n";
    };
    row(QString(),
        { QStringLiteral("total"), QStringLiteral("load"), QStringLiteral("instance"),
          QStringLiteral("init"), QStringLiteral("announce") });
    std::array<std::array<qint64, FieldCount>, 3> counts {};
    for (std::size_t plugin = 0; plugin < std::size(plugins); ++plugin) {
        QStringList cells { QString() };
        qint64 total = 0;
        for (const Field field : { Load, Instance, Init, Announce }) {
            const qint64 instructions = stepInstructions(program, plugins[plugin].second, field);
            if (instructions < 0) {
                std::fprintf(stderr, "%s: callgrind failed\n", qPrintable(plugins[plugin].first));
                return 1;
            }
            counts.at(plugin).at(field) = instructions;
            total += instructions;
            cells.append(QStringLiteral("%L1").arg(instructions));
        }
        counts.at(plugin).at(Total) = total;
        cells[0] = QStringLiteral("%L1").arg(total);
        row(plugins[plugin].first, cells);
    }
    QStringList extra { QStringLiteral("%1x").arg(
        double(counts[2][Total]) / double(counts[1][Total]), 0, 'f', 2) };
    for (const Field field : { Load, Instance, Init, Announce })
        extra.append(QStringLiteral("%L1").arg(counts[2][field] - counts[1][field]));
    row(QStringLiteral("ravlen vs minimal"), extra);
    return 0;
}
