// The start-up registrations of the preferences area: the shortcut registry behind the
// application's slot, the shared cache reset of the appearance reset, the hot-key announcements'
// caller check, and the panes of the Settings window.
#pragma once

class PreferencesServices {
public:
    static void registerServices();
    // The panes of this area, in toolbar order (General, Appearance, Calendar, Notes, Task).
    static void registerPanes();
    // The status menu's "Settings…".
    static void showPreferencesWindow();
};
