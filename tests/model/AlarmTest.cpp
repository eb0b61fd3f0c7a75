/*
 * Checks when an alarm fires, which notification records it gets for its events, task or note, and
 * how its trigger is put into words. An alarm holds a relative trigger in seconds before the
 * item's time, an absolute time, or neither. Most record tests save the item and alarm first, join
 * them and save again, so that the save hooks see a new owner; others call the item pass directly.
 * The results are read back through the alarm's notifications relationship. The setting for own
 * alarms lives in shared defaults, so tests that depend on it set it themselves.
 */
#include "ItemStoreTest.h"

#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TimeZonePin.h"

namespace km::model::test {
namespace {

constexpr double kDay = 86400;

class AlarmTest : public ItemStoreTest {
protected:
    // Leaves out whichever trigger is not given; with neither, the alarm fires at the item's time.
    // If both were given the absolute one would win, because it is set last and clears the other.
    // The alarm is not saved here.
    ObjectRef<KMCalAlarm> alarm(std::optional<double> relative, std::optional<double> absolute = std::nullopt)
    {
        ObjectRef<KMCalAlarm> a = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        if (relative)
            a->setRelativeTrigger(*relative);
        if (absolute)
            a->setAbsoluteTriggerTime(*absolute);
        return a;
    }
    // Fire times of the alarm's records, sorted.
    static QList<double> fireTimes(const ManagedObject *alarm)
    {
        // The relationship promises no useful order, hence the sort. Equal times are kept, so the
        // length of the list is also the number of records and a duplicate record shows up.
        QList<double> times;
        for (const ObjectRef<> &r : alarm->toMany(u"notifications"))
            times << static_cast<const KMAlarmNotification *>(r.get())->timeToFire();
        std::sort(times.begin(), times.end());
        return times;
    }
    static void setUseOwnAlarms(bool on)
    {
        KMDefaultKeys::sharedGroupDefaults()->setValueForKey(on, QStringLiteral("KMEventKitUseKMAlarms"));
    }
};

TEST_F(AlarmTest, FiringTimeOfRelativeAbsoluteAndUndatedItems)
{
    // A positive relative trigger lies before the item and a negative one after it: 36000 - 900 =
    // 35100 and 36000 + 900 = 36900. An absolute time ignores the item's time, even when that is
    // the distant future. A relative trigger on an undated item stays exactly at kDistantFuture,
    // without the 900 s taken off, so it can still be recognized by comparison.
    struct Case {
        std::optional<double> relative, absolute;
        double itemTime, fires;
    } cases[] = {
        {900, {}, 36000, 35100},
        {-900, {}, 36000, 36900},
        {{}, {}, 36000, 36000},
        {{}, 5000, 36000, 5000},
        {{}, 5000, km::Date::kDistantFuture, 5000},
        {900, {}, km::Date::kDistantFuture, km::Date::kDistantFuture},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalAlarm> a = alarm(c.relative, c.absolute);
        EXPECT_EQ(a->triggerTimeRelativeTo(c.itemTime), c.fires) << c.itemTime;
    }
}

TEST_F(AlarmTest, EachTriggerSetterClearsTheOtherOnlyWhenGivenAValue)
{
    ObjectRef<KMCalAlarm> a = alarm(900);
    a->setAbsoluteTriggerTime(5000);
    EXPECT_FALSE(a->relativeTrigger());
    // Clearing a trigger that is already empty must not disturb the other one, so 5000 stays.
    a->setRelativeTrigger(std::nullopt);
    EXPECT_EQ(a->absoluteTriggerTime(), 5000);
    // Writing by key follows the same rule as the typed setter: the value 600 removes the absolute
    // date.
    a->setValue(u"relativeTrigger", 600.0);
    EXPECT_FALSE(a->absoluteTriggerDate());
    EXPECT_TRUE(a->usesRelativeTrigger());
}

// A trigger of 0 (at the item's time) is a value: the alarm becomes relative and its records follow.
TEST_F(AlarmTest, ARelativeTriggerOfZeroClearsTheAbsoluteDate)
{
    ObjectRef<KMCalTask> t = task(kNow + kDay);
    ObjectRef<KMCalAlarm> a = alarm({}, kNow + 3600);
    save();
    a->setToOne(u"task", t.get());
    save();
    ASSERT_EQ(fireTimes(a.get()), QList<double>{kNow + 3600});

    // Zero must be told apart from no value; the record then moves from kNow + 3600 to the due
    // time itself, kNow + kDay.
    a->setRelativeTrigger(0);
    EXPECT_FALSE(a->absoluteTriggerDate());
    EXPECT_TRUE(a->usesRelativeTrigger());
    save();
    EXPECT_EQ(fireTimes(a.get()), QList<double>{kNow + kDay});
    a->setAbsoluteTriggerTime(kNow + 7200);
    // The same zero written by key has to clear the absolute date too.
    a->setValue(u"relativeTrigger", 0.0);
    EXPECT_FALSE(a->absoluteTriggerDate());
}

// Records of a new owner: for events through the item (its insert hook) and through the alarm's own
// save hook, for tasks through the new task's insert hook; for notes through the hook (absolute date).
TEST_F(AlarmTest, RecordsOnlyForFiringsWithinThirtyDays)
{
    struct Case {
        const char *kind;
        double daysAhead;
        int records;
    } cases[] = {{"event", 29, 1}, {"event", 31, 0}, {"task", 29, 1},
                 {"task", 31, 0},  {"note", 29, 1},  {"note", 31, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.daysAhead));
        // The alarm is meant to fire at this moment, so dated items are placed 900 s later to
        // cancel out the relative trigger of 900. It is thus the firing, 29 or 31 days ahead, that
        // is tested against the window, not the item's time.
        const double fires = kNow + c.daysAhead * kDay;
        const QString kind = QString::fromLatin1(c.kind);
        ObjectRef<> item = kind == u"event"  ? ObjectRef<>(event(fires + 900))
                           : kind == u"task" ? ObjectRef<>(task(fires + 900))
                                             : note();
        // The note is created without a time, so its alarm carries the firing as an absolute time.
        ObjectRef<KMCalAlarm> a = kind == u"note" ? alarm({}, fires) : alarm(900);
        // A saved task's own save keeps one record per alarm whatever its time: the window is its
        // insert hook's.
        if (kind == u"task")
            a->setToOne(u"task", item.get());
        // An event or note is saved apart from its alarm, so that the join below is a change of
        // its own in the second save.
        save();
        if (kind == u"note")
            a->setToOne(u"note", item.get());
        else if (kind == u"event")
            a->addToMany(u"events", item.get());
        save();
        ASSERT_EQ(fireTimes(a.get()).size(), c.records);
        if (c.records) {
            EXPECT_EQ(fireTimes(a.get()).first(), fires);
        }
        if (kind == u"note")
            continue;
        // The item's own pass finds the record made and adds none.
        KMCalCalendarItemCommonMethods::createLocalNotificationsInStoreForItem(store(), item.get());
        // The count is the same as before the pass: one record is not doubled, and a firing 31
        // days ahead still gets none.
        EXPECT_EQ(fireTimes(a.get()).size(), c.records);
        ctx()->deleteObject(a.get());
        save();
    }
}

// Nothing is saved in this test, so the records counted come from the direct call of the item
// pass. Each item lies an hour ahead and its alarm 900 s before that, at kNow + 2700, well inside
// the window; a count of 0 therefore comes from the kind of item and not from its time. The plain
// event is the control that does get a record.
TEST_F(AlarmTest, ItemPassSkipsWhatMustNotRing)
{
    struct Case {
        const char *what;
        // Builds the item when its case runs, inside the fixture's context, rather than while the
        // table is set up.
        std::function<ObjectRef<>(AlarmTest &)> make;
        int records;
    } cases[] = {
        {"event", [](AlarmTest &t) { return ObjectRef<>(t.event(kNow + 3600)); }, 1},
        {"calendar without alarms",
         [](AlarmTest &t) { return ObjectRef<>(t.event(kNow + 3600, t.calendar(false).get())); }, 0},
        {"deleted exception",
         [](AlarmTest &t) {
             ObjectRef<> e = t.ctx()->insert(QStringLiteral("KMCalEventException"));
             static_cast<KMCalEvent *>(e.get())->setStartTime(kNow + 3600);
             e->setToOne(u"calendar", t.calendar().get());
             e->setValue(u"isDeletedException", true);
             return e;
         },
         0},
        {"reminder",
         [](AlarmTest &t) {
             ObjectRef<> r = t.task(kNow + 3600);
             r->setValue(u"externalTypeInteger", 1);
             return r;
         },
         0},
    };
    // The reminder case depends on this: with the setting on, a reminder does get a record.
    setUseOwnAlarms(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<> item = c.make(*this);
        ObjectRef<KMCalAlarm> a = alarm(900);
        item->addToMany(u"alarms", a.get());
        KMCalCalendarItemCommonMethods::createLocalNotificationsInStoreForItem(store(), item.get());
        EXPECT_EQ(fireTimes(a.get()).size(), c.records);
    }
}

// Completion outranks the setting: a completed task gets no record even with own alarms on. For an
// open task the setting matters only if it is a reminder; an ordinary one gets its record with the
// setting off.
TEST_F(AlarmTest, TaskRecordsFollowCompletionAndTheReminderSetting)
{
    struct Case {
        bool completed, reminder, useOwnAlarms;
        int records;
    } cases[] = {
        {false, false, false, 1}, {true, false, true, 0}, {false, true, false, 0}, {false, true, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.completed << c.reminder << c.useOwnAlarms);
        // Set before the saves, since the records are made during them.
        setUseOwnAlarms(c.useOwnAlarms);
        ObjectRef<KMCalTask> t = task(kNow + 3600);
        if (c.completed)
            t->setValue(u"completedDate", QVariant::fromValue(km::Date(kNow)));
        if (c.reminder)
            t->setValue(u"externalTypeInteger", 1);
        ObjectRef<KMCalAlarm> a = alarm(900);
        save();
        a->setToOne(u"task", t.get());
        save();
        EXPECT_EQ(fireTimes(a.get()).size(), c.records);
    }
}

TEST_F(AlarmTest, TriggerChangesMoveEveryRecordAndUnscheduleIt)
{
    ObjectRef<KMCalEvent> series = event(kNow + kDay);
    ObjectRef<KMCalEvent> other = event(kNow + 2 * kDay);
    ObjectRef<KMCalAlarm> a = alarm(900);
    save();
    a->addToMany(u"events", series.get());
    // One alarm shared by two events has one record for each, so every trigger change below has to
    // move both.
    a->addToMany(u"events", other.get());
    save();
    ASSERT_EQ(fireTimes(a.get()), (QList<double>{kNow + kDay - 900, kNow + 2 * kDay - 900}));
    // Both firings are scheduled.
    for (const ObjectRef<> &r : a->toMany(u"notifications"))
        static_cast<KMAlarmNotification *>(r.get())->setAlarmIdentifier(QStringLiteral("Alarm-") + r->objectID().uriString());
    // The identifiers must be in place before the trigger changes, because a record with an empty
    // identifier causes no removal call.
    save();

    // The events' own save steps reschedule the records they found when the alarm joined them.
    const qsizetype removedBefore = alarmRecords.calls().filter(QStringLiteral("remove")).size();
    a->setRelativeTrigger(1800);
    save();
    EXPECT_EQ(fireTimes(a.get()), (QList<double>{kNow + kDay - 1800, kNow + 2 * kDay - 1800}));
    // The call list is cumulative, so the earlier count is subtracted; exactly one removal per
    // record is expected, not a second one from another save step.
    EXPECT_EQ(alarmRecords.calls().filter(QStringLiteral("remove")).size() - removedBefore, 2);

    a->setAbsoluteTriggerTime(kNow + 60);
    save();
    // Both records now share one time but remain two, still tied to their events; that tie lets
    // them part again below.
    EXPECT_EQ(fireTimes(a.get()), (QList<double>{kNow + 60, kNow + 60}));

    // Back to relative: each record follows its own event again.
    a->setRelativeTrigger(600);
    save();
    EXPECT_EQ(fireTimes(a.get()), (QList<double>{kNow + kDay - 600, kNow + 2 * kDay - 600}));

    // A sequence change alone moves nothing.
    a->setValue(u"sequence", 3);
    save();
    EXPECT_EQ(fireTimes(a.get()), (QList<double>{kNow + kDay - 600, kNow + 2 * kDay - 600}));
}

TEST_F(AlarmTest, ClearingOnlyTheAbsoluteDateMovesRecordsToTheItemsTime)
{
    ObjectRef<KMCalTask> t = task(kNow + kDay);
    ObjectRef<KMCalAlarm> a = alarm({}, kNow + 3600);
    save();
    a->setToOne(u"task", t.get());
    save();
    ASSERT_EQ(fireTimes(a.get()), QList<double>{kNow + 3600});

    // This leaves the alarm with no trigger at all, which is a different state from a relative
    // trigger of 0 but gives the same firing, the due time.
    a->setAbsoluteTriggerDate(std::nullopt);
    save();
    EXPECT_EQ(fireTimes(a.get()), QList<double>{kNow + kDay});
}

TEST_F(AlarmTest, AlarmLeftWithoutEventsDeletesItself)
{
    ObjectRef<KMCalEvent> e = event(kNow + kDay);
    ObjectRef<KMCalAlarm> a = alarm(900);
    a->addToMany(u"events", e.get());
    save();
    // Taken while the alarm still exists, because the save after the removal deletes it and only
    // the id can then be looked up.
    const km::ostore::ObjectID id = a->objectID();
    a->removeFromMany(u"events", e.get());
    save();
    EXPECT_FALSE(ctx()->existingObject(id));
}

TEST_F(AlarmTest, SavingANoteAlarmTwiceMakesOneRecord)
{
    ObjectRef<> n = note();
    ObjectRef<KMCalAlarm> a = alarm({}, kNow + kDay);
    save();
    a->setToOne(u"note", n.get());
    save();
    // The alarm outlives the time without a note, unlike one that loses its last event. Joining
    // the same note again must end with a single record at the same time.
    a->setToOne(u"note", nullptr);
    save();
    a->setToOne(u"note", n.get());
    save();
    EXPECT_EQ(fireTimes(a.get()), QList<double>{kNow + kDay});
}

TEST_F(AlarmTest, DescriptionsInEnglishAndGerman)
{
    // For all-day events the trigger counts from midnight: 64800 s is 18 hours, so 06:00 the day
    // before; -21600 s is 06:00 on the day itself; 237600 s is 66 hours, so 06:00 three days
    // before. For timed events the length itself is spelled out, as with 5400 s as 1 hour, 30
    // minutes, and 40 days stay days.
    struct Case {
        const char *locale;
        std::optional<double> relative, absolute;
        bool allDay;
        QString text;
    } cases[] = {
        {"en_US", 64800, {}, true, QStringLiteral("The day before at 6:00\u202FAM")},
        {"en_US", -21600, {}, true, QStringLiteral("On the same day at 6:00\u202FAM")},
        {"en_US", 237600, {}, true, QStringLiteral("3 days before at 6:00\u202FAM")},
        {"en_US", 0, {}, false, QStringLiteral("On Date")},
        {"en_US", 5400, {}, false, QStringLiteral("1 hour, 30 minutes before")},
        {"en_US", -900, {}, false, QStringLiteral("15 minutes after")},
        {"en_US", 40 * kDay, {}, false, QStringLiteral("40 days before")},
        {"de_DE", 64800, {}, true, QStringLiteral("Am Vortag um 06:00")},
        {"de_DE", 0, {}, false, QStringLiteral("Zum Termin")},
        {"de_DE", 5400, {}, false, QStringLiteral("1 Stunde, 30 Minuten vorher")},
        {"de_DE", {}, kNow, false, QStringLiteral("09.05.2026, 06:13")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text.toStdString());
        // The expected clock times hold in UTC; the last German row prints kNow itself. The
        // English texts contain a narrow no-break space before AM, which an ordinary space would
        // not match.
        km::test::TimeZonePin pin(QStringLiteral("UTC"), QString::fromLatin1(c.locale));
        ASSERT_TRUE(
            km::installTranslations(km::kBuiltInTranslations, QLocale(QString::fromLatin1(c.locale))));
        ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setIsAllDay(c.allDay);
        // Takes off the part of the day already gone and adds one day, giving the next midnight in
        // UTC, from which the all-day cases count.
        e->setStartTime(kNow - std::fmod(kNow, kDay) + kDay);
        e->setToOne(u"rootItem", e.get());
        ObjectRef<KMCalAlarm> a = alarm(c.relative, c.absolute);
        a->addToMany(u"events", e.get());
        EXPECT_EQ(a->detailedDescription(), c.text);
        // Removed in each pass so that the next locale does not start with these texts installed.
        km::removeTranslations();
    }
}

} // namespace
} // namespace km::model::test
