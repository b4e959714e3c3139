// SPDX-License-Identifier: MIT
#include "rvtokenadaptor.h"

#include "rvwaylandactivation.h"

#include <QMetaClassInfo>
#include <QMetaMethod>

namespace {

bool servesItemInterface(const QObject *adaptor)
{
    const QMetaObject *meta = adaptor->metaObject();
    const int index = meta->indexOfClassInfo("D-Bus Interface");
    return index >= 0 && qstrcmp(meta->classInfo(index).value(), "org.kde.StatusNotifierItem") == 0;
}

int typeNamed(const char *name)
{
#if QT_VERSION_MAJOR >= 6
    return QMetaType::fromName(name).id();
#else
    return QMetaType::type(name);
#endif
}

} // namespace

bool rvtokenadaptor::install(QObject *item, rvwaylandactivation *activation)
{
    if (!item)
        return false;
    QDBusAbstractAdaptor *own = nullptr;
    QObject *connector = nullptr;
    const QObjectList children = item->children();
    for (QObject *child : children) {
        if (qobject_cast<rvtokenadaptor *>(child))
            return true;
        auto *adaptor = qobject_cast<QDBusAbstractAdaptor *>(child);
        if (adaptor && servesItemInterface(adaptor))
            own = adaptor;
        else if (child->inherits("QDBusAdaptorConnector"))
            connector = child;
    }
    if (!own || !connector)
        return false;
    const QMetaObject *connectorMeta = connector->metaObject();
    const int polish = connectorMeta->indexOfMethod("polish()");
    const int relay = connectorMeta->indexOfMethod("relaySlot()");
    if (polish < 0 || relay < 0)
        return false;
    const char *ownClass = own->metaObject()->className();
    if (qstrcmp(ownClass, "QStatusNotifierItemAdaptor") == 0)
        new rvqttokenadaptor(item, own, activation);
    else if (qstrcmp(ownClass, "StatusNotifierItemAdaptor") == 0)
        new rvkdetokenadaptor(item, own, activation);
    else
        return false;
    // QtDBus takes a new adaptor the next time it looks at the object's
    // adaptors (a queued call, or a call arriving first): now, so that the
    // item's own adaptor's signals can be relayed again at once. It relays
    // the signals of the adaptor it serves, this one, which has none.
    connectorMeta->method(polish).invoke(connector, Qt::DirectConnection);
    QMetaObject::connect(own, -1, connector, relay, Qt::DirectConnection);
    return true;
}

rvtokenadaptor::rvtokenadaptor(QObject *item, QDBusAbstractAdaptor *own,
                               rvwaylandactivation *activation)
    : QDBusAbstractAdaptor(item)
    , m_own(own)
    , m_activation(activation)
{
}

QVariant rvtokenadaptor::own(const char *name, const char *typeName) const
{
    QVariant value = m_own ? m_own->property(name) : QVariant();
    if (typeName && value.userType() != typeNamed(typeName))
        return {};
    return value;
}

rvforeignvalue &rvforeignvalue::operator=(const QVariant &value)
{
    // This is the storage QMetaProperty::read made for the type the
    // property's declared name stands for, which own() checked the value is.
    if (value.isValid()) {
        const QMetaType type(value.userType());
        type.destruct(this);
        type.construct(this, value.constData());
    }
    return *this;
}

void rvtokenadaptor::ContextMenu(int x, int y)
{
    if (m_own)
        QMetaObject::invokeMethod(m_own, "ContextMenu", Q_ARG(int, x), Q_ARG(int, y));
}

void rvtokenadaptor::Activate(int x, int y)
{
    if (m_own)
        QMetaObject::invokeMethod(m_own, "Activate", Q_ARG(int, x), Q_ARG(int, y));
}

void rvtokenadaptor::SecondaryActivate(int x, int y)
{
    if (m_own)
        QMetaObject::invokeMethod(m_own, "SecondaryActivate", Q_ARG(int, x), Q_ARG(int, y));
}

void rvtokenadaptor::Scroll(int delta, const QString &orientation)
{
    if (m_own)
        QMetaObject::invokeMethod(m_own, "Scroll", Q_ARG(int, delta), Q_ARG(QString, orientation));
}

void rvtokenadaptor::ProvideXdgActivationToken(const QString &token)
{
    if (m_activation)
        m_activation->takeToken(token);
    // KDE's item hands it on to KWindowSystem; Qt 5.15's has no such method.
    if (m_own && m_own->metaObject()->indexOfMethod("ProvideXdgActivationToken(QString)") >= 0)
        QMetaObject::invokeMethod(m_own, "ProvideXdgActivationToken", Q_ARG(QString, token));
}
