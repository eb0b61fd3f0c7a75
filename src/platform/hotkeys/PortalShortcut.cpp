/*
 * Teaches Qt's D-Bus layer to write and read one shortcut and a list of them. The PortalHotKeys
 * constructor registers the types, so they are known before a bind sends its list.
 */
#include "platform/hotkeys/PortalShortcut.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &argument, const km::hotkeys::PortalShortcut &shortcut)
{
    argument.beginStructure();
    // The field order is the wire format and must match operator>>.
    argument << shortcut.id << shortcut.info;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, km::hotkeys::PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.info;
    argument.endStructure();
    return argument;
}

namespace km::hotkeys {

void registerPortalShortcutTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)done;
}

} // namespace km::hotkeys
