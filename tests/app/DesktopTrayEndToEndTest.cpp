// The helper on a real desktop: Xvfb, a session bus of the test's own, dunst and xfce4-panel with
// its status tray plugin. The item registers with the panel's watcher, also when the panel comes
// after the program; the panel's right click shows the status menu from com.canonical.dbusmenu and
// its Quit ends the program; the popover and the windows stay off the panel and inside the screen;
// the menu shows no raw strings-table key, in English and in German, and neither do the popover
// and the repeating event's question as a screen reader reads them.
#include "AppFixture.h"
#include "XfceDesktop.h"
#include "app/StatusIcon.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "settings/SuiteFile.h"

#include <QDBusArgument>
#include <QDate>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>

namespace desktop_tray_end_to_end_test {

namespace {

using km::test::waitUntil;

constexpr int kWaitMs = 120000; // the sanitizer builds start slowly, the panel too

// Asks every mapped normal window to close, as a window manager's close button does.
const char kCloseNormalWindows[] = R"(
from Xlib import X, display, protocol
d = display.Display()
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
normal = d.intern_atom('_NET_WM_WINDOW_TYPE_NORMAL')
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
for w in d.screen().root.query_tree().children:
    if w.get_attributes().map_state != X.IsViewable:
        continue
    t = w.get_full_property(net_type, X.AnyPropertyType)
    if not t or normal not in t.value:
        continue
    w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
d.flush()
)";

// Asks the window given by its id to close, as a window manager's close button does.
const char kCloseWindow[] = R"(
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
d.flush()
)";

// One item of the host's view of the menu.
struct MenuEntry {
    int id = 0;
    QString type;
    QString label;
};

class DesktopTrayEndToEndTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const QString missing = km::test::XfceDesktop::missingPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed (scripts/setup installs them): " << missing.toStdString();
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
        // A calendar folder: without one the helper raises its calendar-access alert.
        const QString folder = containerDir() + QStringLiteral("/cals/personal");
        ASSERT_TRUE(QDir().mkpath(folder));
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        ASSERT_TRUE(suite.update([&](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMSystemCalendarFolders"),
                          QVariantList{QVariantMap{{QStringLiteral("path"), containerDir() + QStringLiteral("/cals")},
                                                   {QStringLiteral("kind"), 0},
                                                   {QStringLiteral("title"), QStringLiteral("Local")}}});
        }));
    }

    QProcessEnvironment helperEnvironment(const QString &lang = QStringLiteral("en_US.UTF-8")) const
    {
        QProcessEnvironment env = desktop.helperEnvironment(containerDir());
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("LANGUAGE"), lang.left(2));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        return env;
    }

    // The item's bus name from the watcher's entry ("name/path" or "name").
    static QString itemService(const QString &entry) { return entry.section(QLatin1Char('/'), 0, 0); }

    QVariant itemProperty(const QString &service, const QString &name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = desktop.bus().call(get, QDBus::Block, 20000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    // The menu as the host reads it: GetLayout of the root, all levels, every property.
    QList<MenuEntry> menuOf(const QString &service, const QString &path) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = desktop.bus().call(call, QDBus::Block, 20000);
        QList<MenuEntry> entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2 ||
            reply.signature() != QLatin1String("u(ia{sv}av)"))
            return entries;
        const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
        int rootId = -1;
        QVariantMap rootProperties;
        layout.beginStructure();
        layout >> rootId >> rootProperties;
        layout.beginArray();
        while (!layout.atEnd()) {
            QDBusVariant child;
            layout >> child;
            const QDBusArgument c = child.variant().value<QDBusArgument>();
            MenuEntry e;
            QVariantMap properties;
            c.beginStructure();
            c >> e.id >> properties;
            e.type = properties.value(QStringLiteral("type"), QStringLiteral("standard")).toString();
            e.label = properties.value(QStringLiteral("label")).toString();
            entries.append(e);
        }
        layout.endArray();
        layout.endStructure();
        return entries;
    }

    // A strings table: key to text (a plural's forms joined).
    static QMap<QString, QString> readTable(const char *file)
    {
        QMap<QString, QString> texts;
        QFile ts(QString::fromLatin1(KM_SOURCE_ROOT "/../resources/translations/") + QString::fromLatin1(file));
        if (!ts.open(QIODevice::ReadOnly))
            return texts;
        QXmlStreamReader xml(&ts);
        QString source;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation"))
                texts.insert(source, xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
        return texts;
    }

    // The keys of the strings table that are not their English text: a key shown is a fault.
    static QStringList tableKeys()
    {
        QStringList keys;
        const QMap<QString, QString> english = readTable("AlmanderCommon_en.ts");
        for (auto it = english.begin(); it != english.end(); ++it)
            if (it.value() != it.key())
                keys << it.key();
        return keys;
    }

    // The English texts that the German table translates otherwise: under German none shows.
    static QStringList englishTextsWithAGermanOne()
    {
        const QMap<QString, QString> english = readTable("AlmanderCommon_en.ts");
        const QMap<QString, QString> german = readTable("AlmanderCommon_de.ts");
        QStringList texts;
        for (auto it = german.begin(); it != german.end(); ++it) {
            const QString en = english.value(it.key(), it.key());
            // Words that read alike in both (a name, "OK") prove nothing.
            if (!it.value().isEmpty() && it.value() != en && en.size() > 3)
                texts << en;
        }
        return texts;
    }

    // Every name and text a screen reader reads of the program's showing windows.
    static QStringList readTexts(const QJsonArray &objects)
    {
        QStringList texts;
        for (const QJsonValue &o : objects)
            for (const char *field : {"name", "text"}) {
                const QString t = o[QLatin1String(field)].toString().trimmed();
                if (!t.isEmpty())
                    texts << t;
            }
        return texts;
    }
    static QJsonObject objectNamed(const QJsonArray &objects, const QString &name)
    {
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("name")].toString() == name && o[QStringLiteral("width")].toInt() > 0)
                return o.toObject();
        return {};
    }
    static bool hasRole(const QJsonArray &objects, const QString &role)
    {
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("role")].toString() == role)
                return true;
        return false;
    }

    QJsonObject windowOfType(const QString &type) const
    {
        for (const QJsonValue &w : desktop.windows())
            if (w[QStringLiteral("types")].toArray().contains(type))
                return w.toObject();
        return {};
    }
    bool popupMenuShown() const { return !windowOfType(QStringLiteral("_NET_WM_WINDOW_TYPE_POPUP_MENU")).isEmpty(); }
    static QRect rectOf(const QJsonObject &w)
    {
        return QRect(w[QStringLiteral("x")].toInt(), w[QStringLiteral("y")].toInt(), w[QStringLiteral("width")].toInt(),
                     w[QStringLiteral("height")].toInt());
    }
    // Inside the screen and off the panel.
    ::testing::AssertionResult placedOnTheFreeArea(const QRect &window) const
    {
        const QRect screen(0, 0, 1280, 1024);
        const QRect panel = desktop.panelGeometry();
        if (!screen.contains(window))
            return ::testing::AssertionFailure() << "window at " << window.x() << "," << window.y() << " "
                                                 << window.width() << "x" << window.height() << " leaves the screen";
        if (!panel.isEmpty() && panel.intersects(window))
            return ::testing::AssertionFailure() << "window at " << window.x() << "," << window.y() << " "
                                                 << window.width() << "x" << window.height() << " covers the panel (height "
                                                 << panel.height() << ")";
        return ::testing::AssertionSuccess();
    }

    km::test::XfceDesktop desktop;
};

int findEntry(const QList<MenuEntry> &entries, const QString &label)
{
    for (const MenuEntry &e : entries)
        if (e.label == label)
            return e.id;
    return -1;
}

// The panel is there first: the item registers with today's date and its menu; the panel's left
// click opens the popover below the panel; its right click opens the status menu, whose Quit,
// chosen in the panel's menu, ends the program.
TEST_F(DesktopTrayEndToEndTest, ThePanelShowsTheItemItsMenuAndQuitEndsTheProgram)
{
    QString why;
    ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    ASSERT_TRUE(waitUntil([&] { return !desktop.registeredItems().isEmpty() || !helper.running(); }, kWaitMs))
        << "the panel's watcher lists no item: " << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
    const QString service = itemService(desktop.registeredItems().first());

    // What the host reads: a menu over com.canonical.dbusmenu, its entries the program's.
    const QString menuPath = qvariant_cast<QDBusObjectPath>(itemProperty(service, QStringLiteral("Menu"))).path();
    ASSERT_FALSE(menuPath.isEmpty());
    ASSERT_NE(menuPath, QStringLiteral("/NO_DBUSMENU"));
    const QList<MenuEntry> entries = menuOf(service, menuPath);
    ASSERT_FALSE(entries.isEmpty()) << "no menu over com.canonical.dbusmenu at " << menuPath.toStdString();
    EXPECT_TRUE(entries.first().label.startsWith(QStringLiteral("Almander Helper "))) << entries.first().label.toStdString();
    EXPECT_FALSE(entries.first().label.contains(QLatin1Char('/'))) << "a folder in the version line";
    for (const char *label : {"Suspend Sync", "Open Almander", "Hide", "Settings\u2026", "Quit"})
        EXPECT_GE(findEntry(entries, QString::fromUtf8(label)), 0) << label;
    const QStringList keys = tableKeys();
    ASSERT_GT(keys.size(), 20);
    for (const MenuEntry &e : entries)
        EXPECT_FALSE(keys.contains(e.label)) << "a raw key in the menu: " << e.label.toStdString();

    // The panel draws the item; a left click there opens the popover, below the panel.
    QRect icon;
    ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty(); }, kWaitMs)) << "the panel draws no item";
    ASSERT_TRUE(desktop.click(icon.center(), 1));
    const QString utility = QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY");
    ASSERT_TRUE(waitUntil([&] { return !windowOfType(utility).isEmpty(); }, kWaitMs)) << "no popover appeared";
    EXPECT_TRUE(placedOnTheFreeArea(rectOf(windowOfType(utility))));
    ASSERT_TRUE(desktop.click(icon.center(), 1));
    ASSERT_TRUE(waitUntil([&] { return windowOfType(utility).isEmpty(); }, kWaitMs)) << "a second click left the popover open";

    // The panel's right click: its own menu, built from ours; its last entry, Quit, ends the program.
    ASSERT_TRUE(desktop.click(icon.center(), 3));
    ASSERT_TRUE(waitUntil([&] { return popupMenuShown(); }, kWaitMs)) << "the panel showed no menu";
    // Under load the menu may take the keys before it has its items: a menu still open a while
    // later is asked again, one that closed is opened again, as a user would.
    QElapsedTimer sinceKeys;
    const auto chooseQuit = [&] {
        EXPECT_TRUE(desktop.keys({QStringLiteral("End")}));
        EXPECT_TRUE(desktop.keys({QStringLiteral("Return")}));
        sinceKeys.start();
    };
    chooseQuit();
    ASSERT_TRUE(waitUntil([&] {
        if (!helper.running())
            return true;
        if (sinceKeys.elapsed() > 10000) {
            if (!popupMenuShown())
                desktop.click(icon.center(), 3);
            else
                chooseQuit();
            sinceKeys.start();
        }
        return false;
    }, kWaitMs)) << "Quit in the panel's menu left the program running";
    EXPECT_EQ(helper.exitCode(), 0) << helper.errors().toStdString();
    EXPECT_TRUE(waitUntil([&] { return desktop.registeredItems().isEmpty(); }, kWaitMs)) << "the item stayed in the panel";
    EXPECT_FALSE(helper.errors().contains("QSystemTrayIcon")) << helper.errors().toStdString();
}

// The usual order at login, both starting on their own: the program comes first and shows its
// Today window off the panel's place; the panel that comes later gets the item, and a right click
// on it reaches the program's menu. When the panel goes, the Today window is the program again.
TEST_F(DesktopTrayEndToEndTest, APanelStartedAfterTheProgramGetsTheItem)
{
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    const QString normal = QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL");
    ASSERT_TRUE(waitUntil([&] { return !windowOfType(normal).isEmpty() || !helper.running(); }, kWaitMs))
        << "no Today window without a panel: " << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();

    QString why;
    ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
    EXPECT_TRUE(placedOnTheFreeArea(rectOf(windowOfType(normal))));
    ASSERT_TRUE(waitUntil([&] { return !desktop.registeredItems().isEmpty(); }, kWaitMs))
        << "the panel started after the program got no item: " << helper.errors().toStdString();
    const QString service = itemService(desktop.registeredItems().first());
    const QString menuPath = qvariant_cast<QDBusObjectPath>(itemProperty(service, QStringLiteral("Menu"))).path();
    EXPECT_GE(findEntry(menuOf(service, menuPath), QStringLiteral("Quit")), 0);

    // The panel restarts: the item comes back to the new one.
    desktop.stopPanel();
    ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
    EXPECT_TRUE(waitUntil([&] { return !desktop.registeredItems().isEmpty(); }, kWaitMs)) << "the restarted panel got no item";
    EXPECT_TRUE(helper.running());

    // The panel goes for good: the Today window leads into the program again, and closing it ends
    // the program. A close Xvfb did not hand over is asked again after a while, as a user would.
    desktop.stopPanel();
    ASSERT_FALSE(windowOfType(normal).isEmpty());
    QElapsedTimer sinceClose;
    const auto close = [&] {
        const km::test::PeerResult closed = desktop.display().runPython(QString::fromLatin1(kCloseNormalWindows));
        EXPECT_TRUE(closed.finished && closed.status == 0) << closed.err.toStdString();
        sinceClose.start();
    };
    // A close that comes before the program saw the panel go only closes the window; the program
    // then opens it again as its way in, and the next close ends it.
    close();
    EXPECT_TRUE(waitUntil([&] {
        if (!helper.running())
            return true;
        if (sinceClose.elapsed() > 5000 && !windowOfType(normal).isEmpty())
            close();
        return false;
    }, kWaitMs)) << "closing the Today window without a panel left the program running";
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// Under a German session the status menu is German and shows no raw key.
TEST_F(DesktopTrayEndToEndTest, TheStatusMenuSpeaksTheSessionsLanguage)
{
    QString why;
    ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment(QStringLiteral("de_DE.UTF-8"))));
    ASSERT_TRUE(waitUntil([&] { return !desktop.registeredItems().isEmpty() || !helper.running(); }, kWaitMs))
        << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
    const QString service = itemService(desktop.registeredItems().first());
    const QString menuPath = qvariant_cast<QDBusObjectPath>(itemProperty(service, QStringLiteral("Menu"))).path();
    const QList<MenuEntry> entries = menuOf(service, menuPath);
    ASSERT_FALSE(entries.isEmpty());
    for (const char *label : {"Synchronisierung aussetzen", "Almander öffnen", "Einstellungen\u2026", "Beenden"})
        EXPECT_GE(findEntry(entries, QString::fromUtf8(label)), 0) << label;
    const QStringList keys = tableKeys();
    for (const MenuEntry &e : entries) {
        EXPECT_FALSE(keys.contains(e.label)) << "a raw key in the menu: " << e.label.toStdString();
        EXPECT_NE(e.label, QStringLiteral("Quit"));
    }
    // Settings from the menu, as the host sends it: its window opens on the free area, off the panel.
    const auto send = [&](const QString &label) {
        QDBusMessage event = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("Event"));
        event << findEntry(entries, label) << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return desktop.bus().call(event, QDBus::Block, 20000).type() == QDBusMessage::ReplyMessage;
    };
    const QString normal = QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL");
    ASSERT_TRUE(windowOfType(normal).isEmpty());
    ASSERT_TRUE(send(QString::fromUtf8("Einstellungen\u2026")));
    ASSERT_TRUE(waitUntil([&] { return !windowOfType(normal).isEmpty(); }, kWaitMs)) << "no Settings window";
    EXPECT_TRUE(placedOnTheFreeArea(rectOf(windowOfType(normal))));

    // Quit from the menu, as the host sends it.
    QDBusMessage event = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("Event"));
    event << findEntry(entries, QStringLiteral("Beenden")) << QStringLiteral("clicked")
          << QVariant::fromValue(QDBusVariant(0)) << 0u;
    EXPECT_EQ(desktop.bus().call(event, QDBus::Block, 20000).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return !helper.running(); }, kWaitMs)) << "Quit left the program running";
    EXPECT_EQ(helper.exitCode(), 0) << helper.errors().toStdString();
}

// What a screen reader reads of the popover and of the repeating event's question, under an English
// and a German session: the day's event, no raw strings-table key, and under German no English text
// that the German table translates.
TEST_F(DesktopTrayEndToEndTest, WhatAScreenReaderReadsIsInTheSessionsLanguage)
{
    if (!km::test::XfceDesktop::accessibilityInstalled())
        GTEST_SKIP() << "not installed (scripts/setup installs them): at-spi2-core, python3-pyatspi";
    QString why;
    ASSERT_TRUE(desktop.startAccessibility(&why)) << why.toStdString();
    ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
    // A daily event that began a week ago: today's occurrence asks which occurrences a delete means.
    const QString begun = QDate::currentDate().addDays(-7).toString(QStringLiteral("yyyyMMdd"));
    QFile ics(containerDir() + QStringLiteral("/cals/personal/standup.ics"));
    ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
    ics.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:standup\r\n"
                             "DTSTAMP:%1T080000Z\r\nDTSTART:%1T100000\r\nDTEND:%1T101500\r\nRRULE:FREQ=DAILY\r\n"
                             "SUMMARY:Standup\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                  .arg(begun)
                  .toUtf8());
    ics.close();
    const QByteArray before = [&] {
        QFile f(ics.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QStringList keys = tableKeys();
    ASSERT_GT(keys.size(), 20);
    const QStringList english = englishTextsWithAGermanOne();
    ASSERT_GT(english.size(), 20);
    const QString app = QStringLiteral("AlmanderHelper");

    for (const char *lang : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(lang);
        const bool german = QByteArray(lang).startsWith("de");
        km::test::PeerProcess helper;
        ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment(QString::fromLatin1(lang))));
        QRect icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty() || !helper.running(); }, kWaitMs))
            << "the panel draws no item: " << helper.errors().toStdString();
        ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
        ASSERT_TRUE(desktop.click(icon.center(), 1));
        QJsonArray shown;
        ASSERT_TRUE(waitUntil([&] { return !objectNamed(shown = desktop.accessibleObjects(app), QStringLiteral("Standup")).isEmpty(); },
                              kWaitMs))
            << "the popover reads no Standup row: " << QJsonDocument(shown).toJson().toStdString();
        const auto check = [&](const QStringList &texts) {
            for (const QString &t : texts) {
                EXPECT_FALSE(keys.contains(t)) << "a raw key is read: " << t.toStdString();
                if (german) {
                    EXPECT_FALSE(english.contains(t)) << "English under German: " << t.toStdString();
                }
            }
        };
        check(readTexts(shown));

        // The row chosen and Delete pressed: the question of the repeating event, then Escape.
        const QJsonObject row = objectNamed(shown, QStringLiteral("Standup"));
        const QPoint at(row[QStringLiteral("x")].toInt() + row[QStringLiteral("width")].toInt() / 2,
                        row[QStringLiteral("y")].toInt() + row[QStringLiteral("height")].toInt() / 2);
        QJsonArray asked;
        QElapsedTimer sinceKeys;
        const auto askToDelete = [&] {
            EXPECT_TRUE(desktop.click(at, 1));
            EXPECT_TRUE(desktop.keys({QStringLiteral("Delete")}));
            sinceKeys.start();
        };
        askToDelete();
        // Under load a key may come before the click took the focus: asked again after a while.
        ASSERT_TRUE(waitUntil([&] {
            asked = desktop.accessibleObjects(app);
            if (hasRole(asked, QStringLiteral("alert")) || hasRole(asked, QStringLiteral("dialog")))
                return true;
            if (sinceKeys.elapsed() > 10000)
                askToDelete();
            return false;
        }, kWaitMs)) << "Delete on a repeating event asked nothing: " << QJsonDocument(asked).toJson().toStdString();
        check(readTexts(asked));
        ASSERT_TRUE(desktop.keys({QStringLiteral("Escape")}));
        EXPECT_TRUE(waitUntil([&] {
            const QJsonArray now = desktop.accessibleObjects(app);
            return !hasRole(now, QStringLiteral("alert")) && !hasRole(now, QStringLiteral("dialog"));
        }, kWaitMs)) << "Escape left the question open";
        QFile after(ics.fileName());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before) << "a cancelled question changed the file";
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
    }
}

// What a user opens from the popover lies inside the screen and off the panel: the event editor a
// double click on the event's row opens, and the note window of New Note in the list's empty-area
// menu. The rows and the menu's items are found as a screen reader finds them.
TEST_F(DesktopTrayEndToEndTest, TheEditorAndTheNoteWindowOpenOnTheFreeArea)
{
    if (!km::test::XfceDesktop::accessibilityInstalled())
        GTEST_SKIP() << "not installed (scripts/setup installs them): at-spi2-core, python3-pyatspi";
    QString why;
    ASSERT_TRUE(desktop.startAccessibility(&why)) << why.toStdString();
    ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QFile ics(containerDir() + QStringLiteral("/cals/personal/review.ics"));
    ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
    ics.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:review\r\n"
                             "DTSTAMP:%1T080000Z\r\nDTSTART:%1T100000\r\nDTEND:%1T110000\r\nSUMMARY:Review\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n")
                  .arg(today)
                  .toUtf8());
    ics.close();
    const QString app = QStringLiteral("AlmanderHelper");
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    QRect icon;
    ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty() || !helper.running(); }, kWaitMs))
        << "the panel draws no item: " << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();

    const QString utility = QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY");
    const auto openPopover = [&] {
        if (windowOfType(utility).isEmpty()) {
            EXPECT_TRUE(desktop.click(icon.center(), 1));
        }
        return waitUntil([&] { return !windowOfType(utility).isEmpty(); }, kWaitMs);
    };
    ASSERT_TRUE(openPopover()) << "no popover appeared";
    QJsonArray shown;
    ASSERT_TRUE(waitUntil([&] { return !objectNamed(shown = desktop.accessibleObjects(app), QStringLiteral("Review")).isEmpty(); },
                          kWaitMs))
        << "the popover reads no Review row: " << QJsonDocument(shown).toJson().toStdString();

    // The windows that were not there before, the menus and tooltips aside.
    const auto idsOf = [](const QJsonArray &windows) {
        QSet<qint64> ids;
        for (const QJsonValue &w : windows)
            ids.insert(w[QStringLiteral("id")].toInteger());
        return ids;
    };
    const auto newWindow = [&](const QSet<qint64> &before, const QString &type) {
        for (const QJsonValue &w : desktop.windows())
            if (!before.contains(w[QStringLiteral("id")].toInteger()) && !w[QStringLiteral("override")].toBool() &&
                w[QStringLiteral("types")].toArray().contains(type))
                return w.toObject();
        return QJsonObject();
    };
    // A user's action again after half a minute when nothing came of it (under load the popover may
    // take the pointer before its list does); a slow window is not asked for twice.
    const auto waitForWindow = [&](const QSet<qint64> &before, const QStringList &types, const std::function<void()> &act) {
        QJsonObject window;
        QElapsedTimer since;
        act();
        since.start();
        waitUntil([&] {
            for (const QString &type : types)
                if (!(window = newWindow(before, type)).isEmpty())
                    return true;
            if (since.elapsed() > 30000) {
                act();
                since.start();
            }
            return false;
        }, kWaitMs);
        return window;
    };

    // Closed as by a window manager's close button; unchanged, the item stays as it was.
    const auto closeWindow = [&](qint64 id, const char *what) {
        QElapsedTimer sinceClose;
        const auto close = [&] {
            const km::test::PeerResult closed = desktop.display().runPython(QString::fromLatin1(kCloseWindow), {QString::number(id)});
            EXPECT_TRUE(closed.finished && closed.status == 0) << closed.err.toStdString();
            sinceClose.start();
        };
        close();
        EXPECT_TRUE(waitUntil([&] {
            if (!idsOf(desktop.windows()).contains(id))
                return true;
            if (sinceClose.elapsed() > 10000)
                close();
            return false;
        }, kWaitMs)) << "closing " << what << " left it open";
    };

    // New Note from the menu of the list's empty area, below the one row: a window of its own.
    const QRect popover = rectOf(windowOfType(utility));
    const QPoint emptyArea(popover.center().x(), popover.bottom() - 10);
    QJsonArray lastRead;
    // The program's menus are override-redirect windows (typed as normal ones).
    QSet<qint64> menusBefore = idsOf(desktop.windows());
    const auto newMenu = [&](const QSet<qint64> &before) {
        for (const QJsonValue &w : desktop.windows())
            if (w[QStringLiteral("override")].toBool() && !before.contains(w[QStringLiteral("id")].toInteger()))
                return true;
        return false;
    };
    const QJsonObject note = waitForWindow(idsOf(desktop.windows()), {QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")}, [&] {
        if (newMenu(menusBefore))
            desktop.keys({QStringLiteral("Escape")});
        openPopover();
        menusBefore = idsOf(desktop.windows());
        EXPECT_TRUE(desktop.click(emptyArea, 3));
        if (!waitUntil([&] { return newMenu(menusBefore); }, 30000)) {
            lastRead = desktop.accessibleObjects(app);
            return;
        }
        // The item as a screen reader finds it; where the menu's items are not read, the third
        // item by the keys (New Event, New Task, New Note).
        QJsonObject item;
        waitUntil([&] {
            lastRead = desktop.accessibleObjects(app);
            for (const QJsonValue &o : lastRead)
                if (o[QStringLiteral("role")].toString().contains(QLatin1String("menu")) &&
                    o[QStringLiteral("name")].toString() == QLatin1String("New Note") && o[QStringLiteral("width")].toInt() > 0)
                    item = o.toObject();
            return !item.isEmpty();
        }, 15000);
        if (!item.isEmpty())
            EXPECT_TRUE(desktop.click(rectOf(item).center(), 1));
        else
            EXPECT_TRUE(desktop.keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    });
    ASSERT_FALSE(note.isEmpty()) << "New Note opened no window: " << helper.errors().right(2000).toStdString()
                                 << QJsonDocument(desktop.windows()).toJson().toStdString()
                                 << QJsonDocument(lastRead).toJson().toStdString();
    EXPECT_TRUE(placedOnTheFreeArea(rectOf(note))) << "the note window";
    closeWindow(note[QStringLiteral("id")].toInteger(), "the note window");
    ASSERT_TRUE(openPopover()) << "the popover did not open again";

    // The event editor: a sheet of the popover's, beside the row, inside the screen.
    ASSERT_TRUE(waitUntil([&] { return !objectNamed(shown = desktop.accessibleObjects(app), QStringLiteral("Review")).isEmpty(); },
                          kWaitMs));
    const QJsonObject row = objectNamed(shown, QStringLiteral("Review"));
    const QPoint rowCentre(row[QStringLiteral("x")].toInt() + row[QStringLiteral("width")].toInt() / 2,
                           row[QStringLiteral("y")].toInt() + row[QStringLiteral("height")].toInt() / 2);
    const QJsonObject editor =
        waitForWindow(idsOf(desktop.windows()), {QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"), QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")},
                      [&] { EXPECT_TRUE(desktop.click(rowCentre, 1, 2)); });
    ASSERT_FALSE(editor.isEmpty()) << "a double click on the row opened no editor: " << helper.errors().right(2000).toStdString()
                                   << QJsonDocument(desktop.windows()).toJson().toStdString();
    EXPECT_TRUE(placedOnTheFreeArea(rectOf(editor))) << "the event editor";
    if (!windowOfType(utility).isEmpty()) {
        EXPECT_TRUE(placedOnTheFreeArea(rectOf(windowOfType(utility)))) << "the popover beside the editor";
    }
    closeWindow(editor[QStringLiteral("id")].toInteger(), "the editor");
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

} // namespace

} // namespace desktop_tray_end_to_end_test
