/*
 * Checks how the default event, task and notes calendars are chosen, repaired and recorded. The
 * choice lives in the shared defaults as a calendar's URI, so the tests write a URI there, call
 * into the store code, and compare both the returned calendar and the setting afterwards. Getters
 * for tasks and notes repair the setting before they return, while validation finishes its work
 * later, so those tests drain the main queue until the setting changes. One fixture opens a store
 * without initial data; the one derived from it adds the initial data step, which has to be
 * registered before the first call to store().
 */
#include "ItemStoreTest.h"

#include "model/KMCalCalendar.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/LoggedLines.h"

#include <QThread>

namespace km::model::test
{
namespace
{

using D = KMCalCalendarStoreDefaultCalendars;

class DefaultCalendarsTest : public ItemStoreTest
{
protected:
    // The default-calendar state is reset while the base fixture is still standing, and only then
    // is the fixture itself taken down.
    void TearDown() override
    {
        D::resetForTesting();
        ItemStoreTest::TearDown();
    }
    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    // Gives the same text form that the settings hold, so a setting and an object can be compared
    // as strings. Save a new object first: the tests take the URI of an object they look up or
    // compare later only after a save.
    static QString uriOf(const ManagedObject *o)
    {
        return KMCalCalendarStoreLookups::URIForObject(o).toString();
    }
    // A key without a value reads as an empty string, which the polling loop in the first test
    // relies on.
    static QString setting(const QString &key) { return defaults()->URLForKey(key).toString(); }
    // Delivers the background fetch of a validation (bounded wait, no timing assertion).
    static void waitForSetting(const QString &key, const QString &expected)
    {
        // At most 500 rounds of 10 ms, so about five seconds of sleeping. Draining inside the loop
        // is what lets queued results arrive; sleeping alone would not deliver them. A timeout is
        // silent here, so callers repeat the comparison in an EXPECT afterwards.
        for (int i = 0; i < 500 && setting(key) != expected; ++i) {
            drainMainQueue();
            QThread::msleep(10);
        }
    }
    // The calendar is returned unsaved. Tests that put its URI in a setting, or expect it to be
    // chosen, call save() first.
    ObjectRef<> named(const char *title, bool readOnly = false)
    {
        ObjectRef<> c = calendar();
        c->setValue(u"title", QString::fromLatin1(title));
        c->setValue(u"readOnly", readOnly);
        return c;
    }
};

class InitialDataTest : public DefaultCalendarsTest
{
protected:
    // Runs as part of opening the store, so the calendars are created by the first store() call
    // and the step runs again on a reopen.
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        steps.initialDataSteps << &D::createInitialData;
    }
    // The fetch asks for no order, hence the sort. Titles are not made unique, so a calendar
    // created twice shows up as a longer list.
    QStringList calendarTitles()
    {
        QStringList titles;
        for (const ObjectRef<> &c : ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMCalCalendar"))))
            titles << c->value(u"title").toString();
        titles.sort();
        return titles;
    }
};

TEST_F(InitialDataTest, AnEmptyStoreGetsItsCalendarsOnce)
{
    // Listed alphabetically to match the sorted result; the comparison is for the exact list, not
    // for a subset.
    const QStringList expected{QStringLiteral("Default Notes Calendar"),
                               QStringLiteral("Default Task Calendar"),
                               QStringLiteral("Default Travel Calendar"), QStringLiteral("My Calendar")};
    store();
    drainMainQueue();
    EXPECT_EQ(calendarTitles(), expected);
    // The opening step has to save what it inserts, otherwise the new calendars would still be
    // pending here.
    EXPECT_FALSE(store()->hasChanges());
    // Waits for any value at all, because the URI that will be chosen is not known in advance;
    // waitForSetting needs the exact text.
    for (int i = 0; i < 500 && setting(D::kDefaultCalendarKey).isEmpty(); ++i) {
        drainMainQueue();
        QThread::msleep(10);
    }
    ManagedObject *chosen =
        KMCalCalendarStoreLookups::objectWithURI(store(), QUrl(setting(D::kDefaultCalendarKey)));
    EXPECT_TRUE(D::isEditableDefault(store(), chosen)) << setting(D::kDefaultCalendarKey).toStdString();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->value(u"title").toString(), QStringLiteral("My Calendar"))
        << "the built-in travel calendar comes first in the store but takes no new events";
    EXPECT_EQ(D::defaultEventCalendar(store()), chosen);

    // Closing and resetting makes the next store() open the same data again. The initial data step
    // then meets a filled store and must leave the four titles as they are.
    KMCalCalendarStore::closePersistentStore();
    KMCalCalendarStore::resetForTesting();
    store();
    drainMainQueue();
    EXPECT_EQ(calendarTitles(), expected);
}

// A container whose default was set to the travel calendar: the default is repaired at start and
// the events the user typed there (no zones, no sync record) move to it, named in the log; the
// travel entries stay.
TEST_F(InitialDataTest, ATravelDefaultIsRepairedAndTypedEventsLeaveTheTravelCalendar)
{
    store();
    drainMainQueue();
    ManagedObject *travel = KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store());
    ASSERT_TRUE(travel);
    // Without time zones this counts as an event the user typed, so it is the one expected to
    // move.
    ObjectRef<KMCalEvent> typed = event(kNow, travel);
    typed->setTitle(QStringLiteral("Lunch"));
    ObjectRef<KMCalEvent> flight = event(kNow + 7200, travel);
    flight->setTitle(QStringLiteral("Flight"));
    // Zones on both start and end mark the second event as a real travel entry, which must stay
    // where it is.
    const QVariant zone = QVariant::fromValue(*km::TimeZone::named(QStringLiteral("Europe/Paris")));
    flight->setValue(u"startDateTimeZone", zone);
    flight->setValue(u"endDateTimeZone", zone);
    save();
    // Kept as strings, because the objects belong to the store that is about to be closed; the
    // URIs find the same records after the reopen.
    const QString lunchURI = uriOf(typed.get()), flightURI = uriOf(flight.get());
    // Written straight into the defaults, past the setters, to produce a state that the choosing
    // code would not accept itself.
    defaults()->setURLForKey(QUrl(uriOf(travel)), D::kDefaultCalendarKey);
    EXPECT_NE(D::defaultEventCalendar(store()), travel) << "a stored travel default is passed over";
    // Drops the references to the events before their store is closed.
    typed = {};
    flight = {};

    KMCalCalendarStore::closePersistentStore();
    KMCalCalendarStore::resetForTesting();
    // The reopen happens inside the captured call, since the repair and its log line belong to the
    // start of the store.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("travel"), [this] {
        store();
        drainMainQueue();
    });
    ManagedObject *mine = D::defaultEventCalendar(store());
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->value(u"title").toString(), QStringLiteral("My Calendar"));
    // The getter already passes over the travel calendar, so a correct return value does not prove
    // that the stored setting was repaired. The wait covers that second part.
    waitForSetting(D::kDefaultCalendarKey, uriOf(mine));
    EXPECT_EQ(setting(D::kDefaultCalendarKey).toStdString(), uriOf(mine).toStdString());
    ManagedObject *lunch = KMCalCalendarStoreLookups::objectWithURI(store(), QUrl(lunchURI));
    ManagedObject *stays = KMCalCalendarStoreLookups::objectWithURI(store(), QUrl(flightURI));
    ASSERT_TRUE(lunch && stays);
    EXPECT_EQ(lunch->toOne(u"calendar"), mine);
    // The travel calendar is looked up again, as the earlier pointer came from the closed store.
    EXPECT_EQ(stays->toOne(u"calendar"), KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store()));
    // One line is expected for the whole move, and it names the events that moved and not those
    // that stayed.
    const QStringList moved = lines.filter(QStringLiteral("from the travel calendar"));
    ASSERT_EQ(moved.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(moved.first().contains(QStringLiteral("Lunch"))) << moved.first().toStdString();
    EXPECT_FALSE(moved.first().contains(QStringLiteral("Flight"))) << moved.first().toStdString();
    // The moved event must already be saved when the opening is over.
    EXPECT_FALSE(store()->hasChanges());
}

// A cleared default names the call stack that cleared it.
TEST_F(DefaultCalendarsTest, ClearingTheDefaultLogsTheCallStack)
{
    // A null calendar is the way to clear the setting.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("stack"),
                                                      [this] { D::setDefaultTaskCalendar(store(), nullptr); });
    const QStringList cleared = lines.filter(QStringLiteral("CLEARING Default Project [4]"));
    ASSERT_EQ(cleared.size(), 1) << lines.join(u'\n').toStdString();
    // The message and its call stack share one log entry, split by a carriage return: text before
    // the first one is the message, text after it the stack. The stack part must hold more than
    // white space.
    const qsizetype cr = cleared.first().indexOf(u'\r');
    ASSERT_GE(cr, 0) << cleared.first().toStdString();
    EXPECT_FALSE(cleared.first().mid(cr + 1).trimmed().isEmpty()) << cleared.first().toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("(not available)")).isEmpty());
}

TEST_F(DefaultCalendarsTest, EmptyStoreDefaultsToTheSampleCalendar)
{
    // On an empty store the getter creates a calendar instead of returning null, and saves it too,
    // which the permanent object ID below shows.
    ManagedObject *cal = D::defaultEventCalendar(store());
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->value(u"title").toString(), QStringLiteral("My Calendar"));
    EXPECT_FALSE(cal->objectID().isTemporary());
    // An explicit request after that finds the sample in place. The total stays at three, where a
    // second sample would make it four.
    D::createSampleCalendars(store());
    EXPECT_EQ(ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMCalCalendar"))).size(), 3)
        << "the sample, task and notes calendars; no second sample";
}

// Task and notes settings that name no usable calendar are repaired on read.
TEST_F(DefaultCalendarsTest, TaskAndNotesSettingsAreRepaired)
{
    ObjectRef<> home = named("Home");
    // Gives a URI that resolves to a real object of the wrong entity, so a check for mere
    // existence would wrongly accept it.
    ObjectRef<KMCalTask> aTask = task(kNow);
    save();
    KMCalCalendar *builtInTask = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store());
    KMCalCalendar *builtInNotes = KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store());
    // The built-in calendars may have been created by the two lookups above, so they are saved
    // before the table takes their URIs.
    save();
    // The first four rows hold a setting that must be replaced by the built-in calendar. The last
    // one is the counterpart: a usable calendar is returned and its setting stays as written.
    struct Case {
        const char *name;
        QString key;
        QString setting;
        ManagedObject *expected;
    } cases[] = {
        {"reminders off", D::kDefaultTaskCalendarKey, D::kRemindersURI, builtInTask},
        {"a task, not a calendar", D::kDefaultTaskCalendarKey, uriOf(aTask.get()), builtInTask},
        {"a system calendar, system off", D::kDefaultTaskCalendarKey, QStringLiteral("kmek:cal-1"),
         builtInTask},
        {"garbage", D::kDefaultNotesCalendarKey, QStringLiteral("x-coredata://nothing/KMCalCalendar/p9"),
         builtInNotes},
        {"valid", D::kDefaultNotesCalendarKey, uriOf(home.get()), home.get()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults()->setObjectForKey(c.setting, c.key);
        // Reading is what triggers the repair, and the setting is compared right after it without
        // any wait.
        ManagedObject *got = c.key == D::kDefaultTaskCalendarKey ? D::defaultTaskCalendar(store())
                                                                 : D::defaultNotesCalendar(store());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(setting(c.key).toStdString(), uriOf(c.expected).toStdString());
    }
}

TEST_F(DefaultCalendarsTest, SyncAccountTaskCalendarWinsTheRepairAndUnsavedCalendarsAreNotRecorded)
{
    KMCalCalendar *builtIn = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store());
    ObjectRef<> synced = ctx()->insert(QStringLiteral("KMInternalCalendar"));
    synced->setValue(u"internalID", qint64(0));
    // Same internal ID as an ordinary built-in calendar would have, but with the sync account
    // type. Both calendars exist, so the result shows which one is preferred.
    synced->setValue(u"type", CalCalendarTypeInternalForSyncAccount);
    save();
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(D::defaultTaskCalendar(store()), synced.get());

    // The two setters are checked differently for an unsaved calendar: the notes setting must
    // equal its earlier value, while the task setting must end up empty.
    const QString before = setting(D::kDefaultNotesCalendarKey);
    D::setDefaultNotesCalendar(store(), calendar().get());
    EXPECT_EQ(setting(D::kDefaultNotesCalendarKey), before);
    D::setDefaultTaskCalendar(store(), calendar().get());
    EXPECT_TRUE(defaults()->URLForKey(D::kDefaultTaskCalendarKey).isEmpty());
}

TEST_F(DefaultCalendarsTest, ValidationReplacesAReadOnlyDefault)
{
    ObjectRef<> locked = named("Locked", true), open = named("Open");
    save();
    // The read-only calendar is stored directly, leaving "Open" as the sole calendar that
    // validation can switch to.
    defaults()->setURLForKey(QUrl(uriOf(locked.get())), D::kDefaultCalendarKey);
    D::validateDefaultCalendarUsingStore(store());
    waitForSetting(D::kDefaultCalendarKey, uriOf(open.get()));
    EXPECT_EQ(setting(D::kDefaultCalendarKey).toStdString(), uriOf(open.get()).toStdString());

    // Already valid: left alone.
    D::validateDefaultCalendarUsingStore(store());
    drainMainQueue();
    EXPECT_EQ(setting(D::kDefaultCalendarKey).toStdString(), uriOf(open.get()).toStdString());
}

// "My Calendar" exists but is the internal task calendar, so making the sample adds nothing: the
// choice repeats once and ends.
TEST_F(DefaultCalendarsTest, ChoosingANewDefaultRepeatsOnce)
{
    // The title keeps a sample from being added, and the internal type keeps this calendar from
    // being chosen. Both are needed to reach the repeated choice.
    ObjectRef<> sample = ctx()->insert(QStringLiteral("KMInternalCalendar"));
    sample->setValue(u"title", QStringLiteral("My Calendar"));
    sample->setValue(u"readOnly", false);
    sample->setValue(u"internalID", qint64(0));
    sample->setValue(u"type", CalCalendarTypeInternal);
    save();
    D::resetDefaultCalendarToEditableCalendarInArray({sample}, store());
    EXPECT_EQ(ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMCalCalendar"))).size(), 1)
        << "no second sample calendar";
}

TEST_F(DefaultCalendarsTest, ValidationRetriesEveryFiveSecondsAtMostTenTimes)
{
    QList<double> delays;
    QList<std::function<void()>> pending;
    // Stands in for the timer: a retry is recorded and queued instead of being waited for. The
    // lambda holds references to the two local lists, so it must not be called after the test body
    // ends.
    D::setRetrySchedulerForTesting([&](double seconds, std::function<void()> retry) {
        delays << seconds;
        pending << std::move(retry);
    });
    // Both flags are needed to make validation postpone itself: system calendars on, and their
    // cache being rebuilt.
    eventKit.eventsOn = true;
    eventKit.resettingCalendarCache = true;
    D::validateDefaultCalendarUsingStore(store());
    // A retry may queue the next one, so the loop runs until nothing is added. It ends only
    // because the number of retries is limited.
    while (!pending.isEmpty())
        pending.takeFirst()();
    // Ten entries of 5.0 seconds: the first validation queues one, nine retries queue another, and
    // the tenth retry gives up.
    EXPECT_EQ(delays, QList<double>(10, 5.0));

    // Once the cache is back, a validation resets the count and decides.
    eventKit.resettingCalendarCache = false;
    ObjectRef<> open = named("Open");
    save();
    D::validateDefaultCalendarUsingStore(store());
    waitForSetting(D::kDefaultCalendarKey, uriOf(open.get()));
    eventKit.resettingCalendarCache = true;
    D::validateDefaultCalendarUsingStore(store());
    // The eleventh entry proves that the count was reset. With the old count still at its limit
    // the list would have stayed at ten.
    EXPECT_EQ(delays.size(), 11);
}

TEST_F(DefaultCalendarsTest, UidsAndSystemObjects)
{
    ObjectRef<> cal = calendar();
    // Two calls for the same calendar give different UIDs, so the function does not record its
    // result on the object. A caller that needs a stable one has to store it.
    const QString generated = D::ObtainUIDForObject(cal.get());
    EXPECT_FALSE(generated.isEmpty());
    EXPECT_NE(D::ObtainUIDForObject(cal.get()), generated);
    // Decided by the URL alone; no calendar "abc" exists in this test.
    EXPECT_TRUE(D::isObjectIDForAnEKCalendar(QUrl(QStringLiteral("kmek:abc"))));
    EXPECT_FALSE(D::isObjectIDForAnEKCalendar(QUrl(uriOf(cal.get()))));
    EXPECT_FALSE(D::isEKObject(cal.get()));
    EXPECT_TRUE(D::isEKObject(ctx()->insert(QStringLiteral("KMCalCalendarEK")).get()));
}

// A mirror that outlived the system calendars' switch must not become the default: it goes with
// its events at the next reset.
TEST_F(DefaultCalendarsTest, MirrorsAreNoDefaultWhileTheSystemCalendarsAreOff)
{
    // Writable and inserted before the others, so nothing but the switched-off system calendars
    // rules it out.
    ObjectRef<> mirror = ctx()->insert(QStringLiteral("KMCalCalendarEK"));
    mirror->setValue(u"title", QStringLiteral("Phone"));
    mirror->setValue(u"readOnly", false);
    ObjectRef<> locked = named("Locked", true), open = named("Open");
    save();
    ASSERT_FALSE(eventKit.eventsOn);
    EXPECT_FALSE(D::isEditableDefault(store(), mirror.get()));
    EXPECT_EQ(D::_getEditableCalendarURL(store()).toString().toStdString(), uriOf(open.get()).toStdString());

    // The same rule seen through validation: it leaves the read-only calendar and skips the mirror
    // on its way to "Open".
    defaults()->setURLForKey(QUrl(uriOf(locked.get())), D::kDefaultCalendarKey);
    D::validateDefaultCalendarUsingStore(store());
    waitForSetting(D::kDefaultCalendarKey, uriOf(open.get()));
    EXPECT_EQ(setting(D::kDefaultCalendarKey).toStdString(), uriOf(open.get()).toStdString());
}

} // namespace
} // namespace km::model::test
