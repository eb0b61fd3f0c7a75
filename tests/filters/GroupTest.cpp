// The group tree nodes: derived requests, counts without requests, identity, titles and children.
#include "GroupsFixture.h"

#include "filters/KMGroupHeader.h"
#include "filters/KMSavedGroup.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QUuid>

using km::pred::Predicate;

namespace {

class GroupTest : public km::test::GroupsTest {};

TEST_F(GroupTest, DefaultsAndCountsWithoutRequests)
{
    KMGroup g;
    EXPECT_EQ(g.name(), "Untitled Task");
    EXPECT_EQ(g.customTitle(), g.name());
    EXPECT_EQ(g.tag(), -1);
    EXPECT_EQ(g.parentTag(), -1);
    EXPECT_EQ(g.defaultSortMode(), 9);
    EXPECT_TRUE(g.imageCanHighlight() && g.preservesParentChildHierarchy() && g.allowCustomGrouping());
    EXPECT_TRUE(g.isLeaf());
    EXPECT_TRUE(g.children().isEmpty());
    // Without a request there is nothing to count, and -1 says so. filteredCount differs: it is 0
    // while no predicate is set and turns to -1 once there is one, as the next lines show.
    EXPECT_EQ(g.count(), -1);
    EXPECT_EQ(g.filteredCount(), 0);
    g.setFilterPredicate(Predicate::parse(u"title == 'x'"));
    EXPECT_EQ(g.filteredCount(), -1);
    EXPECT_EQ(g.description(), "KMTaskGroup ((null)): Untitled Task");
    EXPECT_EQ(KMGroup::NotSetGroup()->name(), "- Not Set -");
    EXPECT_EQ(KMGroup::AllActiveGroupTag(), -300);
}

TEST_F(GroupTest, ABlockServesBothRequestsAndRunsAtEveryCall)
{
    task(QStringLiteral("a"));
    task(QStringLiteral("b"));
    save();
    auto g = std::make_shared<KMGroup>();
    int calls = 0;
    Predicate seen;
    g->setFetchRequestBlock([&](const Predicate &filter) -> std::optional<KMFetchRequest> {
        // The block notes the predicate it is given but does not use it in the request. That is
        // why both requests below count 2 although the filter fits one task.
        ++calls;
        seen = filter;
        return KMCalCalendarStoreFetchRequests::taskFetchRequestWithTasksInCalendarsIncludingCompleted(std::nullopt, false);
    });
    const Predicate filter = Predicate::parse(u"title == 'a'");
    g->setFilterPredicate(filter);
    EXPECT_EQ(countOf(g->fetchRequest()), 2);
    EXPECT_EQ(countOf(g->fetchRequestForCount()), 2);
    // One run for each of the two requests, so nothing is kept between them. Checked before
    // count() and filteredCount(), which may run the block again.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(seen == filter);
    EXPECT_EQ(g->count(), 2);
    // The group applies the filter itself on top of the block's unfiltered request: of a and b,
    // only a is left.
    EXPECT_EQ(g->filteredCount(), 1);
    // A new predicate forgets both counts.
    task(QStringLiteral("c"));
    save();
    g->setFilterPredicate(Predicate::parse(u"title != 'a'"));
    // The tasks are now a, b and c, and the new filter leaves b and c.
    EXPECT_EQ(g->count(), 3);
    EXPECT_EQ(g->filteredCount(), 2);
    // A stored request wins over the block.
    g->setFetchRequest(KMCalCalendarStoreFetchRequests::taskFetchRequestWithStarredIncludingCompleted(false));
    // No task is starred, so the stored request counts 0 where the block would have given 3.
    EXPECT_EQ(countOf(g->fetchRequestForCount()), 0);
}

TEST_F(GroupTest, EqualityIsSymmetricWithAConsistentHash)
{
    const AlmanderID id = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    // Sets just the three values that the comparison uses, so each case below differs from its
    // partner in what its name says.
    const auto make = [](qint64 tag, const QString &cls, const AlmanderID &almanderID) {
        auto g = std::make_shared<KMGroup>();
        g->setTag(tag);
        g->setGroupClass(cls);
        g->setGroupAlmanderID(almanderID);
        return g;
    };
    const auto saved = std::make_shared<KMSavedGroup>();
    struct Case {
        const char *name;
        KMGroupPtr a, b;
        bool equal;
    };
    // Two identifiers decide alone, whatever the tags and classes are. An identifier on one side
    // only makes the groups unequal. With none on either side, tag and class must both agree.
    const Case cases[] = {
        {"tag -1, no class", make(-1, {}, {}), make(-1, {}, {}), true},
        {"tags differ", make(-1, {}, {}), make(-2, {}, {}), false},
        {"classes differ", make(-1, "KMTag", {}), make(-1, "KMProject", {}), false},
        {"with and without identifier", make(-1, {}, id), make(-1, {}, {}), false},
        {"equal identifiers, other tags", make(-1, {}, id), make(-5, "KMTag", AlmanderID::AlmanderIDFromString(id.stringValue())), true},
        {"saved group", make(-1, {}, {}), saved, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal);
        EXPECT_EQ(c.b->isEqual(c.a.get()), c.equal);
        // Equal groups must share a hash, or hashed containers would lose them. Unequal groups may
        // collide, so nothing is asked of their hashes.
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
    KMGroupHeader h1, h2;
    h1.setName(QStringLiteral("A"));
    h2.setName(QStringLiteral("A"));
    EXPECT_TRUE(h1.isEqual(&h2));
    EXPECT_FALSE(h1.isEqual(cases[0].a.get()));
    EXPECT_FALSE(cases[0].a->isEqual(&h1));
    EXPECT_FALSE(h1.hasChildren());
    // An empty list still counts as children having been set: the header is no leaf although it
    // has no rows. Ask hasChildren() to learn whether there are rows.
    h1.setChildren({});
    EXPECT_FALSE(h1.isLeaf());
}

TEST_F(GroupTest, TitlesAndChildren)
{
    auto child = std::make_shared<KMGroup>();
    child->setName(QStringLiteral("Filters"));
    child->setParentTag(-100);
    // The name is also the word of a section header, yet the title comes back as it was given.
    EXPECT_EQ(child->localizedTitle(), "Filters");
    named(QStringLiteral("KMContext"), QStringLiteral("Home"));
    named(QStringLiteral("KMContext"), QStringLiteral("Office"));
    project(QStringLiteral("Open"));
    project(QStringLiteral("Done"))->setIsCompleted(true);
    save();

    KMGroup contexts;
    contexts.setGroupListSelector(KMGroupListSelector::contextGroups);
    // The children come from the selector, which reads the store; nothing is set by hand. The
    // contexts therefore have to be saved first.
    EXPECT_TRUE(contexts.hasChildren());
    const KMGroupNodeList flat = contexts.children();
    ASSERT_EQ(flat.size(), 2);
    EXPECT_EQ(flat[0]->name(), "Home");
    EXPECT_TRUE(dynamic_cast<KMGroup *>(flat[0].get()));
    // Kept until reloaded.
    named(QStringLiteral("KMContext"), QStringLiteral("Car"));
    save();
    // The list built by the first call is still served after Car is saved, so code that changes
    // contexts must call reloadChildren() for the row to appear.
    EXPECT_EQ(contexts.children().size(), 2);
    contexts.reloadChildren();
    EXPECT_EQ(contexts.children().size(), 3);

    KMGroup projects;
    projects.setGroupListSelector(KMGroupListSelector::allProjectGroups);
    const KMGroupNodeList headers = projects.children();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_TRUE(dynamic_cast<KMGroupHeader *>(headers[0].get()));
    // A project list is split by headers, and the one for open projects has an empty name.
    // Completed projects go below the second header.
    EXPECT_EQ(headers[0]->name(), "");
    EXPECT_EQ(headers[1]->name(), "Completed");
    ASSERT_EQ(headers[1]->children().size(), 1);
    EXPECT_EQ(headers[1]->children()[0]->name(), "Done");
}

} // namespace
