// A real desktop for the helper on a private X display: its own session bus (which starts only
// what the test starts), dunst as notification server and xfce4-panel with its status tray plugin,
// from the panel settings in tests/app/desktop, with home and configuration folders of its own.
//
//   km::test::XfceDesktop desktop;
//   ASSERT_TRUE(desktop.start(&why));          // X, bus, xfconfd, dunst
//   ASSERT_TRUE(desktop.startPanel(&why));     // the panel and its StatusNotifierWatcher
//   helper.start(ALMANDER_HELPER_EXE, {}, desktop.helperEnvironment(containerDir()));
//   waitUntil([&] { return !desktop.registeredItems().isEmpty(); });
#pragma once

#include "XvfbDisplay.h"
#include "peers/PeerProcess.h"

#include <QDBusConnection>
#include <QImage>
#include <QJsonArray>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace km::test {

class XfceDesktop {
public:
    XfceDesktop();
    ~XfceDesktop();

    // The Debian packages the desktop needs (xfce4-panel, xfconf, dunst, xdotool, dbus), or empty.
    static QString missingPrograms();

    // dunst's configuration (dunstrc), written before start() starts it; dunst's defaults otherwise.
    void setDunstConfig(const QByteArray &dunstrc) { m_dunstrc = dunstrc; }
    bool start(QString *why);
    bool startPanel(QString *why);
    // Ends the panel (its watcher leaves the bus with it).
    void stopPanel();
    bool panelRunning() { return m_panel && m_panel->running(); }

    // The bus of the desktop, as the test's own connection.
    QDBusConnection bus() const;
    QString busAddress() const { return m_busAddress; }
    const XvfbDisplay &display() const { return m_x; }
    // The environment of programs on this desktop; the helper's adds its container.
    QProcessEnvironment environment() const;
    QProcessEnvironment helperEnvironment(const QString &containerDir) const;

    // The panel's watcher: its RegisteredStatusNotifierItems, empty while it is not there.
    QStringList registeredItems() const;
    // The mapped top-level windows: [{id, types, override, x, y, width, height}].
    QJsonArray windows() const;
    // The window's pixels as the X server holds them (null when it cannot be read).
    QImage grabWindow(qint64 id) const;
    // The panel's window on the screen; empty while none is mapped.
    QRect panelGeometry() const;
    // Where the status item shows in the panel: the box of its pure black strokes; empty when not drawn.
    QRect itemOnPanel() const;
    // xdotool: move the pointer there and click the button (1 left, 3 right) `times` times in a
    // row (2: a double click); keys by name.
    bool click(QPoint at, int button, int times = 1) const;
    // xdotool: the left button pressed at `from`, the pointer moved to `to` in small steps (as a hand
    // drags) and released there.
    bool drag(QPoint from, QPoint to) const;
    bool keys(const QStringList &names) const;
    // xdotool: the text typed as key presses into the window that has the keyboard.
    bool type(const QString &text) const;

    // The accessibility bus of the desktop (at-spi-bus-launcher): what a screen reader reads. Programs
    // started after it expose their windows there.
    static bool accessibilityInstalled();
    bool startAccessibility(QString *why);
    // The showing objects of one application as a screen reader reads them, in tree order:
    // [{role, name, selected, text, x, y, width, height}] (text where the object has one, screen coordinates).
    QJsonArray accessibleObjects(const QString &application) const;
    // Its showing objects named so (with a size on the screen).
    QJsonArray accessibleNamed(const QString &application, const QString &name) const;
    // How many rows a list shows of the title: the objects so named of the first one's role.
    int rowsNamed(const QString &application, const QString &title) const;
    // Whether the mapped utility window (the popover) holds the keyboard focus.
    bool popoverHasTheKeyboard() const;
    // In the open menu, which takes the keyboard: Down pressed until a screen reader hears the item
    // of that name get the focus, then Return. False when no such item came up.
    bool chooseMenuItem(const QString &name) const;
    // In the open menu: Down pressed until the items come round again, each item as a screen reader
    // hears it get the focus: [{name, checked}] in menu order (disabled items are passed over).
    QJsonArray menuItemStates() const;

private:
    bool startBus(QString *why);

    QTemporaryDir m_dir;
    XvfbDisplay m_x;
    PeerProcess m_bus;
    PeerProcess m_xfconfd;
    PeerProcess m_dunst;
    PeerProcess m_accessibility;
    bool m_accessible = false; // the accessibility bus came up
    // A new one for every start: a peer process runs once.
    std::unique_ptr<PeerProcess> m_panel;
    QString m_busAddress;
    QByteArray m_dunstrc;
    QString m_connectionName;
};

} // namespace km::test
