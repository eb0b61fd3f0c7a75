/*
 * Picks one hot key facility per process from the Qt platform name and hands it out through a
 * shared pointer. A test override wins while it is set; otherwise the first request makes the
 * choice and later ones reuse it.
 */
#include "platform/hotkeys/HotKeys.h"

#include "platform/base/Log.h"
#include "platform/hotkeys/PortalHotKeys.h"
#include "platform/hotkeys/X11HotKeys.h"

#include <QGuiApplication>
#include <memory>

namespace km::hotkeys {
namespace {

HotKeys *g_testing = nullptr;

std::unique_ptr<HotKeys> choose()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        auto x11 = std::make_unique<X11HotKeys>(qEnvironmentVariable("DISPLAY"));
        if (x11->available())
            return x11;
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        return std::make_unique<PortalHotKeys>();
    }
    // An xcb session whose facility is not available also ends here, so callers get an object,
    // never null.
    KM_LOG_INFO(QStringLiteral("[HotKeys] the %1 platform offers no system-wide hot keys")
                    .arg(platform.isEmpty() ? QStringLiteral("(unknown)") : platform));
    return std::make_unique<NoHotKeys>();
}

} // namespace

HotKeys *HotKeys::shared()
{
    if (g_testing)
        return g_testing;
    static std::unique_ptr<HotKeys> chosen = choose();
    return chosen.get();
}

void HotKeys::setSharedForTesting(HotKeys *hotKeys) { g_testing = hotKeys; }

} // namespace km::hotkeys
