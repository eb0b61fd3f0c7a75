/*
 * Checks how the stored record of one alarm firing is compared, when its scheduled notification is
 * withdrawn, and how that notification survives in the store. The fixture builds unsaved records
 * with an explicit fire time; the tests then change or delete them and save, because a moved
 * firing or a deletion takes effect in the save. Withdrawals are observed through the call list of
 * alarmRecords, which grows during a test, so the counts are totals up to that point.
 */
#include "ItemStoreTest.h"

#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMDataModel.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/objectstore/ValueTransformer.h"
#include "store/KMCalCalendarStore.h"

namespace km::model::test {
namespace {

using km::unotify::UserNotification;

class AlarmNotificationRecordTest : public ItemStoreTest {
protected:
    // A record of a task due tomorrow, fired by a relative alarm of its own.
    ObjectRef<KMAlarmNotification> record(double fires, const QString &identifier = QString())
    {
        // The fire time passed in need not agree with the trigger: the due time less 900 s would
        // be kNow + 85500, while the tests pass times near kNow.
        ObjectRef<KMCalTask> t = task(kNow + 86400);
        ObjectRef<KMCalAlarm> a = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        a->setRelativeTrigger(900);
        auto r = ctx()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
        r->setTimeToFire(fires);
        r->setToOne(u"parentAlarm", a.get());
        r->setToOne(u"task", t.get());
        r->setAlarmIdentifier(identifier);
        return r;
    }
    static UserNotification notification()
    {
        UserNotification n;
        n.identifier = QStringLiteral("Alarm-x");
        n.title = QStringLiteral("Report");
        n.deliveryDate = km::Date(kNow + 60);
        n.additionalActions = {{QStringLiteral("Snooze5"), QStringLiteral("Snooze for 5 mins")}};
        return n;
    }
    QStringList removals() const { return alarmRecords.calls().filter(QStringLiteral("remove")); }
};

TEST_F(AlarmNotificationRecordTest, FiringsUnderASecondApartCompareAsTheSame)
{
    auto a = record(kNow);
    // Half a second counts as equal in both directions and 1.5 s as ordered, so two records that
    // compare as 0 can still hold different fire times.
    auto same = record(kNow + 0.5);
    auto later = record(kNow + 1.5);
    EXPECT_EQ(a->compare(*same), 0);
    EXPECT_EQ(same->compare(*a), 0);
    EXPECT_EQ(a->compare(*later), -1);
    EXPECT_EQ(later->compare(*a), 1);
}

TEST_F(AlarmNotificationRecordTest, AllDayFollowsTheOwnerOnlyForRelativeTriggers)
{
    auto r = record(kNow);
    EXPECT_FALSE(r->isRelativeOffsetToAllDayItem());
    auto *t = static_cast<KMCalTask *>(r->toOne(u"task"));
    // A due date without a time makes the owning task all-day, and the answer changes at once,
    // without a save.
    t->setDueDateIncludesTime(false);
    EXPECT_TRUE(r->isRelativeOffsetToAllDayItem());
    // An absolute time clears the relative trigger, so the same all-day task no longer counts.
    static_cast<KMCalAlarm *>(r->toOne(u"parentAlarm"))->setAbsoluteTriggerTime(kNow);
    EXPECT_FALSE(r->isRelativeOffsetToAllDayItem());

    // With neither a task nor a parentAlarm the answer is false.
    auto orphan = ctx()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
    EXPECT_FALSE(orphan->isRelativeOffsetToAllDayItem());
}

TEST_F(AlarmNotificationRecordTest, RemovingAScheduledNotificationNeedsAnIdentifierAndClearsIt)
{
    // The identifier is empty, so there is nothing to withdraw and no call is made.
    auto unscheduled = record(kNow);
    unscheduled->removeScheduledNotification();
    EXPECT_TRUE(removals().isEmpty());

    auto scheduled = record(kNow, QStringLiteral("Alarm-7"));
    scheduled->setLocalNotification(notification());
    scheduled->removeScheduledNotification();
    ASSERT_EQ(removals().size(), 1);
    // The leading space makes the match cover the whole identifier, not just its tail.
    EXPECT_TRUE(removals().first().endsWith(QStringLiteral(" Alarm-7")));
    EXPECT_TRUE(scheduled->alarmIdentifier().isEmpty());
    EXPECT_FALSE(scheduled->localNotification());
}

TEST_F(AlarmNotificationRecordTest, ADeletionHereRemovesTheNotificationAMergedOneDoesNot)
{
    auto here = record(kNow, QStringLiteral("Alarm-here"));
    auto merged = record(kNow, QStringLiteral("Alarm-merged"));
    save();

    // The merge action covers both the deletion and its save. It must be put back before the
    // second deletion, which is expected to produce a removal.
    store()->setCurrentAction(CalendarStoreCurrentActionMerge);
    ctx()->deleteObject(merged.get());
    save();
    store()->setCurrentAction(CalendarStoreCurrentActionNone);
    EXPECT_TRUE(removals().isEmpty());

    ctx()->deleteObject(here.get());
    save();
    ASSERT_EQ(removals().size(), 1);
    EXPECT_TRUE(removals().first().endsWith(QStringLiteral(" Alarm-here")));
}

TEST_F(AlarmNotificationRecordTest, AMovedFiringDropsItsScheduledNotification)
{
    // A new record has not moved.
    auto r = record(kNow, QStringLiteral("Alarm-moved"));
    r->setLocalNotification(notification());
    save();
    ASSERT_TRUE(r->localNotification());
    EXPECT_TRUE(removals().isEmpty());

    // Another change keeps it.
    r->setAlarmIdentifier(QStringLiteral("Alarm-moved"));
    r->setValue(u"localNotification", QVariant::fromValue(notification()));
    save();
    EXPECT_TRUE(removals().isEmpty());

    // Only the fire time changes; the save withdraws the notification under its old identifier and
    // then empties both fields, while the record stays.
    r->setTimeToFire(kNow + 600);
    save();
    ASSERT_EQ(removals().size(), 1);
    EXPECT_TRUE(removals().first().endsWith(QStringLiteral(" Alarm-moved")));
    EXPECT_FALSE(r->localNotification());
    EXPECT_TRUE(r->alarmIdentifier().isEmpty());
}

TEST_F(AlarmNotificationRecordTest, TheStoredNotificationRoundTripsAndOnlyANotificationIsStored)
{
    auto r = record(kNow, QStringLiteral("Alarm-kept"));
    save();
    r->setLocalNotification(notification());
    save();
    const auto id = r->objectID();
    // The id is taken first; then the reference is dropped and the context reset, so that the
    // comparison looks at what was stored and not at the object just written.
    r = nullptr;
    ctx()->reset();
    auto back = ctx()->existingObject(id);
    ASSERT_TRUE(back);
    const auto kept = static_cast<KMAlarmNotification *>(back.get())->localNotification();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, notification());

    const auto transformer = km::ostore::ValueTransformerRegistry::get(KMDataModel::kLocalNotificationTransformer);
    // The forward direction gives a value even for a string, but reading that value back yields an
    // invalid variant, so a caller has to check the result of reverseTransform.
    const auto other = transformer->transform(QStringLiteral("not a notification"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(transformer->reverseTransform(*other, {}).isValid());
    const auto bytes = transformer->transform(QVariant::fromValue(notification()));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(transformer->reverseTransform(*bytes, {}).value<UserNotification>(), notification());
    // An archive of another class is nil, not an exception.
    EXPECT_FALSE(transformer->reverseTransform(km::KeyedArchiver::archivedData(QVariant(QStringLiteral("x"))), {})
                     .isValid());
}

} // namespace
} // namespace km::model::test
