/*
 * Registers the smart group services and checks that two consumers, a BXSmartFilter snapshot and
 * the Today list's request slot, get the same predicate for the same stored group. The clock is
 * fixed first, since the relative-day token is resolved against it. Tasks and groups are then
 * saved, the context is reset, and each group is read back and run through both paths. The
 * registrations are shared state that outlives a test, so the fixture clears them afterwards.
 */
#include "filters/SmartGroupServices.h"

#include "intermediary/BXSmartFilter.h"
#include "model/KMCalTask.h"
#include "model/KMSmartGroup.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using km::ostore::ObjectRef;
using km::pred::Predicate;

namespace {

class SmartGroupServicesTest : public km::test::ParisStoreTest {
protected:
    // Empties both registration points before the base fixture takes down the store, so a later
    // test in the same process does not find the services still registered.
    void TearDown() override
    {
        ISmartGroupPredicates::setRegistered(nullptr);
        km::store::ServiceSlot<IFocusSmartGroupRequests>::setRegistered(nullptr);
        ParisStoreTest::TearDown();
    }
};

// The start-up's registration serves the snapshot layer's smart filters and the Today list's smart
// sections: both see the group's relative-day predicate, and a group whose stored predicate cannot
// be read gives the Today list a request that selects nothing.
TEST_F(SmartGroupServicesTest, StartUpRegistrationServesSnapshotsAndTheTodayList)
{
    km::test::TestClock clock(346'849'200.0); // 2011-12-29 12:00 in Paris
    SmartGroupServices::registerServices();
    ASSERT_EQ(ISmartGroupPredicates::registered(), SmartGroupServices::shared());
    IFocusSmartGroupRequests *today = km::store::ServiceSlot<IFocusSmartGroupRequests>::registered();
    ASSERT_EQ(today, SmartGroupServices::shared());

    auto task = store()->managedObjectContext()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("due today"));
    task->setDueDateIncludesTime(true);
    // One hour past the fixed noon is 13:00 on the same Paris day, inside {{+0day}}. The second
    // task lies ten days out and must be left out.
    task->setDueDate(km::Date(346'849'200.0 + 3600));
    auto later = store()->managedObjectContext()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    later->setTitle(QStringLiteral("later"));
    later->setDueDateIncludesTime(true);
    later->setDueDate(km::Date(346'849'200.0 + 10 * 86400));
    auto *group = dynamic_cast<KMSmartGroup *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMSmartGroup")));
    ASSERT_TRUE(group);
    group->ManagedObject::setValue(u"title", QStringLiteral("Today"));
    group->ManagedObject::setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
    group->setPredicate(Predicate::parse(u"endDateInternal == '{{+0day}}'"));
    auto *broken = dynamic_cast<KMSmartGroup *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMSmartGroup")));
    broken->ManagedObject::setValue(u"title", QStringLiteral("Broken"));
    broken->ManagedObject::setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
    // Writes the stored text directly, because setPredicate takes an already parsed Predicate and
    // this text, with its unclosed parenthesis, cannot be parsed.
    broken->ManagedObject::setValue(u"predicateInternal", QStringLiteral("title == ("));
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Without the reset, the loop could meet the objects built above instead of groups loaded from
    // their stored text.
    store()->managedObjectContext()->reset();

    km::ostore::FetchRequest all(QStringLiteral("KMSmartGroup"));
    for (const ObjectRef<> &g : store()->managedObjectContext()->fetch(all)) {
        const QString title = g->value(u"title").toString();
        SCOPED_TRACE(title.toStdString());
        auto snapshot = BXSmartFilter::initWithKMSmartGroup(g.get());
        const std::optional<KMFetchRequest> request = today->fetchRequest(g.get());
        ASSERT_TRUE(request);
        ASSERT_TRUE(snapshot->predicateForFetching());
        // Comparing the predicates themselves catches a difference that the two sample tasks would
        // not reveal.
        EXPECT_EQ(*snapshot->predicateForFetching(), request->predicate);
        QStringList found;
        for (const ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &*request))
            found << o->value(u"title").toString();
        EXPECT_EQ(found, title == QStringLiteral("Today") ? QStringList{"due today"} : QStringList{});
    }
}

} // namespace
