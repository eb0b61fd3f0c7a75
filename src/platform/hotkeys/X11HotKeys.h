// Hot keys on X11: passive grabs of the combination on the root window, over an xcb connection of
// our own (so it works whatever Qt platform the program runs on), read through a socket notifier.
// Each combination is grabbed four times, with and without NumLock and CapsLock, so those locks
// do not change what the user presses. A combination another program holds (BadAccess) installs
// nothing and is logged once. Main thread.
#pragma once

#include "platform/hotkeys/HotKeys.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace km::hotkeys {

class X11HotKeys : public QObject, public HotKeys {
    Q_OBJECT
public:
    // display: an X display name (":0"); empty uses $DISPLAY.
    explicit X11HotKeys(const QString &display, QObject *parent = nullptr);
    ~X11HotKeys() override;

    quint64 install(QKeyCombination combination, const QString &description, Handler handler) override;
    void uninstall(quint64 id) override;
    bool available() const override { return m_connection != nullptr; }
    QString facilityName() const override { return QStringLiteral("X11"); }

    // Installed combinations (tests).
    int installedCount() const { return int(m_grabs.size()); }

    // The X modifier mask of Qt modifiers (Shift, Control, Mod1 for Alt, Mod4 for Meta).
    static std::uint16_t modifierMaskForQtModifiers(Qt::KeyboardModifiers modifiers);

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        Handler handler;
    };
    // The keycode that produces the symbol in the current keyboard map; 0 when none does.
    std::uint8_t keycodeForSymbol(std::uint32_t symbol);
    bool grab(std::uint8_t keycode, std::uint16_t modifiers, bool *taken);
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers);
    void readEvents();

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<quint64, Grab> m_grabs;
    QSet<QString> m_loggedTaken;
    quint64 m_nextId = 1;
};

} // namespace km::hotkeys
