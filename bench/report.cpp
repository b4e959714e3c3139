#include "report.h"

#include "ravlenbench.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>

namespace {

struct Results
{
    QString metric;
    QHash<QString, double> valueByTag;
};

bool readResults(const QString &path, Results &results)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("BenchmarkResult")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            results.metric = attributes.value(QLatin1String("metric")).toString();
            double value = attributes.value(QLatin1String("value")).toDouble();
            // Wall time is reported in nanoseconds: an event costs well under a millisecond.
            if (results.metric == QLatin1String("WalltimeMilliseconds"))
                value *= 1e6;
            results.valueByTag.insert(attributes.value(QLatin1String("tag")).toString(), value);
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(xml.errorString()));
        return false;
    }
    return true;
}

QString unitName(const QString &metric)
{
    if (metric == QLatin1String("InstructionReads"))
        return QStringLiteral("instructions");
    if (metric == QLatin1String("WalltimeMilliseconds"))
        return QStringLiteral("ns");
    if (metric == QLatin1String("CPUTicks"))
        return QStringLiteral("CPU ticks");
    return metric;
}

QString number(double value)
{
    if (value >= 100 || value == 0)
        return QStringLiteral("%L1").arg(value, 0, 'f', 0);
    return QStringLiteral("%L1").arg(value, 0, 'g', 3);
}

QString ratio(double value)
{
    return QStringLiteral("%L1x").arg(value, 0, 'f', value >= 100 ? 0 : 2);
}

QString cell(const QString &text, int width)
{
    return QLatin1Char(' ') + text.rightJustified(width - 1);
}

// B1: one line per layout, event, target and T.
bool printWatcher(QTextStream &out, const Results &results)
{
    const QString unit = unitName(results.metric);
    const int perIteration = RavlenBench::eventsPerIteration;
    out << "B1  Watcher cost per event (" << unit << " per event, " << perIteration
        << " events per sample)\n"
        << "    ratio = with the filter / with no filter; extra = watcher minus no filter.\n"
        << "    search = a filter that looks the tab bar up from the window on every event.\n\n";
    out << "    " << QStringLiteral("layout").leftJustified(7)
        << QStringLiteral("event").leftJustified(10) << QStringLiteral("target").leftJustified(8)
        << cell(QStringLiteral("T"), 4) << cell(QStringLiteral("no filter"), 11)
        << cell(QStringLiteral("watcher"), 10) << cell(QStringLiteral("ratio"), 8)
        << cell(QStringLiteral("extra"), 8) << cell(QStringLiteral("search"), 12)
        << cell(QStringLiteral("ratio"), 9) << "\n";

    double worstRatio = 0;
    QString worstRow;
    double worstSpread = 0;
    QString worstSpreadRow;
    bool complete = true;
    for (const char *layout : { "direct", "nested" }) {
        for (const char *event : { "user", "mousemove" }) {
            for (const char *target : { "tabbar", "window" }) {
                double lowestExtra = 0;
                double highestExtra = 0;
                bool first = true;
                for (const int tabs : { 1, 10, 100 }) {
                    const QString row = QStringLiteral("%1/T=%2/%3/%4/")
                                            .arg(QLatin1String(layout))
                                            .arg(tabs)
                                            .arg(QLatin1String(event), QLatin1String(target));
                    const auto value = [&](const char *filter) {
                        return results.valueByTag.value(row + QLatin1String(filter), -1) /
                            perIteration;
                    };
                    const double none = value("none");
                    const double watcher = value("watcher");
                    const double search = value("search");
                    if (none <= 0 || watcher <= 0 || search <= 0) {
                        complete = false;
                        continue;
                    }
                    const double extra = watcher - none;
                    out << "    " << QString::fromLatin1(layout).leftJustified(7)
                        << QString::fromLatin1(event).leftJustified(10)
                        << QString::fromLatin1(target).leftJustified(8)
                        << cell(QString::number(tabs), 4) << cell(number(none), 11)
                        << cell(number(watcher), 10) << cell(ratio(watcher / none), 8)
                        << cell(number(extra), 8) << cell(number(search), 12)
                        << cell(ratio(search / none), 9) << "\n";
                    if (watcher / none > worstRatio) {
                        worstRatio = watcher / none;
                        worstRow = row;
                    }
                    lowestExtra = first ? extra : std::min(lowestExtra, extra);
                    highestExtra = first ? extra : std::max(highestExtra, extra);
                    first = false;
                }
                if (!first && highestExtra - lowestExtra > worstSpread) {
                    worstSpread = highestExtra - lowestExtra;
                    worstSpreadRow = QStringLiteral("%1/%2/%3")
                                         .arg(QLatin1String(layout), QLatin1String(event),
                                              QLatin1String(target));
                }
            }
        }
    }
    out << "\n    goal: watcher within 1.25x of no filter, every row: "
        << (worstRatio <= 1.25 ? "met" : "MISSED") << " (worst " << ratio(worstRatio) << ", "
        << worstRow << ")\n"
        << "    goal: extra cost flat in T: largest spread of extra across T = "
        << number(worstSpread) << " " << unit << " per event"
        << (worstSpreadRow.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(worstSpreadRow))
        << "\n";
    if (!complete)
        out << "    (some rows are missing from the results)\n";
    return complete;
}

// B2: one line per operation, one column per C.
bool printTray(QTextStream &out, const Results &results)
{
    const QString unit = unitName(results.metric);
    const int labelWidth = 42;
    const int columnWidth = 15;
    out << "B2  Tray operations at scale (" << unit << " per operation, C conferences)\n\n";
    const int scales[] = { 10, 100, 1000 };
    const std::pair<const char *, const char *> operations[] = {
        { "add", "add (child added: addConference)" },
        { "alert-on", "alert on (setAlert true)" },
        { "alert-off", "alert off (setAlert false)" },
        { "remove", "remove (removeConference)" },
        { "menu-choice", "menu choice (last entry)" },
        { "tab-switch", "  of which the host's tab switch" },
    };
    const auto value = [&results](const char *operation, int conferences) {
        return results.valueByTag.value(
            QStringLiteral("%1/C=%2").arg(QLatin1String(operation)).arg(conferences), -1);
    };
    out << "    " << QStringLiteral("operation").leftJustified(labelWidth);
    for (const int conferences : scales)
        out << cell(QStringLiteral("C=%1").arg(conferences), columnWidth);
    out << cell(QStringLiteral("1000 vs 10"), columnWidth) << "\n";

    bool complete = true;
    double worstGrowth = 0;
    QString worstGrowthRow;
    for (const auto &[operation, label] : operations) {
        out << "    " << QString::fromLatin1(label).leftJustified(labelWidth);
        for (const int conferences : scales)
            out << cell(number(value(operation, conferences)), columnWidth);
        const double growth = value(operation, 1000) / value(operation, 10);
        out << cell(ratio(growth), columnWidth) << "\n";
        complete = complete && value(operation, 10) > 0 && value(operation, 1000) > 0;
        const bool hasGoal = qstrcmp(operation, "add") == 0 ||
            qstrcmp(operation, "alert-on") == 0 || qstrcmp(operation, "alert-off") == 0;
        if (hasGoal && growth > worstGrowth) {
            worstGrowth = growth;
            worstGrowthRow = QString::fromLatin1(operation);
        }
    }

    out << "    " << QStringLiteral("  the plugin's own share").leftJustified(labelWidth);
    for (const int conferences : scales)
        out << cell(number(value("menu-choice", conferences) - value("tab-switch", conferences)),
                    columnWidth);
    out << cell(ratio((value("menu-choice", 1000) - value("tab-switch", 1000)) /
                      (value("menu-choice", 10) - value("tab-switch", 10))),
                columnWidth)
        << "\n";

    const int burst = RavlenBench::burstAlerts;
    out << "\n    "
        << QStringLiteral("burst of %L1 alerts on one conference")
               .arg(burst)
               .leftJustified(labelWidth);
    for (const int conferences : scales)
        out << cell(number(value("alert-burst", conferences)), columnWidth);
    out << "\n    "
        << QStringLiteral("  vs %L1 x one alert on").arg(burst).leftJustified(labelWidth);
    double worstBurst = 0;
    for (const int conferences : scales) {
        const double burstRatio =
            value("alert-burst", conferences) / (burst * value("alert-on", conferences));
        worstBurst = std::max(worstBurst, burstRatio);
        out << cell(ratio(burstRatio), columnWidth);
        complete = complete && value("alert-burst", conferences) > 0;
    }
    out << "\n\n    goal: add and alert on/off within 2x from C=10 to C=1000: "
        << (worstGrowth <= 2 ? "met" : "MISSED") << " (worst " << ratio(worstGrowth) << ", "
        << worstGrowthRow << ")\n"
        << "    goal: a burst of " << QStringLiteral("%L1").arg(burst)
        << " alerts costs no more than that many single alerts: "
        << (worstBurst <= 1 ? "met" : "MISSED") << " (worst " << ratio(worstBurst) << ")\n";
    if (results.metric != QLatin1String("InstructionReads"))
        out << "    (each operation is measured once: only instruction counts, -callgrind, "
               "resolve it)\n";
    if (!complete)
        out << "    (some rows are missing from the results)\n";
    return complete;
}

} // namespace

int printReport(const QString &resultsPath)
{
    Results results;
    if (!readResults(resultsPath, results))
        return 1;
    QTextStream out(stdout);
    const bool watcher = printWatcher(out, results);
    out << "\n";
    const bool tray = printTray(out, results);
    return watcher && tray ? 0 : 1;
}
