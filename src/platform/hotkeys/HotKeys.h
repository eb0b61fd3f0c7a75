// System-wide hot keys: a key combination that calls its handler on the main thread whatever
// window has the focus. The desktop decides what is possible: X11 grabs keys on the root window,
// Wayland only through the desktop portal's GlobalShortcuts interface (where a backend answers),
// and anything else (the offscreen platform, a compositor without that portal) has none.
//
//   quint64 id = km::hotkeys::HotKeys::shared()->install(QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_T),
//                                                       tr("New Task"), [] { ... });
//   ...
//   km::hotkeys::HotKeys::shared()->uninstall(id);
#pragma once

#include <QKeyCombination>
#include <QString>
#include <functional>

namespace km::hotkeys {

class HotKeys {
public:
    using Handler = std::function<void()>;
    virtual ~HotKeys() = default;

    // Installs the combination; 0 when nothing was installed (a combination already installed
    // here, one another program holds, a key the facility cannot name, or no facility at all).
    virtual quint64 install(QKeyCombination combination, const QString &description, Handler handler) = 0;
    // Removes an installed combination; unknown ids are ignored.
    virtual void uninstall(quint64 id) = 0;
    // False when this desktop offers no system-wide hot keys (known late for the portal).
    virtual bool available() const = 0;
    // "X11", "portal" or "none", for logs and the preferences.
    virtual QString facilityName() const = 0;

    // The facility of this desktop, chosen on first use from the Qt platform (main thread).
    static HotKeys *shared();
    // Tests: use this one (null: choose again on the next shared()). Not owned.
    static void setSharedForTesting(HotKeys *hotKeys);
};

// The facility of a desktop without system-wide hot keys.
class NoHotKeys : public HotKeys {
public:
    quint64 install(QKeyCombination, const QString &, Handler) override { return 0; }
    void uninstall(quint64) override {}
    bool available() const override { return false; }
    QString facilityName() const override { return QStringLiteral("none"); }
};

} // namespace km::hotkeys
