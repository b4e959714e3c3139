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

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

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

struct Sample
{
    qint64 nanoseconds = 0;
    qint64 residentKiB = 0;
};

template<typename T>
T median(QVector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? T() : values.at(values.size() / 2);
}

struct Series
{
    QString name;
    QString path;
    QVector<qint64> nanoseconds;
    QVector<qint64> residentKiB;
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
    if (fields.size() != 2) {
        error = QStringLiteral("%1: unreadable sample").arg(series.name);
        return false;
    }
    series.nanoseconds.append(fields.at(0).toLongLong());
    series.residentKiB.append(fields.at(1).toLongLong());
    return true;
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
    const qint64 residentBefore = residentKiB();
    QElapsedTimer timer;
    timer.start();

    QPluginLoader loader(libraryPath);
    if (!loader.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(loader.errorString()));
        return 1;
    }
    auto *plugin = qobject_cast<ondrix_sdk_0_2::PluginInterface *>(loader.instance());
    if (!plugin || !plugin->init(&host)) {
        std::fprintf(stderr, "%s is not a working Ondrix plugin\n", qPrintable(libraryPath));
        return 1;
    }
    host.sendWindowCreated(&window);

    const qint64 nanoseconds = timer.nsecsElapsed();
    const qint64 residentAfter = residentKiB();
    std::printf("%lld %lld\n", static_cast<long long>(nanoseconds),
                static_cast<long long>(residentAfter - residentBefore));

    // The plugin unsubscribes from the host on its way out.
    delete loader.instance();
    loader.unload();
    return 0;
}

int printLoadCost(int &argc, char **argv, int rounds)
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    Series baseline {
        QStringLiteral("baseline"), QStringLiteral(RAVLEN_BENCH_NULL_PLUGIN_PATH), {}, {}
    };
    Series ravlen { QStringLiteral("ravlen"), QStringLiteral(RAVLEN_PLUGIN_PATH), {}, {} };

    QString error;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first spreads any drift over both.
        Series &first = round % 2 ? ravlen : baseline;
        Series &second = round % 2 ? baseline : ravlen;
        if (!runSample(program, first, error) || !runSample(program, second, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    const double baselineMicro = median(baseline.nanoseconds) / 1000.0;
    const double ravlenMicro = median(ravlen.nanoseconds) / 1000.0;
    const qint64 baselineKiB = median(baseline.residentKiB);
    const qint64 ravlenKiB = median(ravlen.residentKiB);
    const double timeRatio = ravlenMicro / baselineMicro;
    const qint64 extraKiB = ravlenKiB - baselineKiB;

    QTextStream out(stdout);
    out << "B3  Loading: QPluginLoader::load + instance + init + first window announcement\n"
        << "    (median of " << rounds << " fresh processes each; wall time and resident memory"
        << " added)\n\n";
    out << QStringLiteral("    %1 %2 %3\n")
               .arg(QString(), -22)
               .arg(QStringLiteral("time"), 12)
               .arg(QStringLiteral("RSS added"), 12);
    out << QStringLiteral("    %1 %2 %3\n")
               .arg(QStringLiteral("baseline (does nothing)"), -22)
               .arg(QStringLiteral("%1 us").arg(baselineMicro, 0, 'f', 0), 12)
               .arg(QStringLiteral("%1 KiB").arg(baselineKiB), 12);
    out << QStringLiteral("    %1 %2 %3\n")
               .arg(QStringLiteral("ravlen"), -22)
               .arg(QStringLiteral("%1 us").arg(ravlenMicro, 0, 'f', 0), 12)
               .arg(QStringLiteral("%1 KiB").arg(ravlenKiB), 12);
    out << QStringLiteral("    %1 %2 %3\n\n")
               .arg(QStringLiteral("ravlen vs baseline"), -22)
               .arg(QStringLiteral("%1x").arg(timeRatio, 0, 'f', 2), 12)
               .arg(QStringLiteral("%1%2 KiB").arg(extraKiB >= 0 ? "+" : "").arg(extraKiB), 12);
    out << "    goal: time within 1.5x of the baseline: " << (timeRatio <= 1.5 ? "met" : "MISSED")
        << "\n    goal: under 1 MiB of extra resident memory: "
        << (extraKiB < 1024 ? "met" : "MISSED") << "\n";
    return 0;
}
