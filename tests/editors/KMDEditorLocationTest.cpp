/*
 * Checks an editor's own copy of a location: loading it from a record, comparing it with an item's
 * records and writing it back. setLocation fills the copy and its object identifier,
 * isSameAsItemLocation compares it with the item's list, and applyToCalendarItem writes it and
 * returns whether the item changed. The identifier decides which record is meant when an item has
 * several. The fixture builds events and locations in the test's store.
 */
#include "editors/KMDEditorLocation.h"

#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ManagedObject;

namespace {

class EditorLocationTest : public km::test::StoreTest {
protected:
    // Record i is "Place i" at "Street i" with coordinates (1 + i, 2), so event(2) has places at
    // (1, 2) and (2, 2). The comparison cases below rely on these values.
    ManagedObject *event(int locationCount)
    {
        auto *e = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), u"KMCalEvent"_s);
        e->setValue(u"title", u"Lunch"_s);
        for (int i = 0; i < locationCount; ++i)
            e->addToMany(u"locations", location(u"Place %1"_s.arg(i), u"Street %1"_s.arg(i), {1.0 + i, 2.0}));
        return e;
    }
    KMLocation *location(const QString &title, const QString &address, KMLocation::Coordinates at)
    {
        auto *l = static_cast<KMLocation *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), u"KMLocation"_s));
        l->setValue(u"title", title);
        l->setValue(u"locationDescription", address);
        l->setLocationCoordinates(at);
        return l;
    }
    // Returns null for no record, for more than one and for a record of another class, so one
    // assertion on it checks all three.
    static KMLocation *only(ManagedObject *item)
    {
        const auto list = item->toMany(u"locations");
        return list.size() == 1 ? dynamic_cast<KMLocation *>(list.first().get()) : nullptr;
    }
};

TEST_F(EditorLocationTest, ApplyingCoversTheFourCases)
{
    KMDEditorLocation none;
    ManagedObject *bare = event(0);
    EXPECT_FALSE(none.applyToCalendarItem(bare, store()));
    EXPECT_TRUE(bare->toMany(u"locations").isEmpty());

    // The copy has no identifier and the item no record, so applying it must create one.
    KMDEditorLocation edited{u"Cafe"_s, u"1 Main St"_s, {48.1, 2.2}, std::nullopt};
    EXPECT_TRUE(edited.applyToCalendarItem(bare, store()));
    ASSERT_TRUE(only(bare));
    EXPECT_EQ(only(bare)->value(u"title").toString(), u"Cafe"_s);
    EXPECT_EQ(only(bare)->locationCoordinates(), (KMLocation::Coordinates{48.1, 2.2}));
    EXPECT_TRUE(edited.isSameAsItemLocation(bare->toMany(u"locations")));

    // Clearing lets the item go of its record; the record stays.
    KMLocation *record = only(bare);
    EXPECT_TRUE(none.applyToCalendarItem(bare, store()));
    EXPECT_TRUE(bare->toMany(u"locations").isEmpty());
    EXPECT_FALSE(record->isDeleted());

    ManagedObject *several = event(2);
    const auto list = several->toMany(u"locations");
    KMDEditorLocation second;
    // Loading the second record also stores its identifier. The later edit therefore reaches
    // list[1], which becomes "Moved", while list[0] keeps "Place 0".
    second.setLocation(dynamic_cast<KMLocation *>(list[1].get()));
    EXPECT_TRUE(second.isSameAsItemLocation(list));
    second.locationTitle = u"Moved"_s;
    EXPECT_FALSE(second.isSameAsItemLocation(list));
    EXPECT_TRUE(second.applyToCalendarItem(several, store()));
    EXPECT_EQ(list[1]->value(u"title").toString(), u"Moved"_s);
    EXPECT_EQ(list[0]->value(u"title").toString(), u"Place 0"_s);
    EXPECT_TRUE(second.isSameAsItemLocation(several->toMany(u"locations")));
    // Several records, none named and nothing edited: nothing changes.
    EXPECT_FALSE(none.applyToCalendarItem(several, store()));
    EXPECT_EQ(several->toMany(u"locations").size(), 2);
}

TEST_F(EditorLocationTest, LoadingAndComparingWithTheItem)
{
    KMLocation *plain = location(u"Office"_s, u"2 Side St"_s, {1, 2});
    KMDEditorLocation v;
    v.setLocation(plain);
    EXPECT_EQ(v.locationTitle, u"Office"_s);
    EXPECT_EQ(v.locationDescription, u"2 Side St"_s);
    ASSERT_TRUE(v.locationObjectID);

    struct Case {
        const char *name;
        KMDEditorLocation editor;
        int itemLocations;
        bool same;
    };
    // An item with one location holds "Place 0", "Street 0" at (1, 2), so 2.5 alone makes the
    // coordinates case differ. With two records even a full match with the first counts as
    // different, since no identifier says which one is meant.
    const QList<Case> cases = {
        {"nothing on both sides", {}, 0, true},
        {"a title but no item location", {u"Cafe"_s, {}, {}, std::nullopt}, 0, false},
        {"nothing but the item has one", {}, 1, false},
        {"other coordinates", {u"Place 0"_s, u"Street 0"_s, {1.0, 2.5}, std::nullopt}, 1, false},
        {"equal", {u"Place 0"_s, u"Street 0"_s, {1.0, 2.0}, std::nullopt}, 1, true},
        {"several without an identifier", {u"Place 0"_s, u"Street 0"_s, {1.0, 2.0}, std::nullopt}, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new event, so no records carry over between cases.
        EXPECT_EQ(c.editor.isSameAsItemLocation(event(c.itemLocations)->toMany(u"locations")), c.same);
    }
}

} // namespace
