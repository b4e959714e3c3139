// SPDX-License-Identifier: MIT
#include "hostquirks.h"

#include <QStringList>

namespace {

// The fallback stands in for an unset variable only. One that is set but empty gives an empty
// string: an empty RAVLEN_DESKTOP_TOOLTIP leaves whyNoToolTip empty, just as "shown" does.
QString datum(const char *name, const char *fallback = "")
{
    return qEnvironmentVariable(name, QString::fromLatin1(fallback));
}

bool yes(const char *name)
{
    return datum(name) == QLatin1String("yes");
}

} // namespace

HostQuirks HostQuirks::fromEnvironment()
{
    HostQuirks host;
    host.name = datum("RAVLEN_DESKTOP_HOST");
    host.protocolName = datum("RAVLEN_DESKTOP_PROTOCOL");
    // Anything but the two known words, an unset variable included, becomes None, and hasTray() is
    // then false.
    host.protocol = host.protocolName == QLatin1String("sni") ? Protocol::Sni
        : host.protocolName == QLatin1String("xembed")        ? Protocol::XEmbed
                                                              : Protocol::None;
    host.singleClickOpensMenu = datum("RAVLEN_DESKTOP_SINGLE_CLICK") == QLatin1String("menu");
    host.menuButton =
        datum("RAVLEN_DESKTOP_MENU_BUTTON") == QLatin1String("left") ? LeftButton : RightButton;
    host.menuTakesKeys = datum("RAVLEN_DESKTOP_MENU_KEYS", "yes") != QLatin1String("no");
    // One variable carries three cases: "shown", "markup" (shown, but read as markup), or else the
    // reason why there is no tooltip, kept word for word.
    const QString toolTip = datum("RAVLEN_DESKTOP_TOOLTIP", "shown");
    host.toolTipIsMarkup = toolTip == QLatin1String("markup");
    if (toolTip != QLatin1String("shown") && !host.toolTipIsMarkup)
        host.whyNoToolTip = toolTip;
    const QString doubleClick = datum("RAVLEN_DESKTOP_DOUBLE_CLICK", "activate");
    if (doubleClick != QLatin1String("activate"))
        host.whyNoDoubleClick = doubleClick;
    host.iconMoves = yes("RAVLEN_DESKTOP_ICON_MOVES");
    host.tellsFocus = yes("RAVLEN_DESKTOP_TELLS_FOCUS");
    host.choosesIconTheme = yes("RAVLEN_DESKTOP_ICON_THEME");
    host.watcherApart = yes("RAVLEN_DESKTOP_WATCHER_APART");
    // Unlike the yes() data around it, this one is true unless the host says "no", so an unset
    // variable counts as handing a token.
    host.handsActivationToken = datum("RAVLEN_DESKTOP_ACTIVATION_TOKEN") != QLatin1String("no");
    host.focusesNewWindows = yes("RAVLEN_DESKTOP_FOCUSES_NEW_WINDOWS");
    host.virtualDesktops = yes("RAVLEN_DESKTOP_VIRTUAL_DESKTOPS");
    const QStringList lines =
        datum("RAVLEN_DESKTOP_NOT_APPLICABLE").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const int tab = int(line.indexOf(QLatin1Char('\t')));
        // A line is "CHECK<tab>REASON". One without a tab, or with nothing before it, is dropped;
        // when a check is named twice, the later reason replaces the earlier.
        if (tab > 0)
            host.notApplicable.insert(line.left(tab), line.mid(tab + 1));
    }
    return host;
}
