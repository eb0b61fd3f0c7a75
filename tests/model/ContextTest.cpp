/*
 * Exercises KMContext: finding a context by title, switching its location alarms, listing contexts
 * for an account, and deciding which edits need a sync. The fixture creates contexts on demand and
 * hangs locations on them, and the switch works by rewriting the radius of those locations. One
 * test undoes its unsaved work between cases, while another saves first so that only later edits
 * count as changes.
 */
#include "ItemStoreTest.h"

#include "model/KMContext.h"

namespace km::model::test
{
namespace
{

class ContextTest : public ItemStoreTest
{
protected:
    // Passing true creates the context when no title matches; the overload without the flag only
    // looks it up and may return null.
    KMContext *context(const QString &title) { return KMContext::contextWithTitle(title, true, store()); }
    ObjectRef<> location(KMContext *owner, float radius)
    {
        ObjectRef<> l = ctx()->insert(QStringLiteral("KMLocation"));
        l->setValue(u"latitude", 48.1);
        l->setValue(u"longitude", 11.5);
        l->setValue(u"locationNotificationRadius", radius);
        l->setValue(u"proximity", 1);
        // This link makes the location one of the context's own, which is how the alarm switch
        // reaches it.
        l->setToOne(u"context", owner);
        return l;
    }
};

TEST_F(ContextTest, TitleLookupIsExact)
{
    KMContext *office = context(QStringLiteral("Office"));
    ASSERT_TRUE(office);
    EXPECT_EQ(KMContext::contextWithTitle(QStringLiteral("Office"), store()), office);
    EXPECT_EQ(KMContext::contextWithTitle(QStringLiteral("office"), store()), nullptr);
    EXPECT_FALSE(office->uid().isEmpty());
}

TEST_F(ContextTest, LocationAlarmSwitch)
{
    // A negative radius means off. Switching on turns -1 into 1600 but keeps 0 and 250; switching
    // off writes -1 over whatever was there, so 250 and -5 both become -1.
    struct Case {
        float radius;
        bool on;
        float expected;
    } cases[] = {
        {-1, true, 1600}, {0, true, 0}, {250, true, 250}, {250, false, -1}, {-5, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.radius) + (c.on ? " on" : " off"));
        KMContext *owner = context(QStringLiteral("Errands"));
        // Two locations, to show that the switch changes each of them and not just the first.
        ObjectRef<> a = location(owner, c.radius), b = location(owner, c.radius);
        owner->setLocationAlarmIsActive(c.on);
        EXPECT_EQ(a->value(u"locationNotificationRadius").toFloat(), c.expected);
        EXPECT_EQ(b->value(u"locationNotificationRadius").toFloat(), c.expected);
        // Active means a radius above zero, so the case with radius 0 stays inactive even after
        // switching on.
        EXPECT_EQ(owner->locationAlarmIsActive(), c.expected > 0);
        // Drops the unsaved context and its locations; otherwise the next pass would find the same
        // "Errands" with the old locations still attached.
        ctx()->rollback();
    }
    KMContext *empty = context(QStringLiteral("Empty"));
    // With no locations there is nothing to store the state in, so both calls must simply have no
    // effect.
    empty->setLocationAlarmIsActive(true);
    empty->setLocationAlarmIsActive(false);
    EXPECT_FALSE(empty->locationAlarmIsActive());
}

TEST_F(ContextTest, EligibleContextsAndSyncMarking)
{
    ObjectRef<> acc = account();
    KMContext *known = context(QStringLiteral("Known"));
    KMContext *fresh = context(QStringLiteral("Fresh"));
    // The record has no remote identifier yet, so the entry is selected but carries no uid key.
    syncRecord(known, acc.get(), QString());
    save();
    // Keyed by title, so the test does not depend on the order of the entries.
    QVariantMap byTitle;
    for (const QVariant &entry : KMContext::eligibleContextsToSyncWithAccount(acc.get(), store()))
        byTitle.insert(entry.toMap().value(QStringLiteral("title")).toString(), entry);
    const QVariantMap k = byTitle.value(QStringLiteral("Known")).toMap();
    const QVariantMap f = byTitle.value(QStringLiteral("Fresh")).toMap();
    EXPECT_TRUE(k.value(QStringLiteral("selected")).toBool());
    EXPECT_FALSE(k.contains(QStringLiteral("uid")));
    EXPECT_FALSE(f.contains(QStringLiteral("selected")));
    EXPECT_EQ(f.value(QStringLiteral("objectID")).value<km::ostore::ObjectID>(), fresh->objectID());

    // Hiding the context and giving it a task are not worth a sync, while a new icon is. The save
    // above matters, since otherwise the inserted attributes would still count as changes.
    known->setValue(u"hidden", true);
    known->addToMany(u"tasks", task(kNow).get());
    EXPECT_FALSE(known->shouldUpdateSyncInfoRecordsOnSave());
    known->setValue(u"icon", QStringLiteral("@"));
    EXPECT_TRUE(known->shouldUpdateSyncInfoRecordsOnSave());
}

} // namespace
} // namespace km::model::test
