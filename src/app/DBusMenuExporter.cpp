#include "app/DBusMenuExporter.h"

#include "platform/base/Log.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace km::app {

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuLayoutItem &item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuLayoutItem &item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    item.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItem &item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItem &item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemKeys &item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemKeys &item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuEvent &event)
{
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuEvent &event)
{
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

void DBusMenuObject::registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        return true;
    }();
    (void)once;
}

DBusMenuObject::DBusMenuObject(DBusMenuExporter *exporter) : QDBusVirtualObject(exporter), m_exporter(exporter) {}

QVariantMap DBusMenuObject::busProperties() const
{
    return {{QStringLiteral("Version"), QVariant::fromValue(uint(3))},
            {QStringLiteral("TextDirection"),
             QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")},
            {QStringLiteral("Status"), QStringLiteral("normal")},
            {QStringLiteral("IconThemePath"), QStringList()}};
}

QString DBusMenuObject::introspect(const QString &) const
{
    return QStringLiteral(R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="a(ia{sv})" name="properties" direction="out"/></method>
  <method name="GetProperty"><arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/><arg type="v" name="value" direction="out"/></method>
  <method name="Event"><arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/><arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/></method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
  <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
</interface>
)xml");
}

namespace {

QList<int> intsOf(const QVariant &v) { return qdbus_cast<QList<int>>(v); }

QDBusVariant wrapped(const QVariant &v) { return QDBusVariant(v); }

} // namespace

bool DBusMenuObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    auto reply = [&](const QList<QVariant> &out) {
        connection.send(message.createReply(out));
        return true;
    };
    auto fail = [&] {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("wrong arguments for ") + member));
        return true;
    };
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        if (member == QLatin1String("GetAll"))
            return reply({busProperties()});
        if (member == QLatin1String("Get") && args.size() == 2) {
            const QVariantMap all = busProperties();
            const QString name = args.at(1).toString();
            if (!all.contains(name)) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
                return true;
            }
            return reply({QVariant::fromValue(wrapped(all.value(name)))});
        }
        return false;
    }
    if (member == QLatin1String("GetLayout")) {
        if (args.size() != 3)
            return fail();
        const int parent = args.at(0).toInt();
        const DBusMenuLayoutItem layout = layoutOf(known(parent) ? parent : 0, args.at(1).toInt(), args.at(2).toStringList());
        return reply({QVariant::fromValue(m_exporter->revision()), QVariant::fromValue(layout)});
    }
    if (member == QLatin1String("GetGroupProperties")) {
        if (args.size() != 2)
            return fail();
        DBusMenuItemList items;
        const QStringList names = args.at(1).toStringList();
        for (int id : intsOf(args.at(0)))
            if (known(id))
                items.append(DBusMenuItem{id, propertiesOf(id, names)});
        return reply({QVariant::fromValue(items)});
    }
    if (member == QLatin1String("GetProperty")) {
        if (args.size() != 2)
            return fail();
        return reply({QVariant::fromValue(wrapped(propertiesOf(args.at(0).toInt(), {}).value(args.at(1).toString())))});
    }
    if (member == QLatin1String("Event")) {
        if (args.size() != 4)
            return fail();
        if (args.at(1).toString() == QLatin1String("clicked"))
            m_exporter->activate(args.at(0).toInt());
        return reply({});
    }
    if (member == QLatin1String("EventGroup")) {
        if (args.size() != 1)
            return fail();
        QList<int> errors;
        for (const DBusMenuEvent &e : qdbus_cast<DBusMenuEventList>(args.at(0))) {
            if (!known(e.id))
                errors.append(e.id);
            else if (e.eventId == QLatin1String("clicked"))
                m_exporter->activate(e.id);
        }
        return reply({QVariant::fromValue(errors)});
    }
    if (member == QLatin1String("AboutToShow")) {
        if (args.size() != 1)
            return fail();
        return reply({m_exporter->aboutToShow(args.at(0).toInt())});
    }
    if (member == QLatin1String("AboutToShowGroup")) {
        if (args.size() != 1)
            return fail();
        QList<int> updates, errors;
        for (int id : intsOf(args.at(0))) {
            if (!known(id))
                errors.append(id);
            else if (m_exporter->aboutToShow(id))
                updates.append(id);
        }
        return reply({QVariant::fromValue(updates), QVariant::fromValue(errors)});
    }
    return false;
}

bool DBusMenuObject::known(int id) const { return id == 0 || m_exporter->actionOf(id); }

QVariantMap DBusMenuObject::propertiesOf(int id, const QStringList &names)
{
    QVariantMap p;
    if (id == 0) {
        p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (QAction *a = m_exporter->actionOf(id)) {
        if (a->isSeparator()) {
            p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            p.insert(QStringLiteral("label"), DBusMenuExporter::labelOf(a->text()));
            if (a->isCheckable()) {
                const bool radio = a->actionGroup() && a->actionGroup()->isExclusive();
                p.insert(QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
                p.insert(QStringLiteral("toggle-state"), a->isChecked() ? 1 : 0);
            }
            if (a->menu())
                p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        }
        if (!a->isEnabled())
            p.insert(QStringLiteral("enabled"), false);
        if (!a->isVisible())
            p.insert(QStringLiteral("visible"), false);
    }
    if (!names.isEmpty()) {
        for (auto it = p.begin(); it != p.end();)
            it = names.contains(it.key()) ? std::next(it) : p.erase(it);
    }
    return p;
}

DBusMenuLayoutItem DBusMenuObject::layoutOf(int id, int depth, const QStringList &names)
{
    DBusMenuLayoutItem item;
    item.id = id;
    item.properties = propertiesOf(id, names);
    if (depth == 0)
        return item;
    QMenu *menu = m_exporter->menuOf(id);
    if (!menu)
        return item;
    for (QAction *child : menu->actions())
        item.children.append(layoutOf(m_exporter->idOf(child), depth < 0 ? -1 : depth - 1, names));
    return item;
}

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
    DBusMenuObject::registerTypes();
    m_object = new DBusMenuObject(this);
    m_registered = m_connection.registerVirtualObject(kPath, m_object);
    if (!m_registered)
        KM_LOG_WARN(QStringLiteral("[DBusMenuExporter] the status menu could not be published at %1").arg(kPath));
}

DBusMenuExporter::~DBusMenuExporter()
{
    if (m_registered)
        m_connection.unregisterObject(kPath);
}

QString DBusMenuExporter::labelOf(const QString &text)
{
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                ++i;
            } else {
                label += QLatin1Char('_');
            }
        } else {
            label += c;
        }
    }
    return label;
}

void DBusMenuExporter::setMenu(QMenu *menu)
{
    if (m_menu == menu)
        return;
    if (m_menu)
        m_menu->disconnect(this);
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_menu = menu;
    if (menu) {
        connect(menu, &QObject::destroyed, this, &DBusMenuExporter::changed);
        menu->installEventFilter(this);
    }
    changed();
}

int DBusMenuExporter::idOf(QAction *action)
{
    auto it = m_ids.constFind(action);
    if (it != m_ids.constEnd())
        return *it;
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    connect(action, &QAction::changed, this, &DBusMenuExporter::changed);
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
        changed();
    });
    if (QMenu *sub = action->menu()) {
        connect(sub, &QObject::destroyed, this, &DBusMenuExporter::changed);
        sub->installEventFilter(this);
    }
    return id;
}

bool DBusMenuExporter::eventFilter(QObject *watched, QEvent *event)
{
    // Items added, removed or changed (a check mark set while the menu updates) make a new layout.
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QAction *DBusMenuExporter::actionOf(int id) const { return m_actions.value(id).data(); }

QMenu *DBusMenuExporter::menuOf(int id) const
{
    if (id == 0)
        return m_menu.data();
    QAction *a = actionOf(id);
    return a ? a->menu() : nullptr;
}

bool DBusMenuExporter::aboutToShow(int id)
{
    QMenu *menu = menuOf(id);
    if (!menu)
        return false;
    const uint before = m_revision;
    const bool pending = m_changePending;
    // What a QMenu's own opening runs first (check marks brought up to date).
    emit menu->aboutToShow();
    return pending || m_revision != before || m_changePending;
}

void DBusMenuExporter::activate(int id)
{
    QPointer<QAction> action = actionOf(id);
    if (!action || action->isSeparator() || !action->isEnabled())
        return;
    // After the call's reply: the action may end the program.
    QTimer::singleShot(0, this, [action] {
        if (action)
            action->trigger();
    });
}

void DBusMenuExporter::changed()
{
    if (m_changePending)
        return;
    m_changePending = true;
    // One new revision for a burst of changes.
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        ++m_revision;
        emitLayoutUpdated();
    });
}

} // namespace km::app

namespace km::app {

void DBusMenuExporter::emitLayoutUpdated()
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("LayoutUpdated"));
    signal << m_revision << 0;
    m_connection.send(signal);
}

} // namespace km::app
