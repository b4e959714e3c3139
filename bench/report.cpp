// SPDX-License-Identifier: MIT
#include "report.h"

#include "ravlenbench.h"
#include "snibench.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>

namespace {

// Turns benchmark results in XML into plain-text tables on stdout and judges them against cost
// goals. One entry point prints B1 and B2 from a results file; the other prints B4 from a results
// file plus a tab-separated traffic log. Both load the results into a map from row tag to value,
// then rebuild the expected tags from fixed lists and look them up, so the spelling of tags here
// must match what the benchmarks write. Absent rows are looked up with a negative default. The
// returned status reflects unreadable input and rows found missing; a missed goal is only printed.
struct Results
{
    QString metric;
    QHash<QString, double> valueByTag;
};

// Fills results from the XML and returns false, with a message on stderr, when the file can't be
// opened or parsed. On a parse error results may already hold the rows read so far. A well-formed
// file without any BenchmarkResult still returns true; the printers then find the rows missing.
bool readResults(const QString &path, Results &results)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on a parse error, so the loop stops on broken input too, and
    // hasError() tells the two endings apart afterwards.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("BenchmarkResult")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // The metric is kept once for the whole run: the last result element decides it, so a
            // file is expected to hold a single metric.
            results.metric = attributes.value(QLatin1String("metric")).toString();
            double value = attributes.value(QLatin1String("value")).toDouble();
            // Wall time is reported in nanoseconds: an event costs well under a millisecond.
            if (results.metric == QLatin1String("WalltimeMilliseconds"))
                value *= 1e6;
            // A tag that occurs again replaces the earlier value. A missing value attribute
            // converts to 0, which the B1 and B2 completeness checks treat like a missing row.
            results.valueByTag.insert(attributes.value(QLatin1String("tag")).toString(), value);
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(xml.errorString()));
        return false;
    }
    return true;
}

// Gives the unit of the stored values, not of the raw ones: milliseconds map to "ns" because
// readResults has already multiplied them by 1e6, so 0.002 ms is held as 2000. The two places must
// change together. An unknown metric is printed under its own name.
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
    if (qIsNaN(value))
        return QStringLiteral("-");
    // Zero is handled here together with the large values so that both go through the fixed format
    // with no decimals. qAbs lets negative differences follow the same rule as positive ones.
    if (qAbs(value) >= 100 || value == 0)
        return QStringLiteral("%L1").arg(value, 0, 'f', 0);
    return QStringLiteral("%L1").arg(value, 0, 'g', 3);
}

// Two decimals below 100 and none from there on: 1.254 becomes 1.25x and 150.4 becomes 150x.
QString ratio(double value)
{
    return QStringLiteral("%L1x").arg(value, 0, 'f', value >= 100 ? 0 : 2);
}

// The leading blank is part of width, so cell("T", 4) gives four characters. Text longer than
// width - 1 is not cut: it pushes the row out of line but stays separated from its neighbour.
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

    // The worst ratio is tracked over all rows, while the spread is tracked per combination of
    // layout, event and target, because it compares the same work at different T.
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
                // Tells whether a usable T has been seen for this combination. The zeros above are
                // only placeholders and must not take part in the minimum or maximum.
                bool first = true;
                for (const int tabs : { 1, 10, 100 }) {
                    // The tag up to and including the last slash, such as
                    // "direct/T=10/user/tabbar/"; the lambda below appends the filter name to
                    // complete it.
                    const QString row = QStringLiteral("%1/T=%2/%3/%4/")
                                            .arg(QLatin1String(layout))
                                            .arg(tabs)
                                            .arg(QLatin1String(event), QLatin1String(target));
                    // Converts a sample to the cost of one event: a sample of 25,000 with 100
                    // events per sample gives 250. A missing tag yields -1 / 100 = -0.01, still
                    // negative, so the check below catches it.
                    const auto value = [&](const char *filter) {
                        return results.valueByTag.value(row + QLatin1String(filter), -1) /
                            perIteration;
                    };
                    const double none = value("none");
                    const double watcher = value("watcher");
                    const double search = value("search");
                    // All three values must be positive, since none is the divisor of both ratios.
                    // An incomplete row is not printed and takes no part in the goals, but it
                    // makes the report incomplete.
                    if (none <= 0 || watcher <= 0 || search <= 0) {
                        complete = false;
                        continue;
                    }
                    // Can be negative when the watcher sample happens to measure lower than the
                    // one without a filter.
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
                    // The first usable T seeds both ends. Extras of 12, 13 and 20 leave 12 and 20,
                    // a spread of 8; starting from zero would give 20 instead.
                    lowestExtra = first ? extra : std::min(lowestExtra, extra);
                    highestExtra = first ? extra : std::max(highestExtra, extra);
                    first = false;
                }
                // Skips combinations without a usable row. With just one usable T the spread is 0
                // and can't replace the worst one.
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
    // The first string is the tag prefix looked up in the results, the second the printed label.
    // The tab switch follows the menu choice because its label reads as a part of that row.
    const std::pair<const char *, const char *> operations[] = {
        { "add", "add (child added: addConference)" },
        { "alert-on", "alert on (setAlert true)" },
        { "alert-off", "alert off (setAlert false)" },
        { "remove", "remove (removeConference)" },
        { "menu-choice", "menu choice (last entry)" },
        { "tab-switch", "  of which the host's tab switch" },
    };
    // Returns the raw value per operation, with no division as in B1, or -1 when the tag is
    // absent.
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
        // Growth over a hundredfold increase in C: 300 at C=1000 against 200 at C=10 is 1.50x. A
        // cost proportional to C would come out near 100x.
        const double growth = value(operation, 1000) / value(operation, 10);
        out << cell(ratio(growth), columnWidth) << "\n";
        // Both ends of the growth ratio must be present and positive for it to mean anything.
        complete = complete && value(operation, 10) > 0 && value(operation, 1000) > 0;
        // Only these three operations are held to the growth goal; the others are printed for
        // information. qstrcmp compares the text, whereas == on these pointers would compare
        // addresses.
        const bool hasGoal = qstrcmp(operation, "add") == 0 ||
            qstrcmp(operation, "alert-on") == 0 || qstrcmp(operation, "alert-off") == 0;
        if (hasGoal && growth > worstGrowth) {
            worstGrowth = growth;
            worstGrowthRow = QString::fromLatin1(operation);
        }
    }

    // The menu choice includes the host's tab switch, so the difference is what remains for the
    // plugin: 1000 for the choice and 700 for the switch leave 300. The last column applies the
    // ratio to these differences, not to the totals.
    out << "    " << QStringLiteral("  the plugin's own share").leftJustified(labelWidth);
    for (const int conferences : scales)
        out << cell(number(value("menu-choice", conferences) - value("tab-switch", conferences)),
                    columnWidth);
    out << cell(ratio((value("menu-choice", 1000) - value("tab-switch", 1000)) /
                      (value("menu-choice", 10) - value("tab-switch", 10))),
                columnWidth)
        << "\n";

    // The same constant sizes the label and the divisor below, so both follow when the burst
    // length changes.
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
        // Compares the burst with as many separate alerts: a burst of 5,000,000 against 10,000
        // alerts of 1,000 each is 0.50x. A result above 1 means that an alert costs more in a
        // burst than alone.
        const double burstRatio =
            value("alert-burst", conferences) / (burst * value("alert-on", conferences));
        // The goal has to hold at each C, so the largest ratio decides.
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

// Messages and bytes sent for one row. The -1 defaults mark a row that was not in the log, which
// must stay distinct from an operation that was measured and sent nothing.
struct Traffic
{
    int messages = -1;
    qint64 bytes = -1;
    // kind -> (messages, bytes)
    QMap<QString, std::pair<int, qint64>> kinds;
};

// One line per row: tag, messages, bytes, "kind=messages:bytes,...". A row
// written twice (callgrind's warm-up run) keeps its last line.
bool readTraffic(const QString &path, QHash<QString, Traffic> &traffic)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    while (!file.atEnd()) {
        // trimmed() drops the line end and also a trailing tab, so a row with an empty list of
        // kinds arrives with three fields instead of four.
        const QStringList fields =
            QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char('\t'));
        // Blank or short lines are skipped without an error; the rows they might have held show up
        // as missing in the report.
        if (fields.size() < 3)
            continue;
        Traffic row;
        row.messages = fields.at(1).toInt();
        row.bytes = fields.at(2).toLongLong();
        if (fields.size() > 3) {
            for (const QString &kind : fields.at(3).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // An entry such as "NewIcon=2:180" is stored as 2 messages and 180 bytes under
                // "NewIcon". value() returns an empty string when a part is absent, which converts
                // to 0, whereas at(0) is valid because split() returns at least one element.
                const QStringList nameAndValue = kind.split(QLatin1Char('='));
                const QStringList values = nameAndValue.value(1).split(QLatin1Char(':'));
                row.kinds.insert(nameAndValue.at(0),
                                 { values.value(0).toInt(), values.value(1).toLongLong() });
            }
        }
        traffic.insert(fields.at(0), row);
    }
    return true;
}

// Rows measured at one C only.
bool onceOnly(const char *operation, int conferences)
{
    // True for "first-alert" at C=100 and C=1000, so that the completeness checks accept those
    // gaps.
    return conferences != 10 && qstrcmp(operation, "first-alert") == 0;
}

// Produces text such as "2 NewIcon, 1 NewToolTip". QMap iterates in key order, so the kinds come
// out sorted by name and the text is stable between runs.
QString kindsText(const Traffic &row)
{
    QStringList parts;
    for (auto kind = row.kinds.cbegin(); kind != row.kinds.cend(); ++kind)
        parts.append(QStringLiteral("%1 %2").arg(kind.value().first).arg(kind.key()));
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Prints the B4 tables and goals. Returns 1 when an input can't be read or an expected row is
// missing, otherwise 0, even if goals are missed. byName changes only the heading and which goals
// are printed. The idle traffic is subtracted in place first, so the tables and goals that follow
// all work on net counts.
int printSniReport(const QString &resultsPath, const QString &trafficPath, bool byName)
{
    Results results;
    QHash<QString, Traffic> traffic;
    if (!readResults(resultsPath, results) || !readTraffic(trafficPath, traffic))
        return 1;
    QTextStream out(stdout);
    const QString unit = unitName(results.metric);
    const int scales[] = { 10, 100, 1000 };
    const std::pair<const char *, const char *> operations[] = {
        { "first-alert", "first alert of a session (C=10 only)" },
        { "add", "add" },
        { "alert-on", "alert on (tray icon changes too)" },
        { "alert-on-alerting", "alert on (tray icon already alerting)" },
        { "alert-repeat", "repeated alert" },
        { "activation", "activation (tray icon changes too)" },
        { "activation-alerting", "activation (another still marked)" },
        { "close", "close" },
        { "burst-one", "burst of 1,000 alerts, one conference" },
        { "burst-round-robin", "burst of 1,000 alerts, round-robin" },
    };
    // The one place that spells B4 tags, for example "add/C=100"; the results and the traffic log
    // share them.
    const auto tag = [](const char *operation, int conferences) {
        return QStringLiteral("%1/C=%2").arg(QLatin1String(operation)).arg(conferences);
    };
    // What an operation sent, without the idle row's (the Sync round trip's
    // reply from the item).
    for (const int conferences : scales) {
        // A copy, or a default Traffic with messages at -1 when there is no idle row. "idle" is
        // not among the operations, so its own entry is never reduced.
        const Traffic idle = traffic.value(tag("idle", conferences));
        for (const auto &[operation, label] : operations) {
            Q_UNUSED(label)
            const auto row = traffic.find(tag(operation, conferences));
            // Without an idle row the subtraction would take away -1 and so add a message and a
            // byte. An absent operation is left absent, with find() rather than operator[], so
            // that it isn't created here.
            if (row == traffic.end() || idle.messages < 0)
                continue;
            row->messages -= idle.messages;
            row->bytes -= idle.bytes;
            for (auto kind = idle.kinds.cbegin(); kind != idle.kinds.cend(); ++kind) {
                // operator[] adds a (0, 0) entry when the operation lacks a kind that the idle row
                // has; its count then goes negative and stays visible in the list. The reference
                // is into the map, so it must not be used after the removal below.
                std::pair<int, qint64> &counts = row->kinds[kind.key()];
                counts.first -= kind.value().first;
                counts.second -= kind.value().second;
                // A kind that the idle row accounts for entirely disappears from the printed list,
                // and later lookups of its bytes give 0. Three replies less one idle reply stay,
                // as 2.
                if (counts.first == 0)
                    row->kinds.remove(kind.key());
            }
        }
    }
    const int labelWidth = 40;
    const int columnWidth = 14;
    const auto header = [&](const QString &title) {
        out << "    " << title.leftJustified(labelWidth);
        for (const int conferences : scales)
            out << cell(QStringLiteral("C=%1").arg(conferences), columnWidth);
        out << "\n";
    };

    out << "B4  StatusNotifierItem path, Qt " << qVersion() << ", icons "
        << (byName ? "by name (the theme has them)" : "drawn (the theme lacks them)")
        << ": what the messenger sends per operation, with a desktop side that\n"
        << "    calls GetLayout on LayoutUpdated, reads IconName and IconPixmap on NewIcon and\n"
        << "    ToolTip on NewToolTip. Each operation\n"
        << "    counts until the desktop side has reacted; what the idle row (one Sync round trip "
           "to\n"
        << "    the item) sends and costs is subtracted.\n\n";
    bool complete = true;
    header(QStringLiteral("messages sent"));
    for (const auto &[operation, label] : operations) {
        out << "    " << QString::fromLatin1(label).leftJustified(labelWidth);
        for (const int conferences : scales) {
            const Traffic row = traffic.value(tag(operation, conferences));
            // A missing row still has -1 here, because the subtraction skipped it. Gaps that
            // onceOnly() accepts don't count against completeness.
            complete = complete && (row.messages >= 0 || onceOnly(operation, conferences));
            out << cell(row.messages >= 0 ? number(row.messages) : QStringLiteral("-"),
                        columnWidth);
        }
        // The kinds are listed for C=10 alone, the scale at which the first alert has a row as
        // well.
        out << "   " << kindsText(traffic.value(tag(operation, 10))) << "\n";
    }
    out << "\n";
    header(QStringLiteral("bytes sent"));
    for (const auto &[operation, label] : operations) {
        out << "    " << QString::fromLatin1(label).leftJustified(labelWidth);
        for (const int conferences : scales)
            out << cell(number(double(traffic.value(tag(operation, conferences)).bytes)),
                        columnWidth);
        out << "\n";
    }
    out << "\n";
    header(QStringLiteral("messenger's GUI thread, ") + unit);
    // Net cost of an operation: 250,000 less an idle 40,000 gives 210,000. Missing input yields
    // NaN rather than -1, because a net value could itself be negative. Despite the name, the
    // value is in whatever metric the run used.
    const auto instructions = [&](const char *operation, int conferences) {
        const double idle = results.valueByTag.value(tag("idle", conferences), -1);
        const double value = results.valueByTag.value(tag(operation, conferences), -1);
        return value < 0 || idle < 0 ? qQNaN() : value - idle;
    };
    for (const auto &[operation, label] : operations) {
        out << "    " << QString::fromLatin1(label).leftJustified(labelWidth);
        for (const int conferences : scales) {
            const double value = instructions(operation, conferences);
            complete = complete && (!qIsNaN(value) || onceOnly(operation, conferences));
            out << cell(qIsNaN(value) ? QStringLiteral("-") : number(value), columnWidth);
        }
        out << "\n";
    }
    out << "    " << QStringLiteral("  idle (subtracted above)").leftJustified(labelWidth);
    // Shown as measured, so that the gross cost can be worked out by adding it back to a column
    // above.
    for (const int conferences : scales)
        out << cell(number(results.valueByTag.value(tag("idle", conferences), -1)), columnWidth);
    out << "\n\n";

    // The goals.
    bool repeatSilent = true;
    // The maxima from here on start at 0 and collect the worst case over the scales; each goal is
    // then judged once, on that value.
    qint64 largestEntryChange = 0;
    double mostEntryInstructions = 0;
    qint64 largestToolTip = 0;
    qint64 largestIconPixmap = 0;
    qint64 largestLayout = 0;
    double mostLayoutInstructions = 0;
    int mostBurstOne = 0;
    // A kind that was not sent gives 0 bytes, since value() returns a zeroed pair.
    const auto kindBytes = [](const Traffic &row, const QString &kind) {
        return row.kinds.value(kind).second;
    };
    for (const int conferences : scales) {
        // A missing row has -1 messages, not 0, so it fails this goal instead of passing as
        // silence.
        repeatSilent =
            repeatSilent && traffic.value(tag("alert-repeat", conferences)).messages == 0;
        // In these two operations another conference keeps the tray icon alerting, so the icon
        // stays as it is and the entry's own change can be measured without it.
        for (const char *operation : { "alert-on-alerting", "activation-alerting" }) {
            const Traffic row = traffic.value(tag(operation, conferences));
            // The entry's ItemsPropertiesUpdated, beside the tooltip's signal
            // and the desktop's read of it.
            largestEntryChange = std::max(largestEntryChange,
                                          kindBytes(row, QStringLiteral("ItemsPropertiesUpdated")));
            largestToolTip = std::max(largestToolTip,
                                      kindBytes(row, QStringLiteral("NewToolTip")) +
                                          kindBytes(row, QStringLiteral("reply ToolTip")));
            // The running maximum must be the first argument: std::max returns it when the
            // comparison with NaN is false, so a missing measurement doesn't replace the maximum.
            mostEntryInstructions =
                std::max(mostEntryInstructions, instructions(operation, conferences));
        }
        // These are the operations that do change the tray icon, and so the ones where the desktop
        // side may read pixel data.
        for (const char *operation : { "alert-on", "activation" }) {
            largestIconPixmap = std::max(largestIconPixmap,
                                         kindBytes(traffic.value(tag(operation, conferences)),
                                                   QStringLiteral("reply IconPixmap")));
        }
        const Traffic burstRow = traffic.value(tag("burst-one", conferences));
        int replies = 0;
        for (auto kind = burstRow.kinds.cbegin(); kind != burstRow.kinds.cend(); ++kind) {
            // The goal counts signals, so answers to the desktop's reads are left out: 5 messages
            // of which 2 are replies count as 3. This relies on the log naming such kinds with the
            // prefix "reply".
            if (kind.key().startsWith(QLatin1String("reply")))
                replies += kind.value().first;
        }
        mostBurstOne = std::max(mostBurstOne, burstRow.messages - replies);
    }
    // Judged at the largest scale only, and on all net bytes of the operation rather than on a
    // single kind.
    for (const char *operation : { "add", "close" }) {
        largestLayout = std::max(largestLayout, traffic.value(tag(operation, 1000)).bytes);
        mostLayoutInstructions = std::max(mostLayoutInstructions, instructions(operation, 1000));
    }
    // NaN when the row is missing; the comparison with the limit is then false, and the goal
    // prints as MISSED.
    const double firstAlert = instructions("first-alert", 10);
    const int burst = SniBench::burstAlerts;
    const auto met = [](bool goal) { return goal ? "met" : "MISSED"; };
    out << "    goal: a repeated alert sends nothing: " << met(repeatSilent) << "\n";
    out << "    goal: a burst of " << QStringLiteral("%L1").arg(burst)
        << " alerts on one conference sends at most 3 signals (entry, icon, tooltip): "
        << met(mostBurstOne <= 3) << " (most " << mostBurstOne << ")\n";
    out << "    the tooltip's NewToolTip and the desktop's read of it, for an entry's change: "
        << number(double(largestToolTip)) << " bytes at most\n";
    // The limits differ by how icons travel: by name, a change should carry almost no image data,
    // while drawn icons have to be sent as pixels and only their size is limited.
    if (byName) {
        // Both the byte and the instruction limit must hold. The goal with the tooltip adds two
        // maxima that may come from different rows, so the sum is at least as large as that of any
        // single row: 300 and 600 bytes are judged as 900.
        out << "    goal: an entry's change (alert on, activation) at most 320 bytes and 0.3M "
               "instructions: "
            << met(largestEntryChange <= 320 && mostEntryInstructions <= 300000) << " (largest "
            << number(double(largestEntryChange)) << " bytes, most "
            << number(mostEntryInstructions) << " " << unit << ")\n"
            << "    goal: with the tooltip, at most 1 KB: "
            << met(largestEntryChange + largestToolTip <= 1024) << " ("
            << number(double(largestEntryChange + largestToolTip))
            << " bytes)\n"
            // An empty a(iiay) in a reply is 80 bytes; one 16-pixel image alone 1 KB.
            << "    goal: a tray-icon change sends no pixel data: " << met(largestIconPixmap <= 100)
            << " (IconPixmap reply " << number(double(largestIconPixmap)) << " bytes)\n"
            << "    goal: add or close at C=1,000 at most 150 KB and 60M instructions: "
            << met(largestLayout <= qint64(150) * 1024 && mostLayoutInstructions <= 60e6) << " ("
            << number(double(largestLayout)) << " bytes, " << number(mostLayoutInstructions) << " "
            << unit << ")\n";
    } else {
        // The limit is 20 * 1024 = 20,480 bytes, applied to the net IconPixmap replies of one
        // operation.
        out << "    goal: an IconPixmap read at most 20 KB: "
            << met(largestIconPixmap <= qint64(20) * 1024) << " ("
            << number(double(largestIconPixmap)) << " bytes)\n";
    }
    out << "    goal: the first alert of a session at most 3M instructions: "
        << met(firstAlert <= 3e6) << " (" << number(firstAlert) << " " << unit << ")\n";
    if (!complete)
        out << "    (some rows are missing from the results)\n";
    return complete ? 0 : 1;
}

// Prints B1 and then B2 from one results file. Returns 1 when the file can't be read or either
// table lacks rows, otherwise 0; missed goals don't affect it.
int printReport(const QString &resultsPath)
{
    Results results;
    if (!readResults(resultsPath, results))
        return 1;
    QTextStream out(stdout);
    const bool watcher = printWatcher(out, results);
    out << "\n";
    // Called before the two outcomes are combined, so B2 is printed even when B1 is incomplete.
    // Calling it inside the && expression would skip it.
    const bool tray = printTray(out, results);
    return watcher && tray ? 0 : 1;
}
