/*
 * Checks how an alarm snapshot becomes the text and the fields of a desktop notification, and what
 * a notification server then receives over D-Bus. The snapshots are built by hand, so no test
 * needs a stored calendar item. They enter the controller at two points: bodyForAlarm for the text
 * alone, and _localNotificationWithAlarmNotification for identifier, sound, delivery and actions.
 * The last test passes that second result through a UserNotificationCenter to a fake server. The
 * expected strings depend on the zone and clock pinned by the fixture, so changing either one
 * moves the times and dates in them.
 */
#include "alarms/AlarmNotificationController.h"
#include "app/UserNotificationActions.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/usernotify/NotificationSounds.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace alarm_notification_content_test {

using km::Date;
using km::test::FakeNotificationServer;
using km::unotify::UserNotification;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// 2026-05-09 08:00 in Paris.
constexpr double kToday8 = 799999200;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

// show is the item's own time and fire the moment of delivery. The text measures its distance
// between these two and not from the clock: show 10:00 with fire 09:45 gives "in 15 minutes"
// although the clock says 08:00. Fields not set here keep their defaults.
AlarmNotificationProperties snapshot(double show, double fire, bool allDay = false, bool due = false,
                                     const QString &title = QStringLiteral("Team meeting"),
                                     const QString &location = QStringLiteral("Room 4"))
{
    AlarmNotificationProperties p;
    // due selects the class and, below, isDueDate together, so this helper can't build a task that
    // shows its start date.
    p.calendarItemClass = due ? QStringLiteral("KMCalTask") : QStringLiteral("KMCalEvent");
    // The identifier is the same for tasks and events. A test that delivers two snapshots has to
    // replace it in one of them.
    p.almanderID = AlmanderID::AlmanderIDFromString(QStringLiteral("T:::KMCalEvent:::6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    p.dateToShow = Date(show);
    p.dateToFire = Date(fire);
    p.isRelativeOffsetToAllDayItem = allDay;
    p.isDueDate = due;
    p.title = title;
    p.location = location;
    return p;
}

// The body with the locale's narrow blanks (before AM and PM) as plain ones.
QString plain(QString text)
{
    // The replacements change the by-value copy, so the caller's string keeps its blanks.
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

// Zone and clock are members, so they are pinned before SetUp runs and stay pinned until the
// fixture is destroyed after the test.
class AlarmContentTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // NotificationFields later overrides one key, the task's sound, on top of these values.
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    }
    km::test::TimeZonePin zone{QStringLiteral("Europe/Paris")};
    // 799999200 s are 9259.25 days after 2001-01-01 UTC, which is 06:00 UTC on 2026-05-09 and
    // 08:00 in Paris with summer time. The tests write dates as offsets from it: kToday8 - 8 *
    // kHour is local midnight, the date of an all-day item.
    km::test::TestClock clock{kToday8};
};

TEST_F(AlarmContentTest, BodyTexts)
{
    // One quote, 73 letters and one quote make exactly 75 characters, the longest subject that
    // passes uncut.
    const QString q75 = QStringLiteral("\"") + QString(73, u'a') + QStringLiteral("\"");
    // 70 letters and the 10 characters after them make 80. A cut at 75 leaves the letters, the
    // opening quote and "quot".
    const QString q80 = QString(70, u'b') + QStringLiteral("\"quoted\"xy");
    // An emoji (a surrogate pair) across the 75th character.
    const QString pair = QString(74, u'c') + QStringLiteral("\U0001F600") + QStringLiteral("dd");
    // Whether a date is printed depends on the clock's day and not on the day of firing. The item
    // of 5/8 at 10:00 fires on that same day at 10:10 and still shows 5/8/26, because the clock
    // stands on 5/9.
    const struct {
        const char *name;
        AlarmNotificationProperties alarm;
        // Puts the title on a first line of its own, followed by the place in parentheses if there
        // is one.
        bool subject;
        // Turns double quotes into single ones and limits the subject to 75 UTF-16 units. An emoji
        // that takes units 75 and 76 is dropped whole, which leaves 74 letters.
        bool url;
        QString expected;
    } cases[] = {
        {"15 minutes before an event today", snapshot(kToday8 + 2 * kHour, kToday8 + 2 * kHour - 900), true, false,
         QStringLiteral("Team meeting (Room 4)\nStarts at 10:00 AM in 15 minutes")},
        {"a task due today", snapshot(kToday8 + 2 * kHour, kToday8 + 2 * kHour - 900, false, true), false, false,
         QStringLiteral("Due at 10:00 AM in 15 minutes")},
        {"10 minutes after the start on another day", snapshot(kToday8 + 2 * kHour - kDay, kToday8 + 2 * kHour - kDay + 600),
         false, false, QStringLiteral("Started 5/8/26, 10:00 AM, 10 minutes ago")},
        {"at the item's time", snapshot(kToday8 + kHour, kToday8 + kHour), false, false,
         QStringLiteral("Starts now, at 9:00 AM")},
        {"due now", snapshot(kToday8 + kHour, kToday8 + kHour, false, true), false, false,
         QStringLiteral("Due now, at 9:00 AM")},
        {"seconds before the item's time", snapshot(kToday8 + kHour, kToday8 + kHour - 30), false, false,
         QStringLiteral("Starts now, at 9:00 AM")},
        {"seconds after the item's time", snapshot(kToday8 + kHour, kToday8 + kHour + 20), false, false,
         QStringLiteral("Starts now, at 9:00 AM")},
        {"another day shows its date", snapshot(kToday8 + 2 * kDay, kToday8 + 2 * kDay - 3600), false, false,
         QStringLiteral("Starts at 5/11/26, 8:00 AM in 1 hour")},
        {"all-day task on its day", snapshot(kToday8 - 8 * kHour, kToday8, true, true), false, false,
         QStringLiteral("Due Today")},
        {"all-day event three days ahead", snapshot(kToday8 - 8 * kHour + 3 * kDay, kToday8, true), false, false,
         QStringLiteral("Starts in 3 days, on 5/12/26")},
        {"all-day event two days past", snapshot(kToday8 - 8 * kHour - 2 * kDay, kToday8, true), false, false,
         QStringLiteral("Started 2 days ago, on 5/7/26")},
        {"no place: title alone", snapshot(kToday8 + kHour, kToday8 + kHour, false, false, QStringLiteral("Lunch"), QString()),
         true, false, QStringLiteral("Lunch\nStarts now, at 9:00 AM")},
        {"75 characters are kept, quotes become single", snapshot(kToday8 + kHour, kToday8 + kHour, false, false, q75, QString()),
         true, true, QString(q75).replace(u'"', u'\'') + QStringLiteral("\nStarts now, at 9:00 AM")},
        {"80 characters are cut to 75", snapshot(kToday8 + kHour, kToday8 + kHour, false, false, q80, QString()), true, true,
         QString(70, u'b') + QStringLiteral("'quot\nStarts now, at 9:00 AM")},
        {"the cut keeps a surrogate pair whole", snapshot(kToday8 + kHour, kToday8 + kHour, false, false, pair, QString()),
         true, true, QString(74, u'c') + QStringLiteral("\nStarts now, at 9:00 AM")},
        {"quotes are kept without encoding", snapshot(kToday8 + kHour, kToday8 + kHour, false, false, q80, QString()), true,
         false, q80 + QStringLiteral("\nStarts now, at 9:00 AM")},
    };
    // Gaps of 30 s before and 20 s after the item's time read as "now", while 600 s reads as 10
    // minutes. All-day items count calendar days: from 08:00 on 5/9 to midnight of 5/12 are 64
    // hours, and the text says 3 days.
    for (const auto &c : cases)
        EXPECT_EQ(plain(AlarmNotificationController::bodyForAlarm(c.alarm, c.subject, c.url)), c.expected) << c.name;
}

TEST_F(AlarmContentTest, TheDateTextFollowsTheDefaultZone)
{
    // The fixture has already pinned Paris, so a formatter that held on to the earlier zone would
    // print 10:00 AM here.
    zone.setZone(QStringLiteral("America/New_York"));
    // 10:00 in Paris is 4:00 AM in New York, still today there (02:00 New York now).
    EXPECT_EQ(plain(AlarmNotificationController::bodyForAlarm(snapshot(kToday8 + 2 * kHour, kToday8 + 2 * kHour - 900), false, false)),
              QStringLiteral("Starts at 4:00 AM in 15 minutes"));
}

TEST_F(AlarmContentTest, NotificationFields)
{
    AlarmNotificationController controller;
    auto defaults = KMDefaultKeys::sharedGroupDefaults();
    // Only the task's key is changed. The event below must keep its own sound, which shows that
    // the two kinds are looked up separately.
    defaults->setObjectForKey(QStringLiteral("Glass"), QStringLiteral("KMAlarmNotificationNotificationSoundTaskDefault"));

    const AlarmNotificationProperties event = snapshot(kToday8 + 2 * kHour, kToday8 + 2 * kHour - 900);
    const UserNotification n = controller._localNotificationWithAlarmNotification(event);
    // The identifier is built from the snapshot's almanderID, so snapshots with equal ones get
    // equal notification identifiers.
    EXPECT_EQ(n.identifier, QStringLiteral("Alarm-") + event.almanderID.stringValue());
    EXPECT_EQ(n.title, QStringLiteral("Team meeting"));
    EXPECT_EQ(n.subtitle, QStringLiteral("Room 4"));
    EXPECT_EQ(plain(n.informativeText), QStringLiteral("Starts at 10:00 AM in 15 minutes"));
    EXPECT_EQ(n.deliveryDate, event.dateToFire);
    // A timed item carries no zone, while the all-day task further down names the current one.
    EXPECT_TRUE(n.deliveryTimeZone.isEmpty());
    EXPECT_TRUE(n.hasActionButton);
    EXPECT_EQ(n.actionButtonTitle, QStringLiteral("Snooze"));
    EXPECT_EQ(n.soundName, QStringLiteral("Temple.aif"));
    EXPECT_TRUE(n.staysOnScreen);
    QStringList ids, titles;
    // mid(6) drops the six letters of "Snooze", so Snooze1440 must read back as 1440. An
    // identifier that can't be read becomes -1, which matches no entry of the list.
    for (const auto &a : n.additionalActions) {
        ids << a.identifier;
        titles << a.title;
        // The delegate reads the minutes back.
        EXPECT_EQ(km::app::UserNotificationActions::snoozeMinutesFromActionIdentifier(a.identifier).value_or(-1),
                  a.identifier.mid(6).toLongLong());
    }
    // The identifier holds minutes whatever unit the title uses: Snooze1440 is titled 1 day and
    // Snooze2880 2 days.
    EXPECT_EQ(ids, (QStringList{"Snooze1", "Snooze5", "Snooze15", "Snooze30", "Snooze60", "Snooze120", "Snooze1440", "Snooze2880"}));
    EXPECT_EQ(titles, (QStringList{"Snooze for 1 min", "Snooze for 5 mins", "Snooze for 15 mins", "Snooze for 30 mins",
                                   "Snooze for 1 hour", "Snooze for 2 hours", "Snooze for 1 day", "Snooze for 2 days"}));

    AlarmNotificationProperties task = snapshot(kToday8 - 8 * kHour, kToday8, true, true);
    const UserNotification t = controller._localNotificationWithAlarmNotification(task);
    // Eight snoozes plus Complete. A wrong size must stop the test here, because last() needs a
    // list that isn't empty.
    ASSERT_EQ(t.additionalActions.size(), 9);
    // Complete stands last in this list, yet the server test expects it right after the button.
    EXPECT_EQ(t.additionalActions.last(), (km::unotify::UserNotificationAction{"Complete", "Complete", true}));
    EXPECT_EQ(t.soundName, QStringLiteral("Glass"));
    EXPECT_EQ(t.deliveryTimeZone, QStringLiteral("Europe/Paris"));

    // A null string takes the place of "Glass", and the task must then fall back to
    // kDefaultSoundName.
    defaults->setObjectForKey(QString(), QStringLiteral("KMAlarmNotificationNotificationSoundTaskDefault"));
    EXPECT_EQ(controller._localNotificationWithAlarmNotification(task).soundName,
              km::unotify::NotificationSounds::kDefaultSoundName);

    // An empty snapshot gives empty fields and fails nothing.
    const UserNotification empty = controller._localNotificationWithAlarmNotification(AlarmNotificationProperties());
    // A null almanderID contributes no text, so just the prefix is left.
    EXPECT_EQ(empty.identifier, QStringLiteral("Alarm-"));
    EXPECT_TRUE(empty.title.isEmpty());
    EXPECT_FALSE(empty.deliveryDate);
    // An empty class is not a task, so the eight snoozes come without Complete.
    EXPECT_EQ(empty.additionalActions.size(), 8);
}

TEST_F(AlarmContentTest, TheServerSeesTheActionsWithCompleteRightAfterTheButton)
{
    const QString connection = QStringLiteral("km-alarms-content-test");
    // A named connection can be closed at the end without disturbing the shared session
    // connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    {
        // Server, centre and controller live in an inner block, so they are destroyed before the
        // connection is closed.
        FakeNotificationServer server;
        ASSERT_TRUE(server.start());
        km::unotify::UserNotificationCenter center(bus);
        AlarmNotificationController controller;

        center.deliverNotification(controller._localNotificationWithAlarmNotification(snapshot(kToday8 + kHour, kToday8)));
        AlarmNotificationProperties task = snapshot(kToday8 + kHour, kToday8, false, true);
        // snapshot() gives both alarms the same identifier; a different one here keeps the two
        // notifications apart.
        task.almanderID = AlmanderID::AlmanderIDFromString(QStringLiteral("T:::KMCalTask:::11111111-2222-3333-4444-555555555555"));
        center.deliverNotification(controller._localNotificationWithAlarmNotification(task));
        // The calls arrive asynchronously, and the lines below index entries 0 and 1, so going on
        // with fewer would read past the end.
        ASSERT_TRUE(km::test::waitUntil([&] { return server.notifies().size() == 2; }));
        const QStringList eventActions = server.notifies()[0].actions;
        const QStringList taskActions = server.notifies()[1].actions;
        // default + button + 8 snoozes, as key/title pairs; the task adds Complete after the button.
        ASSERT_EQ(eventActions.size(), 20);
        ASSERT_EQ(taskActions.size(), 22);
        // Entries 0 and 1 are the default pair, so four entries from index 2 are the button's pair
        // and the pair after it.
        EXPECT_EQ(taskActions.mid(2, 4), (QStringList{km::unotify::UserNotificationCenter::kActionButtonKey, "Snooze",
                                                      "Complete", "Complete"}));
        // Without Complete, the first snooze takes the place after the button, at index 4.
        EXPECT_EQ(eventActions.mid(4, 2), (QStringList{"Snooze1", "Snooze for 1 min"}));
        // In the desktop notification protocol a timeout of 0 means that the notification never
        // expires, which matches staysOnScreen above.
        EXPECT_EQ(server.notifies()[0].expireTimeout, 0);
    }
    QDBusConnection::disconnectFromBus(connection);
}

} // namespace

} // namespace alarm_notification_content_test
