// The registry of GlobalShortcut: the settings keys whose stored shortcuts are installed as
// system-wide hot keys. Apart from the value type, so the type does not know the hot keys.
#include "preferences/GlobalShortcut.h"

#include "preferences/GlobalShortcutUserDefaultsHotKey.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

namespace {

GlobalShortcut::Registry &registry()
{
    static GlobalShortcut::Registry r;
    return r;
}

} // namespace

void GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &key, Handler handler)
{
    // The earlier object goes first, so its hot key is free for the new one.
    registry().erase(key);
    registry()[key] = std::make_unique<GlobalShortcutUserDefaultsHotKey>(key, std::move(handler));
}

void GlobalShortcut::unregisterGlobalShortcutWithUserDefaultsKey(const QString &key) { registry().erase(key); }

void GlobalShortcut::setGlobalShortcutForUserDefaultsKey(const std::shared_ptr<GlobalShortcut> &shortcut,
                                                         const QString &key)
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QByteArray data = shortcut ? shortcut->archivedData() : QByteArray();
    if (data.isEmpty())
        defaults->removeObjectForKey(key);
    else
        defaults->setObjectForKey(data, key);
}

const GlobalShortcut::Registry &GlobalShortcut::registeredUserDefaultsHotKeys() { return registry(); }

void GlobalShortcut::unregisterAll() { registry().clear(); }
