// The registry of system-wide shortcuts kept in the shared settings, one per settings key. The
// settings layer's hot-key facility implements it and registers it with AppServices; until then
// registrations are logged and no key combination is watched.
#pragma once

#include <QString>
#include <functional>

namespace km::app {

class IGlobalShortcutRegistry {
public:
    virtual ~IGlobalShortcutRegistry() = default;
    // Installs the shortcut stored under the key (none stored: nothing yet) and keeps it in step
    // with the setting; handler runs on the main thread at each press. Registering the key again
    // replaces the earlier registration.
    virtual void registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &userDefaultsKey,
                                                                  std::function<void()> handler) = 0;
};

} // namespace km::app
