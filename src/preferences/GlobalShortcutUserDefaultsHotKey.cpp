/*
 * Keeps one installed hot key in step with an archived shortcut in the shared settings. Two
 * sources, the settings observer and the change notices, both lead to reinstall, which drops the
 * current hot key and reads the setting again.
 */
#include "preferences/GlobalShortcutUserDefaultsHotKey.h"

#include "platform/hotkeys/HotKeys.h"
#include "preferences/GlobalShortcut.h"
#include "preferences/HotkeyPrefNotices.h"
#include "settings/KMDefaultKeys.h"

GlobalShortcutUserDefaultsHotKey::GlobalShortcutUserDefaultsHotKey(const QString &userDefaultsKey, Handler handler)
    : m_userDefaultsKey(userDefaultsKey), m_handler(std::move(handler)),
      m_observableKeyPath(QStringLiteral("values.") + userDefaultsKey)
{
    // The bindings controller writes through the shared controller, so observing the key there
    // sees the pane's changes and the main application's refreshes alike.
    m_observer = KMDefaultKeys::sharedGroupDefaults()->addObserver(
        m_userDefaultsKey, this, [this](const QString &, const QVariant &, const QVariant &) { reinstall(); });
    // Installs directly, so an already stored shortcut works without waiting for a change.
    installHotKeyFromUserDefaults();
    m_noticeToken = HotkeyPrefNotices::shared()->addObserver([this](const QString &key) {
        if (key == m_userDefaultsKey)
            reinstall();
    });
}

GlobalShortcutUserDefaultsHotKey::~GlobalShortcutUserDefaultsHotKey()
{
    // Both callbacks capture this, so they are withdrawn before the hot key goes and cannot
    // reinstall it during destruction.
    HotkeyPrefNotices::shared()->removeObserver(m_noticeToken);
    KMDefaultKeys::sharedGroupDefaults()->removeObserver(m_observer);
    removeMonitor();
}

void GlobalShortcutUserDefaultsHotKey::removeMonitor()
{
    if (m_monitor)
        km::hotkeys::HotKeys::shared()->uninstall(m_monitor);
    // Zero marks "none installed", so a second call uninstalls nothing.
    m_monitor = 0;
}

void GlobalShortcutUserDefaultsHotKey::reinstall()
{
    removeMonitor();
    installHotKeyFromUserDefaults();
}

// Call it with no hot key installed, as reinstall does, because a new id overwrites m_monitor.
void GlobalShortcutUserDefaultsHotKey::installHotKeyFromUserDefaults()
{
    const auto shortcut = GlobalShortcut::shortcutFromData(KMDefaultKeys::sharedGroupDefaults()->dataForKey(m_userDefaultsKey));
    // After reinstall has removed the old hot key, returning here leaves none, which is how
    // clearing the setting switches the shortcut off.
    if (!shortcut)
        return;
    const std::optional<QKeyCombination> combination = shortcut->keyCombination();
    if (!combination)
        return;
    // The handler is read at each press, so setHandler takes effect at once.
    m_monitor = km::hotkeys::HotKeys::shared()->install(*combination, m_userDefaultsKey, [this] {
        if (m_handler)
            m_handler();
    });
    if (m_monitor)
        ++m_installs;
}
