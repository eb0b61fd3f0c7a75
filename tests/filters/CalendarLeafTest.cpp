// The rows of the calendar filter: equality, the change test against the previous list, copies.
#include "filters/CalendarLeaf.h"

#include "support/StoreTest.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Checks how a calendar row decides that it equals another row, that it differs from its previous
// self, and what a copy carries over. The first test edits one field at a time and compares the
// edited leaf with an untouched one, then does the same with branches that hold leaves. The second
// covers the tag factory, the text with an icon, and copying. The fixture adds nothing to
// StoreTest and only gives the tests an open store.
class CalendarLeafTest : public km::test::StoreTest {};

TEST_F(CalendarLeafTest, ChangeTestAndEquality)
{
    store(); // the model of the open database decides derived object types
    const AlmanderID id = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    const km::Color blue = km::Color::calibratedRGB(0, 0, 1);
    // Each call builds a new leaf with the same identifier and values, so two results differ only
    // by what a test changes afterwards.
    const auto base = [&] {
        return CalendarLeaf::CalendarLeafWithAlmanderIDTitleIconTimeZoneAndColorIsDefault(
            id, QStringLiteral("Home"), QString(), QTimeZone("Europe/Paris"), blue, false);
    };
    struct Case {
        const char *name;
        std::function<void(CalendarLeaf &)> change;
        bool matches;
    };
    const Case cases[] = {
        {"same", [](CalendarLeaf &) {}, true},
        {"flags are not compared", [](CalendarLeaf &l) { l.isSelected = false; l.isDefault = true; }, true},
        {"title", [](CalendarLeaf &l) { l.title = QStringLiteral("Work"); }, false},
        {"colour", [&](CalendarLeaf &l) { l.color = km::Color::calibratedRGB(1, 0, 0); }, false},
        {"zone", [](CalendarLeaf &l) { l.timeZone.reset(); }, false},
        {"icon", [](CalendarLeaf &l) { l.icon = QStringLiteral("x"); }, false},
        {"derived calendar type", [](CalendarLeaf &l) { l.objectType = QStringLiteral("KMInternalCalendar"); }, true},
        {"tag type", [](CalendarLeaf &l) { l.objectType = CalendarLeaf::kTagType; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarLeafPtr before = base(), after = base();
        c.change(*after);
        // Only one of the two leaves was edited, so a mismatch comes from the field named in the
        // trace.
        EXPECT_EQ(after->allPropertiesMatch(*before), c.matches);
    }
    // A leaf without a colour never matches its previous self, so every change rebuilds the list.
    CalendarLeafPtr plain = base();
    plain->color.reset();
    EXPECT_FALSE(plain->allPropertiesMatch(*plain->copy()));
    // Equal identifiers are equal leaves whatever else differs.
    CalendarLeafPtr renamed = base();
    renamed->title = QStringLiteral("Renamed");
    EXPECT_TRUE(renamed->isEqual(*base()));
    // Leaves that compare equal must hash alike, or a hashed container would miss one of them.
    EXPECT_EQ(renamed->hash(), base()->hash());

    FilterBranch a, b;
    a.title = b.title = QStringLiteral("CALENDARS");
    a.children = {base()};
    b.children = {renamed};
    // Branch equality follows the children's identity: "Home" and "Renamed" share an identifier,
    // so the branches are equal. The property match looks further and sees the new title.
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.allPropertiesMatch(b));
    const auto copy = a.copy();
    EXPECT_EQ(copy->children.first(), a.children.first()); // the same leaves
    EXPECT_TRUE(copy->allPropertiesMatch(a));
}

TEST_F(CalendarLeafTest, TextsCopiesAndFactories)
{
    const auto tag = CalendarLeaf::CalendarLeafForTagWithAlmanderIDTitleIconAndColor(
        AlmanderID(), QStringLiteral("Errands"), QStringLiteral("🛒"), std::nullopt);
    EXPECT_EQ(tag->titleIconString(), QStringLiteral("🛒 Errands"));
    EXPECT_EQ(tag->objectType, CalendarLeaf::kTagType);
    EXPECT_TRUE(tag->isSelected);
    tag->icon.clear();
    // Without an icon the separating space goes too, leaving no leading blank.
    EXPECT_EQ(tag->titleIconString(), "Errands");

    auto leaf = CalendarLeaf::CalendarLeafWithAlmanderIDTitleIconTimeZoneAndColorIsDefault(
        AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()), QStringLiteral("Home"), QString(),
        QTimeZone("Europe/Paris"), km::Color::blackColor(), true);
    leaf->isSelected = false;
    leaf->preventDeletion = leaf->preventDefault = leaf->canBeRefreshed = leaf->isSubscribedCalendar = true;
    const auto copy = leaf->copy();
    EXPECT_TRUE(copy->isDefault);
    EXPECT_FALSE(copy->isSelected);
    EXPECT_TRUE(copy->preventDeletion);
    EXPECT_FALSE(copy->preventDefault || copy->canBeRefreshed || copy->isSubscribedCalendar);
    // The zone given to the factory is not copied, so code that needs it must set it again on the
    // copy.
    EXPECT_FALSE(copy->timeZone);
}

} // namespace
