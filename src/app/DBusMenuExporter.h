// A QMenu published over com.canonical.dbusmenu, the menu protocol of status area hosts: the host
// reads the layout, shows it in its own menu and sends back the item the user chose.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;

namespace km::app {

class DBusMenuExporter;

// One item with its properties and, in a layout, its children.
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};
// (ia{sv}): an item's properties, in GetGroupProperties and ItemsPropertiesUpdated.
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
// (ias): the properties an item lost, in ItemsPropertiesUpdated.
struct DBusMenuItemKeys {
    int id = 0;
    QStringList properties;
};
// (isvu): one event of EventGroup.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuItemList = QList<DBusMenuItem>;
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;
using DBusMenuEventList = QList<DBusMenuEvent>;

// The object on the bus; every call goes to its exporter. Handled message by message, so that
// the wire types are exactly the protocol's whatever Qt makes of the C++ types.
class DBusMenuObject : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit DBusMenuObject(DBusMenuExporter *exporter);
    static void registerTypes();

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    DBusMenuLayoutItem layoutOf(int id, int depth, const QStringList &names);
    QVariantMap propertiesOf(int id, const QStringList &names);
    QVariantMap busProperties() const;
    bool known(int id) const;

private:
    DBusMenuExporter *m_exporter;
};

class DBusMenuExporter : public QObject {
    Q_OBJECT
public:
    static inline const QString kPath = QStringLiteral("/MenuBar");

    // Registers the menu object at kPath on the connection; the menu may be set later.
    explicit DBusMenuExporter(QDBusConnection connection, QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    bool registered() const { return m_registered; }
    void setMenu(QMenu *menu);
    QMenu *menu() const { return m_menu.data(); }
    uint revision() const { return m_revision; }

    // The dbusmenu label of an action text: '&' mnemonics become '_', a literal '_' is doubled.
    static QString labelOf(const QString &text);

    // The wire side (DBusMenuObject) calls these.
    int idOf(QAction *action);
    QAction *actionOf(int id) const;
    QMenu *menuOf(int id) const;
    // Runs the menu's update before it opens; true when the layout changed.
    bool aboutToShow(int id);
    void activate(int id);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed();
    void emitLayoutUpdated();

    QDBusConnection m_connection;
    DBusMenuObject *m_object;
    QPointer<QMenu> m_menu;
    QHash<QAction *, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_registered = false;
    bool m_changePending = false;
};

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItem &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItem &item);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemKeys &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemKeys &item);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuEvent &event);

} // namespace km::app

Q_DECLARE_METATYPE(km::app::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(km::app::DBusMenuItem)
Q_DECLARE_METATYPE(km::app::DBusMenuItemKeys)
Q_DECLARE_METATYPE(km::app::DBusMenuEvent)
