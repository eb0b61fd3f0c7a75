// One entry of the portal's BindShortcuts list on the wire: (s id, a{sv} {"description": s,
// "preferred_trigger": s}), signature "(sa{sv})".
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace km::hotkeys {

struct PortalShortcut {
    QString id;
    QVariantMap info;
};

// Registers the D-Bus types (idempotent).
void registerPortalShortcutTypes();

} // namespace km::hotkeys

QDBusArgument &operator<<(QDBusArgument &argument, const km::hotkeys::PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, km::hotkeys::PortalShortcut &shortcut);

Q_DECLARE_METATYPE(km::hotkeys::PortalShortcut)
