// The Today list's smart sections through the services the program registers at start-up: a
// relative-day group lists the tasks due today; a group whose stored predicate cannot be read lists
// nothing (it used to list every task).
#include "filters/SmartGroupServices.h"

#include "focus/FocusPreferencesViewController.h"
#include "focus/FocusStoreTest.h"
#include "focus/KMDFocusRootItem.h"
#include "focus/KMDTaskFocusItem.h"
#include "model/KMSmartGroup.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using km::ostore::ObjectRef;
using Items = KMDFocusItem::Items;

namespace {

// Seconds counted from 2001-01-01 UTC: 4014 days and 39,600 s give 11:00 UTC, which is noon in
// Paris only at the winter offset of one hour, so the test pins the zone as well as the clock.
constexpr double kParisNoon = 346'849'200.0; // 2011-12-29 12:00 in Paris
const QString kSections = QStringLiteral("KMTodayViewSections");

class TodaySmartSectionsTest : public km::test::FocusStoreTest {
protected:
    void TearDown() override
    {
        // Registrations are static and outlive the fixture. They are emptied before the base class
        // tears down, or a later test in the same process would still find them.
        ISmartGroupPredicates::setRegistered(nullptr);
        km::store::ServiceSlot<IFocusSmartGroupRequests>::setRegistered(nullptr);
        FocusStoreTest::TearDown();
    }
    // Returns the saved group's identifier as text, which is what a section stores under its ID
    // key. The predicate text is passed on as given, so a caller can store one that cannot be
    // read.
    QString smartGroup(const QString &title, const QString &storedPredicate)
    {
        auto *g = dynamic_cast<KMSmartGroup *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMSmartGroup")));
        EXPECT_TRUE(g);
        g->ManagedObject::setValue(u"title", title);
        g->ManagedObject::setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
        g->ManagedObject::setValue(u"predicateInternal", storedPredicate);
        save();
        return AlmanderID::AlmanderIDFromObject(g).stringValue();
    }
};

TEST_F(TodaySmartSectionsTest, SmartSectionsUseTheRegisteredServices)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    km::test::TestClock clock{kParisNoon};
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    defaults->registerDefaults(KMDefaultKeys::defaultDictionary());
    defaults->setBoolForKey(false, QStringLiteral("KMTasksCalendarShowCompletedTasks"));
    SmartGroupServices::registerServices();

    // Falls on the pinned day, 2011-12-29; the next task is ten days on, 2012-01-08, and must stay
    // out of a +0day group.
    task(QStringLiteral("Due today"), kParisNoon + kHour);
    task(QStringLiteral("Due later"), kParisNoon + 10 * 86400);
    save();
    const QString today = smartGroup(QStringLiteral("Today"), QStringLiteral("endDateInternal == \"{{+0day}}\""));
    const QString broken = smartGroup(QStringLiteral("Broken"), QStringLiteral("SUBQUERY(tags, $t, $t.title == 'a').@count > 0"));
    // Nothing used below points into the context: the groups are known only by their identifier
    // strings.
    store()->managedObjectContext()->reset(); // the groups are read back from the database
    const QString smart = QStringLiteral("KMTodayViewSectionTypeSmartFilter");
    QVariantList sections;
    for (const QString &key : {today, broken})
        sections << QVariantMap{{QStringLiteral("KMTodayViewSectionTypeKey"), smart},
                                {QStringLiteral("KMTodayViewSectionIDKey"), key},
                                {QStringLiteral("KMTodayViewSectionEnabledKey"), true}};
    // Must be in the defaults before the section order for the same key is read below.
    defaults->setObjectForKey(sections, kSections);

    auto root = std::make_shared<KMDFocusRootItem>(km::Date(kParisNoon), kSections);
    root->setReferenceDate(km::Date(kParisNoon));
    root->setSectionOrder(FocusPreferencesViewController::PreferredSortOrderForKey(kSections));
    bool reported = false;
    Items items;
    // The lambda writes to locals by reference, so the wait below has to see the completion before
    // they go out of scope.
    root->fetchSubItemsWithCompletion([&](const std::optional<Items> &, const Items &now, bool) {
        reported = true;
        items = now;
    });
    waitFor([&] { return reported; });
    ASSERT_TRUE(reported);
    QStringList shown;
    for (const auto &section : items) {
        QStringList rows;
        for (const auto &child : section->items())
            if (auto t = std::dynamic_pointer_cast<KMDTaskFocusItem>(child))
                rows << t->taskRow()->title;
        // Sections without task rows are left out, so the unreadable group passes whether its
        // section is missing or empty. If it listed every task, a second entry starting with
        // "Broken: " would fail the comparison.
        if (!rows.isEmpty())
            shown << section->title() + QStringLiteral(": ") + rows.join(QStringLiteral(", "));
    }
    EXPECT_EQ(shown, QStringList{"Today: Due today"});
}

} // namespace
