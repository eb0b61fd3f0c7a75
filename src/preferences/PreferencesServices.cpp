/*
 * Connects the settings code to the rest of the application and opens its window. registerServices
 * installs the shortcut registry and two callbacks, registers the panes and arranges the clean-up
 * at quit. It has to run before the shared window is first made, because the window reads the pane
 * registrations only in its constructor.
 */
#include "preferences/PreferencesServices.h"

#include "app/AppServices.h"
#include "link/KMDistributedController.h"
#include "platform/base/Log.h"
#include "platform/hotkeys/HotKeys.h"
#include "preferences/AppearancePreferencesViewController.h"
#include "preferences/CalendarPreferencesViewController.h"
#include "preferences/FocusPreferencesPane.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/GlobalShortcut.h"
#include "preferences/HotkeyPrefNotices.h"
#include "preferences/KMPreferencesWindow.h"
#include "preferences/NotePreferencesViewController.h"
#include "preferences/TaskPreferencesViewController.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCache.h"

#include <QCoreApplication>
#include <memory>

namespace {

// A stateless adapter: it lets code that knows only the interface reach the static GlobalShortcut
// function.
class Registry final : public km::app::IGlobalShortcutRegistry {
public:
    void registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &key, std::function<void()> handler) override
    {
        GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(key, std::move(handler));
    }
};

} // namespace

void PreferencesServices::registerServices()
{
    km::app::AppServices::shared().setGlobalShortcuts(std::make_shared<Registry>());
    // The cache is looked up when the callback runs, not captured now, so a cache that is absent
    // at that moment is simply skipped.
    KMDefaultKeys::setSharedCacheReset([] {
        if (KMCache *cache = KMCache::sharedCache())
            cache->removeAllObjects();
    });
    // The executable is asked for again at each signal, so a change in the controller's answer
    // takes effect without registering anew. The call runs under the provider lock of
    // HotkeyPrefNotices.
    HotkeyPrefNotices::setExpectedExecutableProvider(
        [] { return KMDistributedController::sharedInstance()->mainApplicationExecutable(); });
    registerPanes();
    // The window and the hot keys go while the event loop and the bus are still there.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
            // Has no effect if the window was never opened.
            KMPreferencesWindow::releaseSharedWindow();
            GlobalShortcut::unregisterAll();
        });
    KM_LOG_INFO(QStringLiteral("[Preferences] system-wide hot keys: %1")
                    .arg(km::hotkeys::HotKeys::shared()->facilityName()));
}

// Only factories are stored here; the panes are made when the window is built. Calling this twice
// adds no duplicates, since registerPane replaces an entry with the same identifier. A pane
// registered with order 45 would land between Focus at 40 and Notes at 50.
void PreferencesServices::registerPanes()
{
    // Steps of ten leave room for panes of other areas (the Focus pane goes between Calendar and Notes).
    KMPreferencesWindow::registerPane(QStringLiteral("GeneralPreferences"), 10,
                                      [] { return new GeneralPreferencesViewController; });
    KMPreferencesWindow::registerPane(QStringLiteral("AppearancePreferences"), 20,
                                      [] { return new AppearancePreferencesViewController; });
    KMPreferencesWindow::registerPane(QStringLiteral("CalendarPreferences"), 30,
                                      [] { return new CalendarPreferencesViewController; });
    KMPreferencesWindow::registerPane(QStringLiteral("FocusPreferences"), 40, [] { return new FocusPreferencesPane; });
    // The window finds panes by this string and does not ask preferenceIdentifier(), so nothing
    // checks that the two agree.
    KMPreferencesWindow::registerPane(QStringLiteral("NotePreferences"), 50,
                                      [] { return new NotePreferencesViewController; });
    KMPreferencesWindow::registerPane(QStringLiteral("TaskPreferences"), 60,
                                      [] { return new TaskPreferencesViewController; });
}

// The first call builds the window and its panes; later calls raise the same window on the pane it
// last showed.
void PreferencesServices::showPreferencesWindow() { KMPreferencesWindow::sharedWindow()->showWindow(); }
