// SPDX-License-Identifier: MIT
#include "conferencetabbar.h"

#include <QEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace {

// The form QStyle draws as the literal text.
QString escapedForPainting(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

} // namespace

ConferenceTabBar::ConferenceTabBar(QWidget *parent)
    : QTabBar(parent)
{
}

bool ConferenceTabBar::event(QEvent *event)
{
    // QTabBar registers a mnemonic shortcut for every "&" in a tab text;
    // a conference name must not choose the user's shortcuts.
    if (event->type() == QEvent::Shortcut)
        return true;
    return QTabBar::event(event);
}

void ConferenceTabBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // QTabBar::paintEvent takes its texts from the tabs; this one paints the
    // same tabs with escaped texts, current tab last so that it overlaps.
    QStylePainter painter(this);
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    base.documentMode = documentMode();
    base.rect = rect();
    if (drawBase())
        painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);

    const int current = currentIndex();
    for (int index = 0; index < count(); ++index) {
        if (index == current)
            continue;
        QStyleOptionTab option;
        initStyleOption(&option, index);
        option.text = escapedForPainting(option.text);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
    if (current >= 0) {
        QStyleOptionTab option;
        initStyleOption(&option, current);
        option.text = escapedForPainting(option.text);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
}

QSize ConferenceTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    const QString text = tabText(index);
    if (text.contains(QLatin1Char('&'))) {
        // The base measured the text with its "&"s taken as mnemonics.
        const QFontMetrics metrics = fontMetrics();
        const int extra = metrics.size(Qt::TextShowMnemonic, escapedForPainting(text)).width() -
            metrics.size(Qt::TextShowMnemonic, text).width();
        if (extra > 0)
            size.rwidth() += extra;
    }
    return size;
}
