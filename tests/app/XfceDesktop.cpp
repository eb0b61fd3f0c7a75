/*
 * Runs a private Xfce desktop for tests: an X display, a session bus, xfconfd, dunst, the panel
 * and, if asked for, the accessibility bus, with settings and data under one temporary folder.
 * start() brings up the display, the bus, xfconfd and dunst in that order; startAccessibility()
 * and startPanel() come after it, since both wait for names on that bus. environment() ties the
 * programs together by handing them the same display, bus address and folders. The remaining
 * methods look at the desktop or act on it from outside, through Python scripts kept here as
 * strings, xdotool or a D-Bus call.
 */
#include "XfceDesktop.h"

#include "peers/FakeMainApp.h"
#include "support/SpawnPeer.h"
#include "support/TestContainer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <cstdio>

namespace km::test {

namespace {

// Both the bus name startPanel() waits for and the interface whose property registeredItems()
// reads.
const char kWatcher[] = "org.kde.StatusNotifierWatcher";

// Where D-Bus activation would start xfconfd: the Exec line of its service file.
QString xfconfdProgram()
{
    // A line "Exec=/usr/lib/xfconfd" gives "/usr/lib/xfconfd": the five characters of the key are
    // cut off and the rest trimmed. An unreadable file or one without such a line gives an empty
    // string, which missingPrograms() reports as a missing xfconfd.
    QFile service(QStringLiteral("/usr/share/dbus-1/services/org.xfce.Xfconf.service"));
    if (service.open(QIODevice::ReadOnly))
        for (const QByteArray &line : service.readAll().split('\n'))
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5).trimmed());
    return {};
}

// The mapped top-level windows, read by the Debian python-xlib.
const char kListWindows[] = R"(
import json
from Xlib import X, display
d = display.Display()
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
root = d.screen().root
out = []
for w in root.query_tree().children:
    a = w.get_attributes()
    if a.map_state != X.IsViewable:
        continue
    g = w.get_geometry()
    p = root.translate_coords(w, 0, 0)
    t = w.get_full_property(net_type, X.AnyPropertyType)
    types = [d.get_atom_name(a) for a in t.value] if t else []
    out.append({'id': w.id, 'types': types, 'override': bool(a.override_redirect), 'x': p.x, 'y': p.y,
                'width': g.width, 'height': g.height})
print(json.dumps(out))
)";

// The box of the pure black pixels of a window (the status icon's strokes; the panel's own texts
// are drawn in the theme's grey).
const char kBlackBox[] = R"(
import json, sys
from Xlib import X, display
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
g = w.get_geometry()
data = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
xs, ys = [], []
for y in range(g.height):
    row = data[y * g.width * 4:(y + 1) * g.width * 4]
    for x in range(g.width):
        if row[4 * x:4 * x + 3] == b'\x00\x00\x00':
            xs.append(x); ys.append(y)
print(json.dumps({'x': min(xs), 'y': min(ys), 'width': max(xs) - min(xs) + 1, 'height': max(ys) - min(ys) + 1} if xs else {}))
)";

// What a screen reader reads of one application: its showing objects through the Debian pyatspi.
const char kAccessibleObjects[] = R"(
import json, sys, pyatspi
out = []
def walk(acc, depth):
    if acc is None or depth > 80:
        return
    if acc.getRole() != pyatspi.ROLE_APPLICATION and not acc.getState().contains(pyatspi.STATE_SHOWING):
        return
    entry = {'role': acc.getRoleName(), 'name': acc.name or '', 'selected': acc.getState().contains(pyatspi.STATE_SELECTED)}
    try:
        t = acc.queryText()
        entry['text'] = t.getText(0, t.characterCount)
    except NotImplementedError:
        pass
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry.update({'x': e.x, 'y': e.y, 'width': e.width, 'height': e.height})
    except NotImplementedError:
        pass
    out.append(entry)
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), depth + 1)
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.name == sys.argv[1]:
        walk(app, 0)
print(json.dumps(out))
)";

// The geometry of the mapped utility window (the popover) and of the top-level window holding the
// keyboard focus, as {popover, focus}.
const char kFocus[] = R"(
import json
from Xlib import X, display
d = display.Display()
root = d.screen().root
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
utility = d.intern_atom('_NET_WM_WINDOW_TYPE_UTILITY')
def geo(w):
    g = w.get_geometry()
    return {'x': g.x, 'y': g.y, 'width': g.width, 'height': g.height}
out = {'popover': {}, 'focus': {}}
for w in root.query_tree().children:
    try:
        p = w.get_full_property(net_type, X.AnyPropertyType)
        if w.get_attributes().map_state == X.IsViewable and p and utility in p.value:
            out['popover'] = geo(w)
    except Exception:
        pass
try:
    w = d.get_input_focus().focus
    while w.query_tree().parent.id != root.id:
        w = w.query_tree().parent
    out['focus'] = geo(w)
except Exception:
    pass
print(json.dumps(out))
)";

// Walks the open menu with Down as the keyboard does, listening as a screen reader to which item
// takes the focus (the toolkit does not list popup menus among an application's windows); Return
// on the wanted one. Prints the names heard.
const char kChooseMenuItem[] = R"(
import json, subprocess, sys, time, pyatspi
from gi.repository import GLib
wanted, xdotool = sys.argv[1], sys.argv[2]
heard, state = [], {'presses': 0, 'chosen': False, 'pending': False, 'count': 0, 'since': 0.0, 'last': 0.0}
def on_event(e):
    try:
        if e.detail1 == 1 and e.source is not None and e.source.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU,
                                                                             pyatspi.ROLE_CHECK_MENU_ITEM):
            heard.append(e.source.name or '')
            state['last'] = time.time()
    except Exception:
        pass
def step():
    # After a press, the item it reached is heard first, and its events all in (a loaded machine
    # may take a while).
    if state['pending']:
        quiet = len(heard) > state['count'] and time.time() - state['last'] > 0.25
        if not quiet and time.time() - state['since'] < 15:
            return True
        state['pending'] = False
    if heard and heard[-1] == wanted:
        subprocess.run([xdotool, 'key', 'Return'])
        state['chosen'] = True
        pyatspi.Registry.stop()
        return False
    if state['presses'] >= 30:
        pyatspi.Registry.stop()
        return False
    state.update(count=len(heard), since=time.time(), pending=True)
    subprocess.run([xdotool, 'key', 'Down'])
    state['presses'] += 1
    return True
pyatspi.Registry.registerEventListener(on_event, 'object:state-changed:focused', 'object:state-changed:selected', 'focus:')
GLib.timeout_add(300, step)
pyatspi.Registry.start()
print(json.dumps({'chosen': state['chosen'], 'heard': heard}))
)";

// Down pressed through the open menu, each item heard with its checked state, until one comes again.
const char kMenuItemStates[] = R"(
import json, subprocess, sys, time, pyatspi
from gi.repository import GLib
xdotool = sys.argv[1]
order, state = [], {'presses': 0, 'pending': False, 'count': 0, 'since': 0.0, 'last': 0.0}
def on_event(e):
    try:
        if e.detail1 == 1 and e.source is not None and e.source.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU,
                                                                             pyatspi.ROLE_CHECK_MENU_ITEM):
            item = {'name': e.source.name or '', 'checked': e.source.getState().contains(pyatspi.STATE_CHECKED)}
            if not order or order[-1]['name'] != item['name']:
                order.append(item)
            state['last'] = time.time()
    except Exception:
        pass
def step():
    if state['pending']:
        quiet = len(order) > state['count'] and time.time() - state['last'] > 0.25
        if not quiet and time.time() - state['since'] < 15:
            return True
        state['pending'] = False
    if len(order) > 1 and any(o['name'] == order[-1]['name'] for o in order[:-1]) or state['presses'] >= 40:
        pyatspi.Registry.stop()
        return False
    state.update(count=len(order), since=time.time(), pending=True)
    subprocess.run([xdotool, 'key', 'Down'])
    state['presses'] += 1
    return True
pyatspi.Registry.registerEventListener(on_event, 'object:state-changed:focused', 'object:state-changed:selected', 'focus:')
GLib.timeout_add(300, step)
pyatspi.Registry.start()
# The item heard again closes the round.
if len(order) > 1 and any(o['name'] == order[-1]['name'] for o in order[:-1]):
    order.pop()
print(json.dumps(order))
)";

// The pixels of one window, written raw (32 bits a pixel, blue first) to a file.
const char kGrabWindow[] = R"(
import json, sys
from Xlib import X, display
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
g = w.get_geometry()
image = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff)
with open(sys.argv[2], 'wb') as f:
    f.write(image.data)
print(json.dumps({'width': g.width, 'height': g.height, 'bytes': len(image.data)}))
)";

// A full path, because /usr/libexec is not normally on PATH; accessibilityInstalled() looks for
// the file itself.
const char kLauncher[] = "/usr/libexec/at-spi-bus-launcher";

} // namespace

// Qt keeps D-Bus connections by name for the whole process. The random part gives each desktop a
// connection of its own; with a fixed name a second desktop would get the first one's connection
// back.
XfceDesktop::XfceDesktop() : m_connectionName(QStringLiteral("desktop-") + QUuid::createUuid().toString(QUuid::Id128)) {}

// Stops things in the reverse order of their start, so that clients end before the bus and the
// display they use. The running() checks let this follow a start() that failed half way.
XfceDesktop::~XfceDesktop()
{
    stopPanel();
    if (m_accessibility.running())
        m_accessibility.terminate(10000);
    if (m_dunst.running())
        m_dunst.terminate(10000);
    if (m_xfconfd.running())
        m_xfconfd.terminate(10000);
    // Qt would otherwise keep the connection under its name after the daemon has gone.
    QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_bus.running())
        m_bus.terminate(10000);
    m_x.stop();
}

// Names what is not installed, for example "dunst, Xvfb"; an empty string means that everything
// looked for here was found. The accessibility parts are not among them: accessibilityInstalled()
// answers for those.
QString XfceDesktop::missingPrograms()
{
    QStringList missing;
    for (const char *program : {"xfce4-panel", "dunst", "xdotool", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    // xfconfd is usually not on PATH either, so its path comes from the service file and has to
    // exist.
    if (xfconfdProgram().isEmpty() || !QFile::exists(xfconfdProgram()))
        missing << QStringLiteral("xfconfd (xfconf)");
    if (!XvfbDisplay::installed())
        missing << QStringLiteral("Xvfb");
    return missing.join(QStringLiteral(", "));
}

// Writes the configuration, starts the daemon and reads its address into m_busAddress. It needs
// the temporary folder, and it has to succeed before environment() or bus() are of use, as both
// take that address.
bool XfceDesktop::startBus(QString *why)
{
    // Only the services the test starts itself: nothing is activated from the system's service files.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("the bus configuration could not be written");
        return false;
    }
    // With unix:dir the daemon picks the socket's name in the folder itself, so the full address
    // is known only from what it prints. The allow rules matter: without them the daemon refuses
    // requests to own a name, and xfconfd, dunst and the panel could not take theirs.
    f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:dir=%1</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n")
                .arg(m_dir.path())
                .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    f.close();
    // --nofork keeps the daemon in the process started here, so that running() and terminate() act
    // on the daemon and not on a parent that has already left. --print-address=1 sends the address
    // to standard output.
    if (!m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")})) {
        *why = QStringLiteral("dbus-daemon could not be started");
        return false;
    }
    // Waiting for the line end, not just for some output, keeps a half-written address from being
    // taken.
    if (!m_bus.waitForOutput("\n", 30000)) {
        *why = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_bus.errors());
        return false;
    }
    const QByteArray out = m_bus.output();
    m_busAddress = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    // The first call to bus() opens the connection, so m_busAddress has to be set before it.
    if (!bus().isConnected()) {
        *why = QStringLiteral("the desktop's bus does not answer");
        return false;
    }
    return true;
}

// Stops at the first step that fails, with the reason in *why; what is already running by then is
// left to the destructor. The panel is not started here, which leaves room for
// startAccessibility() before it.
bool XfceDesktop::start(QString *why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // These are the folders desktopVariables() and environment() point the programs to; the long
    // one is where xfconfd looks for its channel files below XDG_CONFIG_HOME.
    for (const char *sub : {"home", "config/xfce4/xfconf/xfce-perchannel-xml", "data", "cache", "run"})
        QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
    // The XDG rules want the runtime folder open to its owner alone, and programs may complain
    // about or refuse one that is not.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString panelSettings = m_dir.filePath(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"));
    // The file has to be in place before xfconfd starts, because the panel gets its settings from
    // xfconfd. QFile::copy does not overwrite, so a second start() of the same object would end
    // here.
    if (!QFile::copy(QStringLiteral(KM_TEST_DESKTOP_DIR "/xfce4-panel.xml"), panelSettings)) {
        *why = QStringLiteral("the panel settings could not be copied");
        return false;
    }
    // The display and the bus come first because environment(), used for each program below,
    // carries the address of both.
    if (!m_x.start(why) || !startBus(why))
        return false;
    if (!m_xfconfd.start(xfconfdProgram(), {}, environment())) {
        *why = QStringLiteral("xfconfd could not be started");
        return false;
    }
    // Without a given configuration no file is written and dunst falls back on its own defaults.
    if (!m_dunstrc.isEmpty()) {
        QDir().mkpath(m_dir.filePath(QStringLiteral("config/dunst")));
        QFile rc(m_dir.filePath(QStringLiteral("config/dunst/dunstrc")));
        // A short write counts as a failure too. The file is closed at the end of this block, so
        // its content is on disk before dunst starts.
        if (!rc.open(QIODevice::WriteOnly) || rc.write(m_dunstrc) != m_dunstrc.size()) {
            *why = QStringLiteral("the dunst configuration could not be written");
            return false;
        }
    }
    if (!m_dunst.start(QStandardPaths::findExecutable(QStringLiteral("dunst")), {}, environment())) {
        *why = QStringLiteral("dunst could not be started");
        return false;
    }
    // Both have taken their names before the panel and the helper look for them.
    QDBusConnection c = bus();
    // One wait covers both names. This bus activates nothing, so a panel started before xfconfd
    // has its name would find no settings service.
    const bool ready = waitUntil([&] {
        return c.interface()->isServiceRegistered(QStringLiteral("org.xfce.Xfconf")).value() &&
               c.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
    }, 60000);
    if (!ready) {
        *why = QStringLiteral("xfconfd or dunst did not come up: ") + QString::fromUtf8(m_xfconfd.errors()) +
               QString::fromUtf8(m_dunst.errors());
        return false;
    }
    return true;
}

// Needs a successful start(). Each call makes a new process object, so after stopPanel() the panel
// can be started again on the same bus and with the same settings folder.
bool XfceDesktop::startPanel(QString *why)
{
    // Without a window manager the panel asks first; the test has none.
    m_panel = std::make_unique<PeerProcess>();
    if (!m_panel->start(QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")), {QStringLiteral("--disable-wm-check")},
                       environment())) {
        *why = QStringLiteral("xfce4-panel could not be started");
        return false;
    }
    QDBusConnection c = bus();
    // The wait also ends when the panel exits, so a crash is reported without sitting out the full
    // time. The second running() check tells the two endings apart, and it also fails a panel that
    // took the name and then died.
    if (!waitUntil([&] { return c.interface()->isServiceRegistered(QString::fromLatin1(kWatcher)).value() || !m_panel->running(); },
                   90000) ||
        !m_panel->running()) {
        *why = QStringLiteral("the panel's watcher did not come up: ") + QString::fromUtf8(m_panel->errors());
        return false;
    }
    // The name on the bus says nothing about the window. panelGeometry() sees mapped windows only,
    // so a non-empty rectangle means that the panel is on the screen.
    if (!waitUntil([&] { return !panelGeometry().isEmpty(); }, 90000)) {
        *why = QStringLiteral("the panel did not show");
        return false;
    }
    return true;
}

// Does nothing when the panel was never started or has already ended, so a test may call it before
// the destructor does.
void XfceDesktop::stopPanel()
{
    if (m_panel && m_panel->running())
        m_panel->terminate(20000);
}

// Opens the connection on the first call; later calls get the same one back by its name, and the
// address no longer matters then.
QDBusConnection XfceDesktop::bus() const { return QDBusConnection::connectToBus(m_busAddress, m_connectionName); }

namespace {

// What every program of the desktop sees of it.
QMap<QString, QString> desktopVariables(const QTemporaryDir &dir, const XvfbDisplay &x, const QString &busAddress)
{
    // Shared by environment() and helperEnvironment(), so that the panel and the helper meet on
    // one display and one bus. The XDG entries keep the programs off the settings and data of the
    // user who runs the tests.
    return {{QStringLiteral("DISPLAY"), x.display()},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress},
            {QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data"))},
            {QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache"))},
            {QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run"))}};
}

} // namespace

// Starts from the test's own environment and overrides it. The result reflects the moment of the
// call: a program started before startAccessibility() has NO_AT_BRIDGE set and keeps it for its
// lifetime.
QProcessEnvironment XfceDesktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto vars = desktopVariables(m_dir, m_x, m_busAddress);
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    // Without an accessibility bus the toolkits are told not to look for one (nothing would start it).
    if (!m_accessible)
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // Covers programs that go by HOME instead of the XDG folders.
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    // This would point to the session manager of the surrounding desktop, and the programs could
    // register there.
    env.remove(QStringLiteral("SESSION_MANAGER"));
    // A value such as "offscreen", common in test runs, would keep a Qt program off the test's
    // display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Builds on what the display gives for the container folder and adds the same desktop variables as
// environment(). HOME is not replaced here.
QProcessEnvironment XfceDesktop::helperEnvironment(const QString &containerDir) const
{
    QProcessEnvironment env = m_x.helperEnvironment(containerDir);
    const auto vars = desktopVariables(m_dir, m_x, m_busAddress);
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    // Qt normally offers its objects only when the desktop reports an active screen reader; this
    // variable turns that on without one.
    if (m_accessible)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return env;
}

// Needs both the launcher and a system Python that can import pyatspi; the import is really tried,
// and its exit status decides. It uses the plain system environment, so it works before any
// desktop is started.
bool XfceDesktop::accessibilityInstalled()
{
    return QFile::exists(QString::fromLatin1(kLauncher)) &&
           spawnPeer(QString::fromLatin1(systemPython()), {QStringLiteral("-c"), QStringLiteral("import pyatspi")},
                     QProcessEnvironment::systemEnvironment(), 60000)
                   .status == 0;
}

// Call it after start() and before starting the programs whose objects are to be read, since they
// learn from environment() whether accessibility is on.
bool XfceDesktop::startAccessibility(QString *why)
{
    // The launcher would otherwise start the accessibility bus only when a client asks for it.
    if (!m_accessibility.start(QString::fromLatin1(kLauncher), {QStringLiteral("--launch-immediately")}, environment())) {
        *why = QStringLiteral("at-spi-bus-launcher could not be started");
        return false;
    }
    QDBusConnection c = bus();
    if (!waitUntil([&] { return c.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value() || !m_accessibility.running(); },
                   60000) ||
        !m_accessibility.running()) {
        *why = QStringLiteral("the accessibility bus did not come up: ") + QString::fromUtf8(m_accessibility.errors());
        return false;
    }
    // Set only once the bus is up, so after a failure programs are still told not to look for one.
    m_accessible = true;
    return true;
}

// Gives a flat list, each parent before its children. Hidden objects are left out together with
// everything below them, and an object without text or a position simply lacks those keys. An
// empty array can mean a failed script as well as no application of that name.
QJsonArray XfceDesktop::accessibleObjects(const QString &application) const
{
    const PeerResult r = spawnPeer(QString::fromLatin1(systemPython()),
                                   {QStringLiteral("-c"), QString::fromLatin1(kAccessibleObjects), application}, environment(), 60000);
    if (!r.finished || r.status != 0)
        return {};
    return QJsonDocument::fromJson(r.out).array();
}

// The menu has to be open already and hold the keyboard. With the items Open, Settings and Quit
// and "Settings" wanted, Down is heard as Open, the next Down as Settings, and then Return is
// pressed. The script gives up after 30 presses.
bool XfceDesktop::chooseMenuItem(const QString &name) const
{
    const PeerResult r = spawnPeer(QString::fromLatin1(systemPython()),
                                   {QStringLiteral("-c"), QString::fromLatin1(kChooseMenuItem), name,
                                    QStandardPaths::findExecutable(QStringLiteral("xdotool"))},
                                   environment(), 240000);
    if (!r.finished || r.status != 0) {
        std::fprintf(stderr, "choosing %s: %s\n", qPrintable(name), r.err.constData());
        return false;
    }
    // The script also exits with 0 when the item was not found, so the answer is in its JSON; the
    // names heard go to the log to show what the menu held.
    const bool chosen = QJsonDocument::fromJson(r.out).object()[QStringLiteral("chosen")].toBool();
    if (!chosen)
        std::fprintf(stderr, "no %s in the menu; heard %s\n", qPrintable(name), r.out.constData());
    return chosen;
}

// Relies on Down wrapping round at the end of the menu: items heard as A, B, C, A give A, B, C,
// the repeated one being dropped. Repeats in direct succession are merged, because one move can
// raise both a focused and a selected event. The menu is left open.
QJsonArray XfceDesktop::menuItemStates() const
{
    const PeerResult r = spawnPeer(QString::fromLatin1(systemPython()),
                                   {QStringLiteral("-c"), QString::fromLatin1(kMenuItemStates),
                                    QStandardPaths::findExecutable(QStringLiteral("xdotool"))},
                                   environment(), 240000);
    if (!r.finished || r.status != 0) {
        std::fprintf(stderr, "reading the menu: %s\n", r.err.constData());
        return {};
    }
    return QJsonDocument::fromJson(r.out).array();
}

// The name has to match exactly. A missing width reads as 0, so objects without a position or
// without any extent drop out.
QJsonArray XfceDesktop::accessibleNamed(const QString &application, const QString &name) const
{
    QJsonArray out;
    for (const QJsonValue &o : accessibleObjects(application))
        if (o[QStringLiteral("name")].toString() == name && o[QStringLiteral("width")].toInt() > 0)
            out.append(o);
    return out;
}

// One row can appear as several objects with the same name, such as the row and the label in it.
// Counting only the role of the first match keeps a row from counting twice: list item, label,
// list item, label gives 2.
int XfceDesktop::rowsNamed(const QString &application, const QString &title) const
{
    const QJsonArray objects = accessibleNamed(application, title);
    if (objects.isEmpty())
        return 0;
    const QString role = objects.first()[QStringLiteral("role")].toString();
    int n = 0;
    for (const QJsonValue &o : objects)
        n += o[QStringLiteral("role")].toString() == role ? 1 : 0;
    return n;
}

// Compares the rectangle of the popover with that of the top-level window holding the focus. The
// check for an empty popover is needed because with neither window found both are {}, which would
// compare as equal.
bool XfceDesktop::popoverHasTheKeyboard() const
{
    const QJsonObject o = QJsonDocument::fromJson(m_x.runPython(QString::fromLatin1(kFocus)).out).object();
    return !o[QStringLiteral("popover")].toObject().isEmpty() && o[QStringLiteral("popover")] == o[QStringLiteral("focus")];
}

QStringList XfceDesktop::registeredItems() const
{
    // Read through the standard Properties interface, whose Get wraps the value in a variant;
    // hence the two steps of unwrapping in the return below. An error and an empty list of items
    // both give an empty list.
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcher), QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kWatcher) << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus().call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toStringList();
}

// A snapshot in screen coordinates that includes menus and other override-redirect windows. If the
// script fails, for instance because a window vanishes while it is being read, the array is empty.
QJsonArray XfceDesktop::windows() const
{
    return QJsonDocument::fromJson(m_x.runPython(QString::fromLatin1(kListWindows)).out).array();
}

// The pixels travel through a file in the temporary folder and the size through the script's
// output. A failure gives a null image.
QImage XfceDesktop::grabWindow(qint64 id) const
{
    const QString file = m_dir.filePath(QStringLiteral("grab-%1.raw").arg(id));
    const PeerResult r = m_x.runPython(QString::fromLatin1(kGrabWindow), {QString::number(id), file});
    const QJsonObject size = QJsonDocument::fromJson(r.out).object();
    const int width = size[QStringLiteral("width")].toInt();
    const int height = size[QStringLiteral("height")].toInt();
    QFile raw(file);
    if (!r.finished || r.status != 0 || width <= 0 || height <= 0 || !raw.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = raw.readAll();
    raw.close();
    raw.remove();
    // A window of 200 x 50 has to give 40000 bytes. The check rejects another pixel size or padded
    // rows, with which the image below could read past the end of the data. The cast makes the
    // product 64-bit on 64-bit systems.
    if (data.size() != qsizetype(width) * height * 4)
        return {};
    // The QImage built on the buffer does not own it, and data is gone when the method returns;
    // copy() makes an image with pixels of its own. Format_RGB32 matches the blue-first bytes on a
    // little-endian machine and ignores the fourth one.
    return QImage(reinterpret_cast<const uchar *>(data.constData()), width, height, width * 4, QImage::Format_RGB32).copy();
}

// Takes the first dock window in the list. An empty rectangle means that none is mapped, which is
// what startPanel() waits on.
QRect XfceDesktop::panelGeometry() const
{
    for (const QJsonValue &w : windows())
        if (w[QStringLiteral("types")].toArray().contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")))
            return QRect(w[QStringLiteral("x")].toInt(), w[QStringLiteral("y")].toInt(), w[QStringLiteral("width")].toInt(),
                         w[QStringLiteral("height")].toInt());
    return {};
}

// Finds the icon by its pure black pixels, so the icon has to be drawn in that colour, and the box
// spans all such pixels on the panel. The result is empty while there are none.
QRect XfceDesktop::itemOnPanel() const
{
    for (const QJsonValue &w : windows()) {
        if (!w[QStringLiteral("types")].toArray().contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")))
            continue;
        const QJsonObject box = QJsonDocument::fromJson(
            m_x.runPython(QString::fromLatin1(kBlackBox), {QString::number(w[QStringLiteral("id")].toInteger())}).out).object();
        if (box.isEmpty())
            return {};
        // The box is relative to the panel's window. With the panel at (0, 994) and a 14 x 14 box
        // at (1200, 5), the item is at (1200, 999) on the screen.
        return QRect(w[QStringLiteral("x")].toInt() + box[QStringLiteral("x")].toInt(),
                     w[QStringLiteral("y")].toInt() + box[QStringLiteral("y")].toInt(), box[QStringLiteral("width")].toInt(),
                     box[QStringLiteral("height")].toInt());
    }
    return {};
}

// Takes screen coordinates, such as those from itemOnPanel(). Two times with button 1 make a
// double click, the presses being 80 ms apart. True means that xdotool ran well, not that a window
// reacted.
bool XfceDesktop::click(QPoint at, int button, int times) const
{
    const PeerResult r = spawnPeer(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                                    QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)},
                                   environment(), 30000);
    return r.finished && r.status == 0;
}

// Toolkits start a drag only after the pointer has moved some way with the button down, and they
// find the drop target from the motion events. Hence the small steps and pauses instead of one
// jump.
bool XfceDesktop::drag(QPoint from, QPoint to) const
{
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()), QStringLiteral("sleep"),
                     QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                     QStringLiteral("0.3")};
    constexpr int kSteps = 30;
    // Multiplying before dividing keeps rounding errors from adding up and lands the last step
    // exactly on the target: from x 100 to 400 the steps are 110, 120 and so on up to 400. As the
    // pointer is then already there, the move after the loop goes one pixel further to cause
    // another motion event.
    for (int i = 1; i <= kSteps; ++i)
        args << QStringLiteral("mousemove") << QString::number(from.x() + (to.x() - from.x()) * i / kSteps)
             << QString::number(from.y() + (to.y() - from.y()) * i / kSteps) << QStringLiteral("sleep")
             << QStringLiteral("0.05");
    // A last move over the target and a pause: the drop target takes the day under the pointer.
    args << QStringLiteral("mousemove") << QString::number(to.x() + 1) << QString::number(to.y()) << QStringLiteral("sleep")
         << QStringLiteral("0.5") << QStringLiteral("mouseup") << QStringLiteral("1");
    // Press, moves and release are one xdotool run; its pauses add up to 2.6 seconds.
    const PeerResult r = spawnPeer(QStandardPaths::findExecutable(QStringLiteral("xdotool")), args, environment(), 60000);
    return r.finished && r.status == 0;
}

// Takes xdotool's key names, such as "Return" or "ctrl+a", and presses them in the order given.
// They reach whichever window has the focus.
bool XfceDesktop::keys(const QStringList &names) const
{
    const PeerResult r = spawnPeer(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                   QStringList{QStringLiteral("key")} + names, environment(), 30000);
    return r.finished && r.status == 0;
}

// For literal text, where keys() takes key names. The delay of 60 ms between characters makes 100
// characters take about 6 seconds, which counts against the time limit of the call.
bool XfceDesktop::type(const QString &text) const
{
    const PeerResult r = spawnPeer(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text},
                                   environment(), 60000);
    return r.finished && r.status == 0;
}

} // namespace km::test
