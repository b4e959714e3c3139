// SPDX-License-Identifier: MIT
// Model-based randomized test: random steps of the host and the user, run on
// the real plugin (loaded through QPluginLoader) with real closable-tab
// conference windows, and on a plain reference model of what the user must
// see (model/traymodel.h). After every step the two must agree: the
// menu's entries in order with their texts, icons and names, the marked
// count and the tray icon, whether the tray and each window are shown, each
// window's tabs and current tab; and the tray's bookkeeping must hold
// together. A failure is shrunk by delta debugging (each candidate replayed
// on a fresh plugin and fresh windows, in a child process so that a crash
// counts as a failure too) and printed with its seed and the shortest step
// list that still fails.
//
// The model follows Qt's answer to whether a system tray can show the icon.
// Offscreen there is none, so every close goes through as the host's ("0
// closes kept" in the figures); the closes a tray keeps hidden are tested on
// the desktop tier (tests/desktop: tst_sni, tst_xembedtray, the matrix).
//
// Usage (QT_QPA_PLATFORM defaults to offscreen):
//   tst_model                        seeds 1..40, 300 steps each (CI)
//   tst_model --seed N [--steps K]   one seed, its first K steps
//   tst_model --first-seed N --runs M [--steps K]
//   tst_model --seed N --only 3,17,42    just those steps of seed N's list
//   tst_model --seed N --trace       print each step and what was checked
//   tst_model --seed N --isolate     run in a child process first, so that
//                                    even a crash gets shrunk
// The same through the environment: RAVLEN_MODEL_SEED, RAVLEN_MODEL_FIRST_SEED,
// RAVLEN_MODEL_RUNS, RAVLEN_MODEL_STEPS. Other arguments go to QtTest.

#include "modelrun.h"
#include "shrinker.h"
#include "step.h"

#include <QTest>

#include <QApplication>

#include <limits>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#    include <sanitizer/common_interface_defs.h>
#endif

namespace {

struct Options
{
    quint32 firstSeed = 1;
    int runs = 40;
    int steps = 300;
    QVector<int> only;
    bool trace = false;
    bool isolate = false;
};

Options options;
ModelCounters totals;

// What a crash report names: written from a signal handler, so plain chars.
char crashContext[256] = "";

void writeCrashContext()
{
    if (crashContext[0] == '\0')
        return;
    const ssize_t written = write(STDERR_FILENO, crashContext, std::strlen(crashContext));
    Q_UNUSED(written)
    crashContext[0] = '\0'; // once, though the next handler may abort again
}

struct sigaction previousActions[NSIG];
const int fatalSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

void onFatalSignal(int signal)
{
    writeCrashContext();
    sigaction(signal, &previousActions[signal], nullptr);
    raise(signal);
}

// Names the seed and step in whatever report a crash, an abort or a
// sanitizer makes, then lets the previous handler (QtTest's, the
// sanitizer's) do its part.
void installCrashReport()
{
    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        sigaction(signal, &action, &previousActions[signal]);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(writeCrashContext);
#endif
}

void setCrashContext(quint32 seed, int step, const char *kind = "")
{
    if (step < 0) {
        crashContext[0] = '\0';
        return;
    }
    std::snprintf(crashContext, sizeof crashContext,
                  "\ntst_model: crashed in seed %u at step %d (%s); shrink it with:\n"
                  "  tst_model --seed %u --steps %d --isolate\n",
                  seed, step, kind, seed, step + 1);
}

struct Outcome
{
    int failedAt = -1; // index into the list; the list's size for the teardown
    QStringList what;
    ModelCounters counters;

    bool failed() const { return !what.isEmpty(); }
};

// The runs of one seed differ in whether the host's windows outlive the
// plugin; a sub-list keeps its seed's choice.
bool windowsOutlivePlugin(quint32 seed)
{
    return seed % 2 == 1;
}

void traceLine(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

Outcome runSteps(quint32 seed, const QVector<Step> &all, const QVector<int> &indices, bool trace)
{
    Outcome outcome;
    ModelRun run(windowsOutlivePlugin(seed));
    if (!run.error().isEmpty()) {
        outcome.what.append(QStringLiteral("the plugin did not load: ") + run.error());
        return outcome;
    }
    for (int i = 0; i < indices.size(); ++i) {
        const Step &step = all.at(indices.at(i));
        setCrashContext(seed, indices.at(i), stepKindName(step.kind));
        const QString description = run.apply(step);
        if (trace)
            traceLine(QStringLiteral("  #%1 %2").arg(indices.at(i)).arg(description));
        const QStringList differences = run.differences();
        if (!differences.isEmpty()) {
            outcome.failedAt = i;
            outcome.what = differences;
            break;
        }
    }
    if (!outcome.failed()) {
        setCrashContext(seed, indices.isEmpty() ? 0 : indices.last(), "teardown");
        const QStringList teardown = run.finish();
        if (!teardown.isEmpty()) {
            outcome.failedAt = int(indices.size());
            outcome.what = teardown;
        }
    }
    setCrashContext(seed, -1);
    if (trace) {
        for (const QString &line : qAsConst(outcome.what))
            traceLine(QStringLiteral("    differs: ") + line);
    }
    outcome.counters = run.counters();
    return outcome;
}

// Runs the list in a child process: a crash, a sanitizer report or a hang
// there is a failure like any difference. `quiet` sends the child's output
// away (shrinking tries many lists).
bool failsInChild(quint32 seed, const QVector<Step> &all, const QVector<int> &indices, bool quiet,
                  bool trace)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return runSteps(seed, all, indices, false).failed();
    if (child == 0) {
        // A crash here just ends the child: no debugger, no core file.
        for (int signal : fatalSignals) {
            std::memset(&previousActions[signal], 0, sizeof previousActions[signal]);
            previousActions[signal].sa_handler = SIG_DFL;
        }
        const struct rlimit noCore = { 0, 0 };
        setrlimit(RLIMIT_CORE, &noCore);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        alarm(30);
        const bool failed = runSteps(seed, all, indices, trace).failed();
        std::fflush(stdout);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

QString joined(const QVector<int> &indices)
{
    QStringList parts;
    for (int index : indices)
        parts.append(QString::number(index));
    return parts.join(QLatin1Char(','));
}

QVector<int> parseIndices(const QString &text)
{
    QVector<int> indices;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        indices.append(part.trimmed().toInt());
    std::sort(indices.begin(), indices.end());
    return indices;
}

} // namespace

class tst_model : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seed_data();
    void seed();
    void cleanupTestCase();
};

void tst_model::initTestCase()
{
    installCrashReport();
    // Any two tray clicks in a row fall within the double-click interval, so
    // the model need not know how long a step takes.
    QApplication::setDoubleClickInterval(std::numeric_limits<int>::max());
}

void tst_model::seed_data()
{
    QTest::addColumn<quint32>("seed");
    for (int i = 0; i < options.runs; ++i) {
        const quint32 seed = options.firstSeed + quint32(i);
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

void tst_model::seed()
{
    QFETCH(quint32, seed);

    QVector<int> indices = options.only;
    if (indices.isEmpty()) {
        for (int i = 0; i < options.steps; ++i)
            indices.append(i);
    }
    const QVector<Step> all = generateSteps(seed, indices.isEmpty() ? 0 : indices.last() + 1);

    bool failed = false;
    QStringList what;
    if (options.isolate) {
        failed = failsInChild(seed, all, indices, false, options.trace);
    } else {
        const Outcome outcome = runSteps(seed, all, indices, options.trace);
        totals.add(outcome.counters);
        failed = outcome.failed();
        what = outcome.what;
        // Steps after the first difference cannot matter.
        if (failed && outcome.failedAt < indices.size())
            indices.resize(outcome.failedAt + 1);
    }
    if (!failed)
        return;

    const QVector<int> shortest = shrinkFailure(indices, [&](const QVector<int> &candidate) {
        return failsInChild(seed, all, candidate, true, false);
    });

    traceLine(
        QStringLiteral("tst_model: seed %1 fails%2; shortest failing list, %3 of its "
                       "first %4 steps:")
            .arg(seed)
            .arg(what.isEmpty() ? QString() : QStringLiteral(": ") + what.join(QLatin1String("; ")))
            .arg(shortest.size())
            .arg(all.size()));
    // Replayed with its trace in a child, so that a crash still shows it all.
    failsInChild(seed, all, shortest, false, true);
    const QString replay =
        QStringLiteral("tst_model --seed %1 --only %2 --trace").arg(seed).arg(joined(shortest));
    QFAIL(qPrintable(
        QStringLiteral("seed %1 fails; replay the shortest list with: %2").arg(seed).arg(replay)));
}

void tst_model::cleanupTestCase()
{
    if (totals.runs > 0)
        qInfo("model: %s; seeds %u..%u", qPrintable(totals.summary()), options.firstSeed,
              options.firstSeed + quint32(options.runs) - 1);
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Closing the last window must not end anything here.
    QApplication::setQuitOnLastWindowClosed(false);

    const auto fromEnvironment = [](const char *name, auto &value) {
        bool ok = false;
        const int number = qEnvironmentVariableIntValue(name, &ok);
        if (ok)
            value = std::remove_reference_t<decltype(value)>(number);
    };
    fromEnvironment("RAVLEN_MODEL_FIRST_SEED", options.firstSeed);
    fromEnvironment("RAVLEN_MODEL_RUNS", options.runs);
    fromEnvironment("RAVLEN_MODEL_STEPS", options.steps);
    if (qEnvironmentVariableIsSet("RAVLEN_MODEL_SEED")) {
        options.firstSeed = quint32(qEnvironmentVariableIntValue("RAVLEN_MODEL_SEED"));
        options.runs = 1;
    }

    // Our options out, QtTest's (and Qt's) through.
    QVector<char *> rest { argv[0] };
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--seed" && hasValue) {
            options.firstSeed = quint32(QByteArray(argv[++i]).toUInt());
            options.runs = 1;
        } else if (argument == "--first-seed" && hasValue) {
            options.firstSeed = quint32(QByteArray(argv[++i]).toUInt());
        } else if (argument == "--runs" && hasValue) {
            options.runs = QByteArray(argv[++i]).toInt();
        } else if (argument == "--steps" && hasValue) {
            options.steps = QByteArray(argv[++i]).toInt();
        } else if (argument == "--only" && hasValue) {
            options.only = parseIndices(QString::fromLatin1(argv[++i]));
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (argument == "--isolate") {
            options.isolate = true;
        } else {
            rest.append(argv[i]);
        }
    }

    tst_model test;
    return QTest::qExec(&test, int(rest.size()), rest.data());
}

#include "tst_model.moc"
