// SPDX-License-Identifier: MIT
#ifndef RVTOKENADAPTOR_H
#define RVTOKENADAPTOR_H

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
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
// adaptor declares no signal, which QtDBus would send for it. QtDBus lists a
// property (GetAll) only when it can send its declared type, so the icon
// pixmaps and the tooltip are declared under the names the item's toolkit
// registered their types by: one adaptor class for Qt's item, one for
// KDE's, below. Created by install() as a child of the item's object (Qt's
// QDBusTrayIcon, KDE's KStatusNotifierItemDBus) and deleted with it, as
// QtDBus wants of an adaptor: both go when the tray icon is deleted or, for
// KDE's, hidden, before the library can be unloaded.
class rvtokenadaptor : public QDBusAbstractAdaptor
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
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString OverlayIconName READ overlayIconName)
    Q_PROPERTY(QString AttentionIconName READ attentionIconName)
    Q_PROPERTY(QString AttentionMovieName READ attentionMovieName)

public:
    // Puts an adaptor in front of the StatusNotifierItem adaptor of `item`
    // (the object registered at /StatusNotifierItem: Qt's or KDE's), once;
    // the tokens go to `activation`. False where `item` has no such adaptor.
    static bool install(QObject *item, rvwaylandactivation *activation);
    ~rvtokenadaptor() override = default;

    QString category() const { return own("Category").toString(); }
    QString id() const { return own("Id").toString(); }
    QString title() const { return own("Title").toString(); }
    QString status() const { return own("Status").toString(); }
    int windowId() const { return own("WindowId").toInt(); }
    QString iconThemePath() const { return own("IconThemePath").toString(); }
    QDBusObjectPath menu() const { return own("Menu").value<QDBusObjectPath>(); }
    bool itemIsMenu() const { return own("ItemIsMenu").toBool(); }
    QString iconName() const { return own("IconName").toString(); }
    QString overlayIconName() const { return own("OverlayIconName").toString(); }
    QString attentionIconName() const { return own("AttentionIconName").toString(); }
    QString attentionMovieName() const { return own("AttentionMovieName").toString(); }

public slots:
    void ContextMenu(int x, int y);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString &orientation);
    void ProvideXdgActivationToken(const QString &token);

protected:
    rvtokenadaptor(QObject *item, QDBusAbstractAdaptor *own, rvwaylandactivation *activation);
    // The item's own adaptor's property; invalid where it has none, or has
    // it of another type than `typeName` (where given).
    QVariant own(const char *name, const char *typeName = nullptr) const;

private:
    Q_DISABLE_COPY(rvtokenadaptor)

    QPointer<QDBusAbstractAdaptor> m_own;
    QPointer<rvwaylandactivation> m_activation;
};

// A value of a type that the item's toolkit registered with Qt by name (its
// icon pixmaps and tooltip structures, which this library cannot name) and
// that QtDBus sends as such: a property declared under that name is read
// into storage of that type (QMetaProperty::read makes it from the type
// registered under the name), which this copies the item's own value into,
// by that type's own copy. moc's property code assigns to that storage as
// if it were this type, which holds nothing of its own.
struct rvforeignvalue
{
    rvforeignvalue &operator=(const QVariant &value);
};

// The adaptor for Qt's item (QDBusTrayIcon), under the names Qt registers
// its types by.
using QXdgDBusImageVector = rvforeignvalue;
using QXdgDBusToolTipStruct = rvforeignvalue;
class rvqttokenadaptor final : public rvtokenadaptor
{
    Q_OBJECT
    Q_PROPERTY(QXdgDBusImageVector IconPixmap READ iconPixmap)
    Q_PROPERTY(QXdgDBusImageVector OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(QXdgDBusImageVector AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QXdgDBusToolTipStruct ToolTip READ toolTip)

public:
    using rvtokenadaptor::rvtokenadaptor;
    QVariant iconPixmap() const { return own("IconPixmap", "QXdgDBusImageVector"); }
    QVariant overlayIconPixmap() const { return own("OverlayIconPixmap", "QXdgDBusImageVector"); }
    QVariant attentionIconPixmap() const
    {
        return own("AttentionIconPixmap", "QXdgDBusImageVector");
    }
    QVariant toolTip() const { return own("ToolTip", "QXdgDBusToolTipStruct"); }
};

// The adaptor for KDE's item (KStatusNotifierItemDBus), under KDE's names.
using KDbusImageVector = rvforeignvalue;
using KDbusToolTipStruct = rvforeignvalue;
class rvkdetokenadaptor final : public rvtokenadaptor
{
    Q_OBJECT
    Q_PROPERTY(KDbusImageVector IconPixmap READ iconPixmap)
    Q_PROPERTY(KDbusImageVector OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(KDbusImageVector AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(KDbusToolTipStruct ToolTip READ toolTip)

public:
    using rvtokenadaptor::rvtokenadaptor;
    QVariant iconPixmap() const { return own("IconPixmap", "KDbusImageVector"); }
    QVariant overlayIconPixmap() const { return own("OverlayIconPixmap", "KDbusImageVector"); }
    QVariant attentionIconPixmap() const { return own("AttentionIconPixmap", "KDbusImageVector"); }
    QVariant toolTip() const { return own("ToolTip", "KDbusToolTipStruct"); }
};

#endif // RVTOKENADAPTOR_H
