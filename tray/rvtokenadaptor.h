// SPDX-License-Identifier: MIT
#ifndef RVTOKENADAPTOR_H
#define RVTOKENADAPTOR_H

#include <QDBusAbstractAdaptor>
#include <QPointer>
#include <QString>
#include <QVariant>

class rvwaylandactivation;

// The StatusNotifierItem interface of the tray's item, in front of the item's
// own adaptor: Qt 5.15's lacks ProvideXdgActivationToken (a host that is
// told UnknownMethod may never offer the item a token again: GNOME Shell's
// AppIndicator extension), and KDE's KStatusNotifierItem keeps the token to
// itself. It hands the token the host gives for the user's click to the
// tray's activation (and on to the item's own adaptor where that takes it),
// and passes every other call and property read to the item's own adaptor.
// The item's own adaptor still sends the item's signals.
//
// QtDBus serves one adaptor per interface of an object and takes the last one
// made (QDBusAdaptorConnector), so install() puts this one in front; this
// adaptor declares no signal, which QtDBus would send for it. Created by
// install() as a child of the item's object (Qt's QDBusTrayIcon, KDE's
// KStatusNotifierItemDBus) and deleted with it, as QtDBus wants of an
// adaptor: both go when the tray icon is deleted or, for KDE's, hidden.
class rvtokenadaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    // The interface as Qt 5.15 and KDE Frameworks 5 serve it: the properties
    // below are the item's own, whatever type it gives them.
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.kde.StatusNotifierItem\">\n"
                "    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
                "    <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
                "    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
                "    <method name=\"ContextMenu\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Activate\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"SecondaryActivate\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Scroll\">\n"
                "      <arg name=\"delta\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"orientation\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"ProvideXdgActivationToken\">\n"
                "      <arg name=\"token\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <signal name=\"NewTitle\"/>\n"
                "    <signal name=\"NewIcon\"/>\n"
                "    <signal name=\"NewAttentionIcon\"/>\n"
                "    <signal name=\"NewOverlayIcon\"/>\n"
                "    <signal name=\"NewMenu\"/>\n"
                "    <signal name=\"NewToolTip\"/>\n"
                "    <signal name=\"NewIconThemePath\">\n"
                "      <arg name=\"icon_theme_path\" type=\"s\" direction=\"out\"/>\n"
                "    </signal>\n"
                "    <signal name=\"NewStatus\">\n"
                "      <arg name=\"status\" type=\"s\"/>\n"
                "    </signal>\n"
                "  </interface>\n")
    Q_PROPERTY(QVariant Category READ category)
    Q_PROPERTY(QVariant Id READ id)
    Q_PROPERTY(QVariant Title READ title)
    Q_PROPERTY(QVariant Status READ status)
    Q_PROPERTY(QVariant WindowId READ windowId)
    Q_PROPERTY(QVariant IconThemePath READ iconThemePath)
    Q_PROPERTY(QVariant Menu READ menu)
    Q_PROPERTY(QVariant ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QVariant IconName READ iconName)
    Q_PROPERTY(QVariant IconPixmap READ iconPixmap)
    Q_PROPERTY(QVariant OverlayIconName READ overlayIconName)
    Q_PROPERTY(QVariant OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(QVariant AttentionIconName READ attentionIconName)
    Q_PROPERTY(QVariant AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QVariant AttentionMovieName READ attentionMovieName)
    Q_PROPERTY(QVariant ToolTip READ toolTip)

public:
    // Puts an adaptor in front of the StatusNotifierItem adaptor of `item`
    // (the object registered at /StatusNotifierItem), once; the tokens go to
    // `activation`. False where `item` has no such adaptor.
    static bool install(QObject *item, rvwaylandactivation *activation);

    QVariant category() const { return own("Category"); }
    QVariant id() const { return own("Id"); }
    QVariant title() const { return own("Title"); }
    QVariant status() const { return own("Status"); }
    QVariant windowId() const { return own("WindowId"); }
    QVariant iconThemePath() const { return own("IconThemePath"); }
    QVariant menu() const { return own("Menu"); }
    QVariant itemIsMenu() const { return own("ItemIsMenu"); }
    QVariant iconName() const { return own("IconName"); }
    QVariant iconPixmap() const { return own("IconPixmap"); }
    QVariant overlayIconName() const { return own("OverlayIconName"); }
    QVariant overlayIconPixmap() const { return own("OverlayIconPixmap"); }
    QVariant attentionIconName() const { return own("AttentionIconName"); }
    QVariant attentionIconPixmap() const { return own("AttentionIconPixmap"); }
    QVariant attentionMovieName() const { return own("AttentionMovieName"); }
    QVariant toolTip() const { return own("ToolTip"); }

public slots:
    void ContextMenu(int x, int y);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString &orientation);
    void ProvideXdgActivationToken(const QString &token);

private:
    rvtokenadaptor(QObject *item, QDBusAbstractAdaptor *own, rvwaylandactivation *activation);
    // The item's own adaptor's property, invalid where it has none (QtDBus
    // then answers that the item has no such property).
    QVariant own(const char *name) const;

    Q_DISABLE_COPY(rvtokenadaptor)

    QPointer<QDBusAbstractAdaptor> m_own;
    QPointer<rvwaylandactivation> m_activation;
};

#endif // RVTOKENADAPTOR_H
