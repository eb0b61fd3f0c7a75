/*
 * Fills a small SQLite-backed object store and checks what fetch requests return from it:
 * filtering, sorting, paging, prefetching, unsaved changes, refreshing and aggregates. The fixture
 * saves seven items through one context, and the tests read them back through that context or
 * through new contexts on the same coordinator, where the stored rows decide rather than objects
 * already held. Many tests get the same answer by two routes, SQL against predicate evaluation in
 * memory, or a batched prefetch against each object reading alone, and compare the two. Data must
 * be saved before a second context or a raw SQL count can see it. The row values set up here are
 * worked into the expected results, so changing one changes several tests.
 */
#include "StoreTestSupport.h"

#include "platform/base/Date.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/Schema.h"
#include "platform/objectstore/SqliteConnection.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace km::ostore;
using namespace km::ostore::test;
namespace pred = km::pred;

namespace fetch_test {

// An entity class with a key the model does not have (filtered in memory).
class DerivedEvent : public ManagedObject {
public:
    // An engaged result answers the key; nullopt says that this class derives nothing for it.
    // EventOccurrence objects answer titleLength too, as the expected results for "gamma" show,
    // while tasks do not.
    std::optional<QVariant> derivedValue(QStringView key) const override
    {
        // The length counts UTF-16 units, so "alpha" gives 5 and "élan" gives 4. It is read from
        // the object's current title on each call and stored nowhere, which is why SQL cannot test
        // it.
        if (key == u"titleLength")
            return qlonglong(primitiveValue(u"title").toString().size());
        return std::nullopt;
    }
};

// Shared data for the fetch tests: two calendars, three tags and seven items of different
// entities, all saved by ctx. Tests change this data freely because GoogleTest builds a new
// fixture object for each test.
class ObjectStoreFetch : public StoreTest {
protected:
    // The explicit length of 7 keeps the text after the NUL (3 + 1 + 3 characters); without it the
    // conversion would stop at the NUL and give just "nul".
    static QString nulText() { return QString::fromUtf8("nul\0tag", 7); }

    void SetUp() override
    {
        // The base setup runs before the store is opened and filled.
        StoreTest::SetUp();
        // The class is registered before the first insert, so that the Event objects made below
        // are created with it and can answer titleLength.
        EntityClassRegistry::add<DerivedEvent>(QStringLiteral("Event"));
        coord = open();
        ctx = std::make_unique<Context>(coord);
        home = ctx->insert(QStringLiteral("Calendar"));
        home->setValue(u"title", QStringLiteral("Home"));
        work = ctx->insert(QStringLiteral("Calendar"));
        work->setValue(u"title", QStringLiteral("Work"));
        red = ctx->insert(QStringLiteral("Tag"));
        red->setValue(u"title", QStringLiteral("red"));
        blue = ctx->insert(QStringLiteral("InternalTag"));
        blue->setValue(u"title", QStringLiteral("Blue"));
        auto nul = ctx->insert(QStringLiteral("Tag"));   // a stored value holding NUL
        nul->setValue(u"title", nulText());
        // One row for each item. Event, EventOccurrence, Task and Project are all fetched as Item;
        // EventOccurrence also counts as an Event and Project as a Task. The sequence numbers are
        // all different, so a condition on sequence picks out known titles: above 4 it selects
        // alpha (5), gamma (7) and Epsilon (9).
        struct Row {
            const char *entity, *title;
            double start;
            ManagedObject *cal;
            QList<ManagedObject *> tags;
            qint64 seq;
        } rows[] = {
            {"Event", "alpha", 100, home.get(), {red.get()}, 5},
            {"Event", "Beta", 200, home.get(), {red.get(), blue.get()}, 1},
            {"EventOccurrence", "gamma", 300, work.get(), {}, 7},
            {"Event", "élan", 400, work.get(), {blue.get()}, 3},
            {"Task", "delta", 0, home.get(), {}, 2},
            {"Project", "Epsilon", 0, nullptr, {}, 9},
            {"Event", "it's; DROP TABLE Item; --", 500, nullptr, {}, 4},
        };
        // Rows are inserted in table order, which the tests on unsorted fetches later see as
        // primary-key order.
        for (const Row &r : rows) {
            auto o = ctx->insert(QString::fromLatin1(r.entity));
            // Titles are decoded as UTF-8 because one holds "é"; the entity names are plain ASCII.
            o->setValue(u"title", QString::fromUtf8(r.title));
            o->setValue(u"sequence", r.seq);
            // A start of 0 stands for no date: the attribute stays unset, so date conditions do
            // not select that row and min: passes over it.
            if (r.start)
                o->setValue(u"startDateInternal", QVariant::fromValue(km::Date(r.start)));
            // A null calendar is passed on as it is and leaves the relationship nil, which the
            // tests for "calendar == nil" need.
            o->setToOne(u"calendar", r.cal);
            // The order of these calls is the order of the item's tags.
            for (ManagedObject *t : r.tags)
                o->addToMany(u"tags", t);
            if (qstrcmp(r.entity, "Project") == 0) {   // columns of a sub-entity's own
                o->setValue(u"projectType", 6);
                o->setValue(u"priority", 8);
            }
        }
        // Contexts made by the tests read from the store, so the data has to be written here. A
        // fatal failure in SetUp also keeps GoogleTest from running the test body on half-filled
        // data.
        ASSERT_TRUE(ctx->save());
    }

    // Parses the format, fetches through ctx and returns the titles in sorted order, so callers
    // compare which objects matched and not how they were ordered. Errors are reported as
    // non-fatal failures, and the list is returned even then.
    QStringList fetchTitles(const QString &entity, const QString &format, const QVariantList &args = {}, bool sub = true)
    {
        FetchRequest r(entity);
        km::Error err;
        // An empty format takes a default-constructed predicate and is not given to the parser.
        r.predicate = format.isEmpty() ? pred::Predicate() : pred::Predicate::parse(format, args, &err);
        EXPECT_TRUE(err.isNull()) << qPrintable(format) << qPrintable(err.toString());
        r.includesSubentities = sub;
        const ObjectList l = ctx->fetch(r, &err);
        EXPECT_TRUE(err.isNull()) << qPrintable(err.toString());
        QStringList t = titles(l);
        // QString's plain order compares code units: capitals come before small letters and "é"
        // after both, as in "Beta", "alpha", "élan". Expected lists are sorted the same way before
        // they are compared.
        t.sort();
        return t;
    }

    // The titles of the entity's objects that the predicate selects when evaluated in memory, sorted.
    static QStringList titlesInMemory(Context &c, const QString &entity, const pred::Predicate &p, bool sub = true)
    {
        // The request carries no predicate, so the store hands over all objects of the entity and
        // evaluate() alone decides. This gives an answer that does not depend on how the predicate
        // is turned into SQL.
        FetchRequest all(entity);
        all.includesSubentities = sub;
        QStringList mem;
        for (const auto &o : c.fetch(all))
            if (p.evaluate(QVariant::fromValue(o)))
                mem.append(o->value(u"title").toString());
        // Same order as in fetchTitles(), so both results can be compared directly with one
        // expected list.
        mem.sort();
        return mem;
    }

    // Declaration order matters: members are destroyed from last to first, so the object
    // references go before the context, and the context before the coordinator it was built on.
    std::shared_ptr<Coordinator> coord;
    std::unique_ptr<Context> ctx;
    ObjectRef<> home, work, red, blue;
};

// Each predicate is run twice, once as a fetch and once by evaluating it on every object of the
// entity, and both must give the expected titles.
TEST_F(ObjectStoreFetch, PredicatesThroughSqlAndMemoryAgree)
{
    const QString hostile = QStringLiteral("it's; DROP TABLE Item; --");
    // The expected titles follow from the fixture's rows. For example, dates from 200 up to but
    // not including 450 select Beta (200), gamma (300) and élan (400). The next case has no upper
    // bound and turns sub-entities off, so it gains the row at 500 and loses gamma, which is an
    // EventOccurrence.
    struct Case {
        const char *entity;
        QString format;
        QVariantList args;
        QStringList expected;
        // True for the cases that do not set it; false restricts the fetch to objects of exactly
        // the named entity.
        bool sub = true;
    } cases[] = {
        {"Item", "title BEGINSWITH[c] 'e'", {}, {"Epsilon", "élan"}},
        {"Item", "title BEGINSWITH[cd] 'e'", {}, {"Epsilon", "élan"}},
        {"Item", "title ==[cd] %@", {QStringLiteral("ELAN")}, {"élan"}},
        {"Event", "startDateInternal >= %@ AND startDateInternal < %@",
         {QVariant::fromValue(km::Date(200)), QVariant::fromValue(km::Date(450))}, {"Beta", "gamma", "élan"}},
        {"Event", "startDateInternal >= %@", {QVariant::fromValue(km::Date(200))}, {"Beta", "it's; DROP TABLE Item; --", "élan"}, false},
        {"Item", "calendar == %@", {}, {"Beta", "alpha", "delta"}},
        {"Item", "calendar.title == 'Work'", {}, {"gamma", "élan"}},
        {"Item", "calendar == nil", {}, {"Epsilon", "it's; DROP TABLE Item; --"}},
        {"Item", "ANY tags.title ==[c] 'BLUE'", {}, {"Beta", "élan"}},
        {"Item", "tags.@count == 2", {}, {"Beta"}},
        {"Item", "tags.@count == 0 AND sequence > 3", {}, {"Epsilon", "gamma", "it's; DROP TABLE Item; --"}},
        {"Task", "sequence IN %@", {QVariant(QVariantList{2, 9, 100})}, {"Epsilon", "delta"}},
        {"Task", "sequence IN %@", {QVariant(QVariantList{2, 9, 100})}, {"delta"}, false},
        {"Item", "title == %@", {hostile}, {hostile}},
        {"Item", "title CONTAINS %@", {QStringLiteral("' OR 1=1 --")}, {}},
        {"Item", "title LIKE[c] '*A'", {}, {"Beta", "alpha", "delta", "gamma"}},
        {"Item", "title MATCHES '[a-z]+'", {}, {"alpha", "delta", "gamma"}},
        {"Item", "titleLength == 5", {}, {"alpha", "gamma"}},   // derived key of events only: in memory
        {"Item", "titleLength == 4 AND calendar.title == 'Home'", {}, {"Beta"}},
        {"Calendar", "SUBQUERY(items, $i, $i.sequence > 4).@count > 0", {}, {"Home", "Work"}},
        {"Calendar", "ANY items.tags.title == 'red'", {}, {"Home"}},
        {"Tag", "title == %@", {}, {}},
        {"Tag", "title BEGINSWITH %@", {QStringLiteral("nul")}, {}},
        {"Tag", "title CONTAINS[c] %@", {QString::fromUtf8("\0TAG", 4)}, {}},
        {"Tag", "title == %@", {QStringLiteral("nul")}, {}},   // NUL does not end the text
        // Conditions shared by every branch of an OR.
        {"Item", "(sequence > 2 AND calendar.title == 'Home') OR (sequence > 2 AND title BEGINSWITH 'g')", {}, {"alpha", "gamma"}},
        {"Item", "(sequence > 2 AND tags.@count == 0) OR (tags.@count == 0 AND sequence > 2 AND title == 'x')", {},
         {"Epsilon", "gamma", hostile}},
        {"Item", "NOT ((sequence > 2 AND calendar.title == 'Home') OR (sequence > 2 AND title BEGINSWITH 'g'))", {},
         {"Beta", "Epsilon", "delta", "élan", hostile}},
    };
    // Object arguments and texts holding NUL are filled in here.
    cases[5].args = {QVariant::fromValue(home)};
    // These indexes count the table's entries from 0: 5 is "calendar == %@" and 21 to 23 are the
    // first three Tag cases with a parameter. A case added or removed before them shifts the
    // numbers, which then have to be adjusted here.
    cases[21].args = {nulText()};
    for (int i : {21, 22, 23})
        cases[i].expected = {nulText()};
    for (const Case &c : cases) {
        const QString entity = QString::fromLatin1(c.entity);
        QStringList expected = c.expected;
        // The table lists titles in any order, while both helpers return them sorted.
        expected.sort();
        // Through SQL (and the in-memory residual where needed).
        EXPECT_EQ(fetchTitles(entity, c.format, c.args, c.sub), expected) << qPrintable(c.format);
        // The same predicate evaluated in memory over every object of the entity.
        km::Error err;
        // The predicate is parsed again because fetchTitles() keeps its own to itself. A format
        // that does not parse ends the test here, as there would be nothing to evaluate.
        const auto p = pred::Predicate::parse(c.format, c.args, &err);
        ASSERT_TRUE(err.isNull()) << qPrintable(c.format);
        EXPECT_EQ(titlesInMemory(*ctx, entity, p, c.sub), expected) << "in memory: " << qPrintable(c.format);
    }
    // The count covers all seven items because the sub-entities of Item are stored in the one
    // table named Item.
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 7);   // the hostile text did nothing
}

// Checks the order of results with different comparators, then paging, counting, IDs and the
// values that come with prefetched objects.
TEST_F(ObjectStoreFetch, SortLimitOffsetAndResultKinds)
{
    // A default-constructed QLocale is the current default, so this keeps the setting to put back
    // later.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The destructor puts the locale back on each way out, also when a failed ASSERT returns
    // early. Otherwise later tests in the process would run with en_US.
    struct Restore {
        QLocale l;
        ~Restore() { QLocale::setDefault(l); }
    } restore{saved};
    FetchRequest r(QStringLiteral("Event"));
    // Plain comparison goes by character code: "B" comes before the small letters and "é" after
    // them.
    r.sortDescriptors = {{QStringLiteral("title"), true, Comparator::Compare}};
    EXPECT_EQ(titles(ctx->fetch(r)), (QStringList{"Beta", "alpha", "gamma", "it's; DROP TABLE Item; --", "élan"}));
    // With case ignored "alpha" moves before "Beta". The check covers these two titles and leaves
    // the place of "élan" to the localized comparison below.
    r.sortDescriptors = {{QStringLiteral("title"), true, Comparator::CaseInsensitive}};
    EXPECT_EQ(titles(ctx->fetch(r)).first(2), (QStringList{"alpha", "Beta"}));
    // The localized order treats "é" as a kind of "e", so "élan" falls between "Beta" and "gamma".
    // This result depends on the locale set above.
    r.sortDescriptors = {{QStringLiteral("title"), true, Comparator::LocalizedCaseInsensitive}};
    EXPECT_EQ(titles(ctx->fetch(r)), (QStringList{"alpha", "Beta", "élan", "gamma", "it's; DROP TABLE Item; --"}));
    // Descending calendar titles give Work, then Home, then none; within a calendar the sequence
    // ascends. The full order is élan (3), gamma (7), Beta (1), alpha (5), then the event without
    // a calendar. Skipping one and taking two leaves gamma and Beta.
    r.sortDescriptors = {{QStringLiteral("calendar.title"), false}, {QStringLiteral("sequence"), true}};
    r.fetchOffset = 1;
    r.fetchLimit = 2;
    EXPECT_EQ(titles(ctx->fetch(r)), (QStringList{"gamma", "Beta"}));
    // count() respects offset and limit: it gives 2 here, though five events match.
    EXPECT_EQ(ctx->count(r), 2);
    // A limit of 0 means no limit, so the count goes back to all five events.
    r.fetchLimit = 0;
    r.fetchOffset = 0;
    EXPECT_EQ(ctx->count(r), 5);
    // Without sub-entities "gamma", an EventOccurrence, is no longer counted.
    r.includesSubentities = false;
    EXPECT_EQ(ctx->count(r), 4);
    const QList<ObjectID> ids = ctx->fetchIDs(r);
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(ids.first().entity()->name(), QStringLiteral("Event"));

    // Sort on a derived key happens in memory, paging after it.
    FetchRequest d(QStringLiteral("Item"));
    // The longest title has 25 characters. "alpha" and "gamma" tie at 5 and the second descriptor
    // puts "alpha" first. Applying the limit before this sort would keep the first two rows read,
    // alpha and Beta, and lose the longest title.
    d.sortDescriptors = {{QStringLiteral("titleLength"), false}, {QStringLiteral("title"), true}};
    d.fetchLimit = 2;
    EXPECT_EQ(titles(ctx->fetch(d)), (QStringList{"it's; DROP TABLE Item; --", "alpha"}));

    // Faults versus read rows, and prefetching.
    Context other(coord);
    FetchRequest f(QStringLiteral("Item"));
    f.returnsObjectsAsFaults = false;
    // The path "calendar.items" has two steps: first the items' calendars are read, then all items
    // of those calendars.
    f.relationshipKeyPathsForPrefetching = {QStringLiteral("calendar.items"), QStringLiteral("tags")};
    const ObjectList objs = other.fetch(f);
    ASSERT_EQ(objs.size(), 7);
    // To-many values read for all objects at once match those each object reads on its own.
    Context lazy(coord);
    // The list order is kept, so comparing two results also checks the order of the members.
    const auto idsOf = [](const ObjectList &l) {
        QStringList ids;
        for (const auto &o : l)
            ids << o->objectID().uriString();
        return ids;
    };
    // Rows read with the fetch (several entities in one table, each with columns of its own) hold
    // what each object's own read holds.
    const auto sameValues = [&](const ManagedObject *read, const ManagedObject *alone) {
        // Tested before any value is read, so that a row loaded by the reading itself cannot hide
        // one the fetch left out. A failed ASSERT leaves just this lambda, and the loops around it
        // go on.
        ASSERT_FALSE(read->isFault());
        // Attributes come from the object's actual entity and not from the requested one. A
        // Project found by a fetch of Item is therefore also checked on columns that plain items
        // do not have.
        for (const AttributeDesc *a : read->entity()->attributes())
            if (!a->transient) {
                EXPECT_EQ(read->value(a->name), alone->value(a->name)) << qPrintable(read->entity()->name() + QLatin1Char('.') + a->name);
            }
        for (const RelationshipDesc *r : read->entity()->relationships())
            if (!r->toMany) {
                // The two objects belong to different contexts, so pointers to the same row
                // differ; the IDs are compared instead. A missing target becomes a default
                // ObjectID, so nil on both sides counts as equal and nil on one side does not.
                const ManagedObject *x = read->toOne(r->name), *y = alone->toOne(r->name);
                EXPECT_EQ(x ? x->objectID() : ObjectID(), y ? y->objectID() : ObjectID()) << qPrintable(r->name);
            }
    };
    for (const auto &o : objs) {
        // The same row looked up through a context that does no prefetching, as the reference for
        // the values and members.
        const ObjectRef<> alone = lazy.existingObject(o->objectID());
        ASSERT_NE(alone, nullptr);
        sameValues(o.get(), alone.get());
        EXPECT_EQ(idsOf(o->toMany(u"tags")), idsOf(alone->toMany(u"tags")));
        for (const auto &tag : o->toMany(u"tags"))
            sameValues(tag.get(), lazy.existingObject(tag->objectID()).get());
        // Two of the seven items have no calendar and skip this part.
        if (ManagedObject *cal = o->toOne(u"calendar")) {
            EXPECT_FALSE(cal->isFault());
            EXPECT_EQ(idsOf(cal->toMany(u"items")), idsOf(alone->toOne(u"calendar")->toMany(u"items")));
            for (const auto &item : cal->toMany(u"items"))
                sameValues(item.get(), lazy.existingObject(item->objectID()).get());
        }
    }
    // The same through faults asked for with a prefetch, tasks and projects read in one query.
    Context prefetching(coord);
    // Fetching Task gives two objects, the task "delta" and the project "Epsilon".
    // returnsObjectsAsFaults keeps its default here, yet sameValues() requires read objects, so
    // the prefetch has to bring in the rows of the fetched objects too.
    FetchRequest tasks(QStringLiteral("Task"));
    tasks.relationshipKeyPathsForPrefetching = {QStringLiteral("subTasks")};
    const ObjectList taskObjects = prefetching.fetch(tasks);
    ASSERT_EQ(taskObjects.size(), 2);
    for (const auto &o : taskObjects)
        sameValues(o.get(), lazy.existingObject(o->objectID()).get());
}

// A prefetched ordered to-many through its join table keeps each owner's order and reads the
// members' rows: for a few owners (looked up by key) and for most of the table (read whole).
TEST_F(ObjectStoreFetch, PrefetchedJoinTableKeepsEachOwnersOrder)
{
    // With 3 owners the fetch touches a small part of the events; with 300 added to the fixture's
    // five it touches nearly all of them.
    for (const int owners : {3, 300}) {
        SCOPED_TRACE(owners);
        for (int i = 0; i < owners; ++i) {
            auto o = ctx->insert(QStringLiteral("Event"));
            o->setValue(u"title", QStringLiteral("ordered %1").arg(i));
            // Even numbers get blue then red, odd ones red then blue. A read that sorted the
            // members by key, or gave all owners the same order, would be wrong for half of them.
            for (ManagedObject *t : i % 2 ? QList<ManagedObject *>{red.get(), blue.get()} : QList<ManagedObject *>{blue.get(), red.get()})
                o->addToMany(u"tags", t);
        }
        ASSERT_TRUE(ctx->save());
        // A new context has none of these objects yet, so their tags have to come from the store
        // and not from the lists built above.
        Context fresh(coord);
        FetchRequest f(QStringLiteral("Event"));
        f.predicate = pred::Predicate::parse(u"title BEGINSWITH 'ordered '");
        f.relationshipKeyPathsForPrefetching = {QStringLiteral("tags")};
        const ObjectList objs = fresh.fetch(f);
        ASSERT_GE(objs.size(), owners);
        for (const auto &o : objs) {
            // The number follows the 8 characters of "ordered ", so "ordered 12" gives 12. Its
            // parity tells which tag order this owner was given.
            const int i = o->value(u"title").toString().mid(8).toInt();
            const ObjectList tags = o->toMany(u"tags");
            ASSERT_EQ(tags.size(), 2);
            // Both members are tested for being read before their titles are asked for.
            EXPECT_FALSE(tags[0]->isFault());
            EXPECT_FALSE(tags[1]->isFault());
            EXPECT_EQ(tags[0]->value(u"title").toString(), i % 2 ? QStringLiteral("red") : QStringLiteral("Blue"));
            EXPECT_EQ(tags[1]->value(u"title").toString(), i % 2 ? QStringLiteral("Blue") : QStringLiteral("red"));
        }
        // The events of this round are deleted and the deletion saved, so the next round, which
        // uses the same title prefix, finds just its own.
        for (const auto &o : ctx->fetch(f))
            ctx->deleteObject(o.get());
        ASSERT_TRUE(ctx->save());
    }
}

// Relationships loaded for objects already read (their rows not read again) hold what each
// object reads on its own, members read, each owner's order kept; another context's objects are
// left to that context.
TEST_F(ObjectStoreFetch, PrefetchOfReadObjectsLoadsTheirRelationships)
{
    // Odd events get two tags and even ones a single tag. Different member counts show whether a
    // batched read gives members to the wrong owner.
    for (int i = 0; i < 4; ++i) {
        auto o = ctx->insert(QStringLiteral("Event"));
        o->setValue(u"title", QStringLiteral("read %1").arg(i));
        for (ManagedObject *t : i % 2 ? QList<ManagedObject *>{red.get(), blue.get()} : QList<ManagedObject *>{blue.get()})
            o->addToMany(u"tags", t);
    }
    ASSERT_TRUE(ctx->save());
    FetchRequest f(QStringLiteral("Event"));
    f.predicate = pred::Predicate::parse(u"title BEGINSWITH 'read '");
    // The objects come back with their rows read, which is the starting state the later prefetch()
    // call is meant for.
    f.returnsObjectsAsFaults = false;
    // Three contexts on one store: fresh does the prefetching, other owns the foreign objects, and
    // lazy reads each object alone for comparison.
    Context fresh(coord), other(coord), lazy(coord);
    ObjectList objs = fresh.fetch(f);
    ASSERT_EQ(objs.size(), 4);
    const ObjectList foreign = other.fetch(f);
    // Objects of both contexts go into one call on fresh. It must serve its own objects and must
    // not attach its members to those of the other context.
    fresh.prefetch(objs + foreign, {QStringLiteral("tags"), QStringLiteral("calendar.items")});
    for (const ObjectList &list : {objs, foreign})
        for (const auto &o : list) {
            const ObjectRef<> alone = lazy.existingObject(o->objectID());
            ASSERT_NE(alone, nullptr);
            const ObjectList tags = o->toMany(u"tags"), expected = alone->toMany(u"tags");
            ASSERT_EQ(tags.size(), expected.size()) << qPrintable(o->value(u"title").toString());
            for (qsizetype i = 0; i < tags.size(); ++i) {
                // Members belong to the context of their owner. A tag from fresh hanging on an
                // object of other would mix two contexts' objects.
                EXPECT_EQ(tags[i]->context(), o->context());
                EXPECT_EQ(tags[i]->objectID(), expected[i]->objectID());
                // Just the prefetching context's own objects promise members that are already
                // read. For the foreign ones the right members in the right order are enough.
                if (o->context() == &fresh) {
                    EXPECT_FALSE(tags[i]->isFault());
                }
            }
        }
    // The request still matches the events added by this test, so they are removed through ctx,
    // and save() writes the deletion.
    for (const auto &o : ctx->fetch(f))
        ctx->deleteObject(o.get());
    ASSERT_TRUE(ctx->save());
}

// Removes a tag's row behind the store's back and expects the links that remain in the join table
// to give no member.
TEST_F(ObjectStoreFetch, JoinTableLinksToVanishedRowsAreNoMembers)
{
    // A link left behind by a destination row removed outside the store: read for one owner
    // (no prefetch), for a few owners by key and for most of the table, it is no member.
    const RelationshipDesc *tags = coord->model()->entity(u"Event")->relationship(u"tags");
    // The mapping supplies the join table's name and columns, so the raw SQL below follows the
    // schema and does not spell out names.
    const RelMapping &join = coord->schema()->mapping(tags);
    for (const int owners : {3, 300}) {
        SCOPED_TRACE(owners);
        // The count in the prefix keeps the rounds apart, since the events of the first round stay
        // in the store: "linked3 " in the first, "linked300 " in the second.
        const QString prefix = QStringLiteral("linked%1 ").arg(owners);
        auto gone = ctx->insert(QStringLiteral("InternalTag"));
        gone->setValue(u"title", QStringLiteral("gone"));
        for (int i = 0; i < owners; ++i) {
            auto o = ctx->insert(QStringLiteral("Event"));
            o->setValue(u"title", prefix + QString::number(i));
            // The tag about to vanish comes first in each list, so the surviving "red" has to be
            // found behind a link without a target.
            o->addToMany(u"tags", gone.get());
            o->addToMany(u"tags", red.get());
        }
        ASSERT_TRUE(ctx->save());
        sqlite3 *db = nullptr;
        // A second connection to the same database file deletes the row, so neither the
        // coordinator nor a context learns of the change.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        const QByteArray remove = QStringLiteral("DELETE FROM %1 WHERE _pk = %2")
                                      .arg(Schema::tableName(gone->entity()))
                                      .arg(gone->objectID().primaryKey())
                                      .toUtf8();
        EXPECT_EQ(sqlite3_exec(db, remove.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // Makes sure the situation under test exists: the tag's row is gone, but one link for each
        // owner is still in the join table. If the links went with the row, the checks below would
        // pass without testing anything.
        ASSERT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3")
                             .arg(join.joinTable, join.otherColumn)
                             .arg(gone->objectID().primaryKey())),
                  owners);
        for (const bool prefetch : {false, true}) {
            SCOPED_TRACE(prefetch);
            // ctx still holds the deleted tag as an object, so the check uses a new context that
            // depends on the rows.
            Context fresh(coord);
            FetchRequest f(QStringLiteral("Event"));
            f.predicate = pred::Predicate::parse(u"title BEGINSWITH %@", {prefix});
            if (prefetch)
                f.relationshipKeyPathsForPrefetching = {QStringLiteral("tags")};
            const ObjectList objs = fresh.fetch(f);
            ASSERT_EQ(objs.size(), owners);
            for (const auto &o : objs)
                EXPECT_EQ(titles(o->toMany(u"tags")), QStringList{QStringLiteral("red")});
        }
    }
}

// Fetches on a context with an unsaved insert, update and delete. The saved rows alone would give
// alpha, Beta and delta for the Home calendar; the pending changes remove two of them and add one.
TEST_F(ObjectStoreFetch, PendingChanges)
{
    // Unsaved insert and update match; a deleted object does not.
    auto fresh = ctx->insert(QStringLiteral("Event"));
    fresh->setValue(u"title", QStringLiteral("zeta"));
    fresh->setToOne(u"calendar", home.get());
    FetchRequest titled(QStringLiteral("Item"));
    titled.predicate = pred::Predicate::parse(u"calendar == %@", {QVariant::fromValue(home)});
    titled.sortDescriptors = {{QStringLiteral("title"), true}};
    auto beta = ctx->fetch(titled).first();   // "Beta" sorts first
    ASSERT_EQ(beta->value(u"title").toString(), QStringLiteral("Beta"));
    // Beta's row still says Home, so SQL selects it; the unsaved value in this context has to rule
    // it out.
    beta->setToOne(u"calendar", work.get());
    FetchRequest alphaReq(QStringLiteral("Item"));
    alphaReq.predicate = pred::Predicate::parse(u"title == 'alpha'");
    ctx->deleteObject(ctx->fetch(alphaReq).first().get());
    // Beta has moved to Work, alpha is deleted and the unsaved zeta is added, which leaves delta
    // and zeta.
    EXPECT_EQ(titles(ctx->fetch(titled)), (QStringList{"delta", "zeta"}));
    EXPECT_EQ(ctx->count(titled), 2);
    // The limit has to count after the pending changes are merged. Limiting the SQL to one row
    // would yield just Beta, which no longer matches, and the result would be empty instead of
    // delta.
    titled.fetchLimit = 1;
    EXPECT_EQ(titles(ctx->fetch(titled)), QStringList{"delta"});
    titled.fetchLimit = 0;
    // Without pending changes the answer is what was last saved: Beta and alpha are back, and zeta
    // is missing.
    titled.includesPendingChanges = false;
    EXPECT_EQ(titles(ctx->fetch(titled)), (QStringList{"Beta", "alpha", "delta"}));
    // The request is copied, so that turning pending changes on again leaves titled as it was. The
    // unsaved insert has no row yet and shows up under a temporary ID.
    const QList<ObjectID> ids = [&] {
        FetchRequest r = titled;
        r.includesPendingChanges = true;
        return ctx->fetchIDs(r);
    }();
    EXPECT_TRUE(std::any_of(ids.begin(), ids.end(), [](const ObjectID &id) { return id.isTemporary(); }));
}

// One request is fetched again after each kind of change, so an index of pending objects left over
// from an earlier fetch would show as a wrong list.
TEST_F(ObjectStoreFetch, PendingChangesOfEachListSinceTheLastSaveOrRollback)
{
    // The pending objects a fetch sees are indexed when a fetch asks: each fetch must see the
    // changes made since the one before, and none that a save or rollback ended.
    FetchRequest pending(QStringLiteral("Event"));
    // The prefix matches both "pend 1" and "pending 1", so the object stays in the result when it
    // is renamed and the new title can be seen.
    pending.predicate = pred::Predicate::parse(u"title BEGINSWITH 'pend'");
    pending.sortDescriptors = {{QStringLiteral("title"), true}};
    pending.includesPendingChanges = true;
    auto first = ctx->insert(QStringLiteral("Event"));
    first->setValue(u"title", QStringLiteral("pend 1"));
    EXPECT_EQ(titles(ctx->fetch(pending)), QStringList{"pend 1"});
    auto second = ctx->insert(QStringLiteral("Event"));
    second->setValue(u"title", QStringLiteral("pend 2"));
    EXPECT_EQ(titles(ctx->fetch(pending)), (QStringList{"pend 1", "pend 2"}));
    ASSERT_TRUE(ctx->save());
    // After the save the first event is a stored row with a pending update and the third is a
    // pending insert. "pend 3" sorts before "pending 1" because a space comes before "i".
    first->setValue(u"title", QStringLiteral("pending 1"));
    auto third = ctx->insert(QStringLiteral("Event"));
    third->setValue(u"title", QStringLiteral("pend 3"));
    EXPECT_EQ(titles(ctx->fetch(pending)), (QStringList{"pend 2", "pend 3", "pending 1"}));
    ctx->deleteObject(second.get());
    EXPECT_EQ(titles(ctx->fetch(pending)), (QStringList{"pend 3", "pending 1"}));
    // The rollback undoes all three changes since the save: the rename of the first event, the
    // insert of the third and the deletion of the second.
    ctx->rollback();
    EXPECT_EQ(titles(ctx->fetch(pending)), (QStringList{"pend 1", "pend 2"}));
    auto fourth = ctx->insert(QStringLiteral("Event"));
    fourth->setValue(u"title", QStringLiteral("pend 4"));
    EXPECT_EQ(titles(ctx->fetch(pending)), (QStringList{"pend 1", "pend 2", "pend 4"}));
}

// Requests for dictionaries instead of objects: aggregates through SQL and in memory, distinct
// values along a key path, and the results of a request that fails.
TEST_F(ObjectStoreFetch, DictionariesAndAggregates)
{
    FetchRequest r(QStringLiteral("Item"));
    r.resultType = ResultType::Dictionaries;
    r.predicate = pred::Predicate::parse(u"calendar != nil");
    // Aggregates fold all matching items into a single row, with one entry for each description
    // under its given name. Five items have a calendar; delta has no start date, so the earliest
    // date is alpha's 100.
    r.propertiesToFetch = {
        ExpressionDescription{QStringLiteral("result"), pred::Predicate::parseExpression(u"sum:(sequence)"), AttrType::Int64},
        ExpressionDescription{QStringLiteral("max"), pred::Predicate::parseExpression(u"max:(sequence)"), AttrType::Int64},
        ExpressionDescription{QStringLiteral("min"), pred::Predicate::parseExpression(u"min:(startDateInternal)"), AttrType::Date},
        ExpressionDescription{QStringLiteral("n"), pred::Predicate::parseExpression(u"count:(sequence)"), AttrType::Int64},
    };
    km::Error err;
    QList<QVariantMap> rows = ctx->fetchDictionaries(r, &err);
    ASSERT_EQ(rows.size(), 1) << qPrintable(err.toString());
    EXPECT_EQ(rows[0].value(QStringLiteral("result")).toLongLong(), 5 + 1 + 7 + 3 + 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("max")).toLongLong(), 7);
    EXPECT_EQ(rows[0].value(QStringLiteral("min")).value<km::Date>(), km::Date(100));
    EXPECT_EQ(rows[0].value(QStringLiteral("n")).toLongLong(), 5);
    // The same through the in-memory path (a derived key makes the predicate inexact).
    r.predicate = pred::Predicate::parse(u"calendar != nil AND titleLength > 0");
    rows = ctx->fetchDictionaries(r, &err);
    ASSERT_EQ(rows.size(), 1);
    // "delta" is a task without titleLength, so "titleLength > 0" does not hold for it and its 2
    // drops out of the sum: 16 instead of 18.
    EXPECT_EQ(rows[0].value(QStringLiteral("result")).toLongLong(), 5 + 1 + 7 + 3);   // tasks have no titleLength
    EXPECT_EQ(rows[0].value(QStringLiteral("max")).toLongLong(), 7);

    FetchRequest k(QStringLiteral("Event"));
    k.resultType = ResultType::Dictionaries;
    k.propertiesToFetch = {QStringLiteral("calendar.title")};
    // The five events have the calendars Home, Home, Work, Work and none. Distinct titles reduce
    // them to three rows, the one without a title first in ascending order.
    k.returnsDistinctResults = true;
    k.sortDescriptors = {{QStringLiteral("calendar.title"), true}};
    rows = ctx->fetchDictionaries(k, &err);
    ASSERT_EQ(rows.size(), 3);
    // A nil value is left out of the dictionary, so the key is absent and not mapped to an empty
    // value.
    EXPECT_FALSE(rows[0].contains(QStringLiteral("calendar.title")));   // nil
    EXPECT_EQ(rows[1].value(QStringLiteral("calendar.title")).toString(), QStringLiteral("Home"));

    // Unknown entity or bad request: an error, no rows.
    FetchRequest bad(QStringLiteral("NoSuchEntity"));
    EXPECT_TRUE(ctx->fetch(bad, &err).isEmpty());
    EXPECT_FALSE(err.isNull());
    // A failed count is -1, which keeps it apart from a count of 0 for a valid request that
    // matches nothing.
    EXPECT_EQ(ctx->count(bad, &err), -1);
}

// A refetch normally leaves an object's known values alone; asking for a refresh takes the stored
// ones, except where the object has unsaved changes.
TEST_F(ObjectStoreFetch, RefetchedObjectsRefreshedOnRequest)
{
    FetchRequest r(QStringLiteral("Calendar"));
    r.predicate = pred::Predicate::parse(u"title == 'Home'");
    ASSERT_EQ(ctx->fetch(r).size(), 1);
    {
        // Another writer renames the calendar.
        Context other(coord);
        other.existingObject(home->objectID())->setValue(u"title", QStringLiteral("Home 2"));
        ASSERT_TRUE(other.save());
    }
    FetchRequest byID(QStringLiteral("Calendar"));
    // The calendar is looked up by identity because its stored title is now "Home 2"; a condition
    // on the old title would no longer match the row.
    byID.predicate = pred::Predicate::parse(u"SELF == %@", {QVariant::fromValue(home)});
    EXPECT_EQ(titles(ctx->fetch(byID)), QStringList{"Home"});   // the object as this context knows it
    // This change stays unsaved, so the refresh of all calendars further down meets one object
    // that it must not overwrite.
    work->setValue(u"title", QStringLiteral("Work (unsaved)"));
    byID.shouldRefreshRefetchedObjects = true;
    EXPECT_EQ(titles(ctx->fetch(byID)), QStringList{"Home 2"});
    FetchRequest all(QStringLiteral("Calendar"));
    all.shouldRefreshRefetchedObjects = true;
    all.sortDescriptors = {{QStringLiteral("title"), true}};
    EXPECT_EQ(titles(ctx->fetch(all)), (QStringList{"Home 2", "Work (unsaved)"}));   // pending change kept
}

// Compounds of many terms (far more than SQLite's expression depth of 1,000) fetch what the same
// predicate selects in memory.
TEST_F(ObjectStoreFetch, LongCompoundsThroughSqlAndMemoryAgree)
{
    using pred::Expression;
    using pred::Op;
    using pred::Predicate;
    // Builds n terms by calling make with 0 to n - 1, so each case can place its one deciding term
    // at a chosen index.
    auto terms = [](int n, const std::function<Predicate(int)> &make) {
        QList<Predicate> l;
        l.reserve(n);
        for (int i = 0; i < n; ++i)
            l.append(make(i));
        return l;
    };
    // Compares a key path with a constant. The options default to 0, a plain comparison without
    // case or diacritic folding.
    auto cmp = [](const char *key, Op op, const QVariant &v, int options = 0) {
        return Predicate::comparison(Expression::keyPath(QString::fromLatin1(key)), op, Expression::constant(v),
                                     pred::Modifier::Direct, options);
    };
    // Equalities become IN lists in SQL; other terms beyond what SQLite prepares quickly are filtered
    // in memory, which takes long under the sanitizers: fewer of them.
    const int n = 100000, m = 20000;
    // In each compound few terms matter. The first one asks for the sequences 5, 6, 7 and so on,
    // which hits alpha (5), gamma (7) and Epsilon (9). The inequalities require a value above 4
    // and exclude 10 and up, which leaves the same three. The negated one excludes 2 and up, so
    // just Beta (1) remains.
    const struct Case {
        const char *what;
        Predicate p;
        QStringList expected;
    } cases[] = {
        {"equalities on one key", Predicate::orOf(terms(n, [&](int i) { return cmp("sequence", Op::Equal, qlonglong(i + 5)); })),
         {"Epsilon", "alpha", "gamma"}},
        {"equalities on two keys",
         Predicate::orOf(terms(n, [&](int i) {
             // Odd indexes compare the title and even ones the sequence, so the two keys
             // alternate. Index 1 supplies "Beta", and index 0 supplies 9, the sequence of
             // Epsilon.
             return i % 2 ? cmp("title", Op::Equal, i == 1 ? QStringLiteral("Beta") : QStringLiteral("t%1").arg(i))
                          : cmp("sequence", Op::Equal, qlonglong(i + 9));
         })),
         {"Beta", "Epsilon"}},
        {"folded equalities", Predicate::orOf(terms(n, [&](int i) {
             // The single real title is given as "ELAN" at index 7, so it matches "élan" only if
             // both case and accent are ignored.
             return cmp("title", Op::Equal, i == 7 ? QStringLiteral("ELAN") : QString::number(i), pred::CaseInsensitive | pred::DiacriticInsensitive);
         })),
         {"élan"}},
        {"ranges", Predicate::orOf(terms(m, [&](int i) { return cmp("sequence", i == m - 1 ? Op::Greater : Op::Less, qlonglong(i == m - 1 ? 8 : -i)); })),
         {"Epsilon"}},
        {"a few ranges", Predicate::orOf(terms(1500, [&](int i) { return cmp("sequence", i ? Op::Less : Op::Greater, qlonglong(i ? -i : 8)); })),
         {"Epsilon"}},
        {"inequalities", Predicate::andOf(terms(m, [&](int i) { return cmp("sequence", i ? Op::NotEqual : Op::Greater, qlonglong(i ? i + 9 : 4)); })),
         {"Epsilon", "alpha", "gamma"}},
        {"negated equalities", Predicate::notOf(Predicate::orOf(terms(n, [&](int i) { return cmp("sequence", Op::Equal, qlonglong(i + 2)); }))),
         {"Beta"}},
    };
    // A deep compound can fail while it is prepared, so the error is checked as well as the
    // titles.
    for (const Case &c : cases) {
        FetchRequest r(QStringLiteral("Item"));
        r.predicate = c.p;
        km::Error err;
        QStringList sql = titles(ctx->fetch(r, &err));
        EXPECT_TRUE(err.isNull()) << c.what << ": " << qPrintable(err.toString());
        sql.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(titlesInMemory(*ctx, QStringLiteral("Item"), c.p), expected) << "in memory: " << c.what;
        EXPECT_EQ(sql, expected) << c.what;
    }
}

// Record entities of one table share the column of their `sourceObject` key while each points into
// another table: a note and a chore can have equal primary keys.
TEST_F(ObjectStoreFetch, ToManyThroughSharedKeyColumnMatchesOnlyItsOwnRecords)
{
    // Notes and chores have tables of their own, while both kinds of record are sub-entities of
    // Record and share its table.
    const auto model = Model::fromJson(R"({"version":"Shared 1","entities":[
      {"name":"Note","attributes":[{"name":"title","type":"string"}],
       "relationships":[{"name":"syncInfo","destination":"NoteRecord","inverse":"sourceObject","toMany":true}]},
      {"name":"Chore","attributes":[{"name":"title","type":"string"}],
       "relationships":[{"name":"syncInfo","destination":"ChoreRecord","inverse":"sourceObject","toMany":true}]},
      {"name":"Record","abstract":true,"attributes":[{"name":"title","type":"string"},{"name":"account","type":"string"}]},
      {"name":"NoteRecord","parent":"Record",
       "relationships":[{"name":"sourceObject","destination":"Note","inverse":"syncInfo"}]},
      {"name":"ChoreRecord","parent":"Record",
       "relationships":[{"name":"sourceObject","destination":"Chore","inverse":"syncInfo"}]}]})");
    ASSERT_TRUE(model);
    // The path is changed before open(), so this model gets a database of its own beside the one
    // the fixture filled.
    path = containerPath(QStringLiteral("shared.sqlite"));
    auto c = open(model);
    Context x(c);
    auto note = x.insert(QStringLiteral("Note"));
    note->setValue(u"title", QStringLiteral("note"));
    // The second note owns the note record; the first note has none. Any record found for the
    // first note must have come from the chore.
    auto bare = x.insert(QStringLiteral("Note"));
    bare->setValue(u"title", QStringLiteral("bare note"));
    auto chore = x.insert(QStringLiteral("Chore"));
    chore->setValue(u"title", QStringLiteral("chore"));
    auto choreRecord = x.insert(QStringLiteral("ChoreRecord"));
    choreRecord->setValue(u"title", QStringLiteral("chore record"));
    choreRecord->setValue(u"account", QStringLiteral("cloud"));
    choreRecord->setToOne(u"sourceObject", chore.get());
    auto noteRecord = x.insert(QStringLiteral("NoteRecord"));
    noteRecord->setValue(u"title", QStringLiteral("note record"));
    noteRecord->setValue(u"account", QStringLiteral("local"));
    noteRecord->setToOne(u"sourceObject", bare.get());
    // Primary keys are compared after the save, once all the objects have their rows.
    ASSERT_TRUE(x.save());
    // The first note and the chore have the same primary key, so the chore's record has the
    // note's key in the shared column.
    ASSERT_EQ(note->objectID().primaryKey(), chore->objectID().primaryKey());

    // The first note and the chore have the same key. Matching on the shared column alone would
    // give that note the chore's "cloud" record, so the first case would return "note" instead of
    // nothing, and the count cases would be wrong too.
    const struct Case {
        const char *entity;
        QString format;
        QVariantList args;
        QStringList expected;
    } cases[] = {
        {"Note", "ANY syncInfo.account == %@", {QStringLiteral("cloud")}, {}},
        {"Note", "syncInfo.@count == 1", {}, {"bare note"}},
        {"Note", "syncInfo.@count == 0", {}, {"note"}},
        {"Note", "SUBQUERY(syncInfo, $r, $r.account == 'local').@count > 0", {}, {"bare note"}},
        {"Chore", "ANY syncInfo.account == %@", {QStringLiteral("cloud")}, {"chore"}},
        {"Record", "sourceObject == %@", {QVariant::fromValue(chore)}, {"chore record"}},
        {"Record", "sourceObject.title == 'note'", {}, {}},
        {"ChoreRecord", "sourceObject == %@", {QVariant::fromValue(chore)}, {"chore record"}},
    };
    for (const Case &k : cases) {
        km::Error err;
        const auto p = pred::Predicate::parse(k.format, k.args, &err);
        ASSERT_TRUE(err.isNull()) << qPrintable(k.format);
        FetchRequest r{QString::fromLatin1(k.entity)};
        r.predicate = p;
        QStringList sql = titles(x.fetch(r, &err));
        EXPECT_TRUE(err.isNull()) << qPrintable(err.toString());
        sql.sort();
        // Each expected list holds at most one title, so it needs no sorting.
        EXPECT_EQ(sql, k.expected) << k.entity << ": " << qPrintable(k.format);
        EXPECT_EQ(titlesInMemory(x, QString::fromLatin1(k.entity), p), k.expected) << "in memory: " << k.entity << ": " << qPrintable(k.format);
    }
}

// A to-many read for several owners at once finds its rows through the owners' key index: in a
// table of several entities the entity test stays off its own index, which SQLite (without
// statistics) would take instead and walk every row of the entities.
TEST_F(ObjectStoreFetch, BatchedToManyOfSeveralOwnersReadsByTheirKeyIndex)
{
    // Both calendars are fetched by a new context, so their items are read in one batch for two
    // owners.
    Context fresh(coord);
    FetchRequest f(QStringLiteral("Calendar"));
    f.relationshipKeyPathsForPrefetching = {QStringLiteral("items")};
    const ObjectList calendars = fresh.fetch(f);
    ASSERT_EQ(calendars.size(), 2);
    QStringList items;
    for (const auto &c : calendars)
        for (const auto &i : c->toMany(u"items")) {
            EXPECT_FALSE(i->isFault());
            // The owner's title is part of each entry, so an item listed under the wrong calendar
            // changes the result.
            items << c->value(u"title").toString() + QLatin1Char(':') + i->value(u"title").toString();
        }
    items.sort();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Home:Beta"), QStringLiteral("Home:alpha"), QStringLiteral("Home:delta"),
                                  QStringLiteral("Work:gamma"), QString::fromUtf8("Work:élan")}));

    // The statements are looked up on the coordinator's own connection, which still holds those
    // that the fetch above prepared.
    sqlite3 *db = coord->connection()->handle();
    QStringList plans;
    // A null statement starts SQLite's walk over the connection's prepared statements, and passing
    // the current one gives the next.
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        const QString sql = QString::fromUtf8(sqlite3_sql(s));
        // Keeps the SELECTs that read the Item table under the alias t0; the plans are examined
        // for that name.
        if (!sql.startsWith(QLatin1String("SELECT")) || !sql.contains(QLatin1String("\"Item\" t0")))
            continue;
        sqlite3_stmt *plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &plan, nullptr), SQLITE_OK);
        // In the output of EXPLAIN QUERY PLAN column 3 holds the readable description of a step.
        while (sqlite3_step(plan) == SQLITE_ROW)
            plans << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
    }
    // Separates two failures: no fitting statement was found at all, or one was found but reads
    // its rows through another index.
    ASSERT_FALSE(plans.isEmpty());
    EXPECT_TRUE(std::any_of(plans.cbegin(), plans.cend(),
                            [](const QString &p) {
                                // The owners' keys one by one, or (neighbours) as one range.
                                return p.startsWith(QLatin1String("SEARCH t0 USING INDEX"))
                                       && (p.contains(QLatin1String("calendar=?"))
                                           || p.contains(QLatin1String("calendar>? AND calendar<?")));
                            }))
        << qPrintable(plans.join(QLatin1Char('\n')));
}

// A prefetch whose targets are mostly read already (the way back to the objects a path came from,
// or a relationship within one table) still reads the rows of the targets not read yet, in a few
// statements for all of them, with the values each target reads on its own.
TEST_F(ObjectStoreFetch, PrefetchReadsTheTargetsNotReadYetOnTheWayBackAndWithinOneTable)
{
    // Large enough that reading the targets one by one would far exceed the limit on statements at
    // the end of this test, which is half this number.
    constexpr int kMore = 20;
    auto root = ctx->insert(QStringLiteral("Task"));
    root->setValue(u"title", QStringLiteral("root"));
    for (int i = 0; i < kMore; ++i) {
        auto event = ctx->insert(QStringLiteral("Event"));
        event->setValue(u"title", QStringLiteral("home %1").arg(i));
        event->setToOne(u"calendar", home.get());
        auto sub = ctx->insert(QStringLiteral("Task"));
        sub->setValue(u"title", QStringLiteral("sub %1").arg(i));
        sub->setToOne(u"parentTask", root.get());
    }
    ASSERT_TRUE(ctx->save());
    // toOne names the step from the fetched object to the owner of the targets; null means the
    // fetched object is itself the owner. Home ends up with 23 items: alpha, Beta and delta from
    // the fixture and the 20 added here.
    const struct {
        const char *entity, *title, *path, *toOne, *toMany;
        int targets;
    } cases[] = {
        // alpha's calendar, then back to every item of it: alpha is read, the others are not.
        {"Item", "alpha", "calendar.items", "calendar", "items", kMore + 3},
        // A task's subtasks are rows of the task's own table.
        {"Task", "root", "subTasks", nullptr, "subTasks", kMore},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Context fresh(coord);
        Context lazy(coord);
        FetchRequest f(QString::fromLatin1(c.entity));
        km::Error err;
        f.predicate = pred::Predicate::parse(u"title == %@", {QString::fromLatin1(c.title)}, &err);
        f.relationshipKeyPathsForPrefetching = {QString::fromLatin1(c.path)};
        // The counter belongs to the class and not to one connection, so it is read directly
        // before and after the fetch. The lookups through lazy come later and do not add to the
        // difference.
        const quint64 before = SqliteConnection::statementsPrepared();
        const ObjectList found = fresh.fetch(f);
        const quint64 prepared = SqliteConnection::statementsPrepared() - before;
        ASSERT_EQ(found.size(), 1);
        ManagedObject *owner = c.toOne ? found.first()->toOne(QString::fromLatin1(c.toOne)) : found.first().get();
        ASSERT_NE(owner, nullptr);
        const ObjectList targets = owner->toMany(QString::fromLatin1(c.toMany));
        ASSERT_EQ(targets.size(), c.targets);
        for (const auto &t : targets) {
            // Whether the target was read is tested before its title is asked for in the
            // comparison.
            EXPECT_FALSE(t->isFault()) << qPrintable(t->value(u"title").toString());
            EXPECT_EQ(t->value(u"title"), lazy.existingObject(t->objectID())->value(u"title"));
        }
        // Read one by one, the targets alone would take a statement each.
        EXPECT_LT(prepared, quint64(kMore / 2));
    }
}

// Owners read together find the same members (in the same order) whether their keys are neighbours
// (one walk of their key range, the rows of others in it skipped) or far apart (looked up one by one),
// through a key column and through a join table, also after members moved between owners.
TEST_F(ObjectStoreFetch, BatchedToManyOfNeighbouringOrScatteredOwnersReadsTheirOwnMembers)
{
    // Calendars reach their items through a key column and events their tags through a join table;
    // both get twelve owners with the same pattern of member counts.
    QList<ObjectRef<>> calendars, events;
    for (int i = 0; i < 12; ++i) {
        auto c = ctx->insert(QStringLiteral("Calendar"));
        c->setValue(u"title", QStringLiteral("cal %1").arg(i));
        calendars << c;
        auto e = ctx->insert(QStringLiteral("Event"));
        e->setValue(u"title", QStringLiteral("tagged %1").arg(i));
        events << e;
    }
    // Every third owner has no members, the others some (tags not in their key order).
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < i % 3; ++k) {
            // The first member is an event and the second a task, so one calendar's items are of
            // different entities. Owner 4 gets one member, owner 5 gets two and owner 6 none.
            auto item = ctx->insert(k % 2 ? QStringLiteral("Task") : QStringLiteral("Event"));
            item->setValue(u"title", QStringLiteral("item %1.%2").arg(i).arg(k));
            item->setToOne(u"calendar", calendars[i].get());
            events[i]->addToMany(u"tags", k % 2 ? red.get() : blue.get());
        }
    ASSERT_TRUE(ctx->save());
    // The first list leaves out 2 and 6. Owner 2 has two members, so a walk over the range from 1
    // to 8 meets rows that belong to none of the requested owners. Owner 0 in the second list has
    // no members and must come out empty.
    struct Case {
        const char *name;
        QList<int> owners;
    } cases[] = {
        {"neighbours with others between", {1, 3, 4, 5, 7, 8}},
        {"scattered", {0, 11}},
        {"one", {5}},
    };
    // ID and title together, in list order, compare which members there are, their values and
    // their order in one step.
    const auto membersOf = [](const ObjectList &l) {
        QStringList out;
        for (const auto &o : l)
            out << o->objectID().uriString() + QLatin1Char(' ') + o->value(u"title").toString();
        return out;
    };
    // The unmoved state is checked first, since the moves are saved and stay for the second round.
    for (const bool moved : {false, true}) {
        if (moved) {
            // Members move between an owner and one outside the lists, and from one in between to an owner.
            const ObjectList items = calendars[10]->toMany(u"items") + calendars[5]->toMany(u"items");
            for (const auto &item : items)
                item->setToOne(u"calendar", item->toOne(u"calendar") == calendars[10].get() ? calendars[5].get() : calendars[10].get());
            // Calendar 3 had no items and gains one from calendar 2, which lies inside the key
            // range but is not in the list. Event 3 likewise gains its first tag, and event 2
            // loses one of its two.
            calendars[2]->toMany(u"items").first()->setToOne(u"calendar", calendars[3].get());
            events[3]->addToMany(u"tags", red.get());
            events[2]->removeFromMany(u"tags", events[2]->toMany(u"tags").first().get());
            // The contexts below read from the store, so the moves must be saved before they are
            // made.
            ASSERT_TRUE(ctx->save());
        }
        for (const Case &k : cases) {
            for (const bool byCalendar : {true, false}) {
                SCOPED_TRACE(std::string(k.name) + (byCalendar ? " items" : " tags") + (moved ? " after moves" : ""));
                const QList<ObjectRef<>> &owners = byCalendar ? calendars : events;
                QVariantList ids;
                for (int i : k.owners)
                    ids << QVariant::fromValue(owners[i]->objectID());
                // New contexts for each combination: one gets the members with the fetch, the
                // other reads them owner by owner, and neither has seen the data before.
                Context prefetched(coord), alone(coord);
                FetchRequest f(byCalendar ? QStringLiteral("Calendar") : QStringLiteral("Event"));
                // The list is wrapped in a QVariant so that it arrives as the one argument for the
                // single placeholder.
                f.predicate = pred::Predicate::parse(u"self IN %@", {QVariant(ids)});
                f.relationshipKeyPathsForPrefetching = {byCalendar ? QStringLiteral("items") : QStringLiteral("tags")};
                const ObjectList objs = prefetched.fetch(f);
                ASSERT_EQ(objs.size(), k.owners.size());
                for (const auto &o : objs) {
                    const ObjectList members = o->toMany(byCalendar ? u"items" : u"tags");
                    // Checked before membersOf() asks for titles, while the members are still as
                    // the fetch left them.
                    for (const auto &m : members)
                        EXPECT_FALSE(m->isFault());
                    EXPECT_EQ(membersOf(members), membersOf(alone.existingObject(o->objectID())->toMany(byCalendar ? u"items" : u"tags")))
                        << qPrintable(o->value(u"title").toString());
                }
            }
        }
    }
}

// A join table's side that keeps no order (both sides unordered, or the other side ordered) lists
// its members by key, read alone or batched for one owner, a few scattered or neighbouring ones, or
// most of the table, its members read; members added against their key order.
TEST_F(ObjectStoreFetch, UnorderedJoinTableSideListsItsMembersByKeyAloneOrBatched)
{
    // Together with the fixture's few events this makes "most events" a request for nearly the
    // whole table.
    constexpr int kEvents = 300;
    QList<ObjectRef<>> alarms, events;
    for (int i = 0; i < 6; ++i) {
        auto a = ctx->insert(QStringLiteral("Alarm"));
        a->setValue(u"relativeOffset", i * 60);
        alarms << a;
    }
    for (int i = 0; i < kEvents; ++i) {
        auto e = ctx->insert(QStringLiteral("Event"));
        e->setValue(u"title", QStringLiteral("alarmed %1").arg(i));
        // One event in four has no alarms. The others get two different ones, often the later one
        // first: event 0 adds alarm 2 and then alarm 0, and must still list them by key.
        if (i % 4 != 3)
            for (int k : {(i + 2) % 6, i % 6})
                e->addToMany(u"alarms", alarms[k].get());
        for (ManagedObject *t : i % 2 ? QList<ManagedObject *>{red.get(), blue.get()} : QList<ManagedObject *>{blue.get(), red.get()})
            e->addToMany(u"tags", t);
        events << e;
    }
    ASSERT_TRUE(ctx->save());
    // Requires strictly rising keys, so a member listed twice fails as well as one out of order.
    // Lists of no or one member pass.
    const auto byKey = [](const ObjectList &l) {
        for (qsizetype i = 1; i < l.size(); ++i)
            if (l[i - 1]->objectID().primaryKey() >= l[i]->objectID().primaryKey())
                return false;
        return true;
    };
    const auto ids = [](const ObjectList &l) {
        QStringList out;
        for (const auto &o : l)
            out << o->objectID().uriString();
        return out;
    };
    QList<int> all;
    for (int i = 0; i < kEvents; ++i)
        all << i;
    // Event 7 has no alarms (7 % 4 is 3), so the first case covers an owner without members. The
    // neighbouring events leave out 13, which has alarms that must not appear for the others.
    const struct Case {
        const char *name, *entity, *key;
        const QList<ObjectRef<>> *owners;
        QList<int> picked;
    } cases[] = {
        {"one event", "Event", "alarms", &events, {7}},
        {"scattered events", "Event", "alarms", &events, {0, 150, 299}},
        {"neighbouring events", "Event", "alarms", &events, {10, 11, 12, 14, 15}},
        {"most events", "Event", "alarms", &events, all},
        {"one alarm", "Alarm", "items", &alarms, {2}},
        {"every alarm", "Alarm", "items", &alarms, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantList picked;
        for (int i : c.picked)
            picked << QVariant::fromValue((*c.owners)[i]->objectID());
        Context prefetched(coord), alone(coord);
        FetchRequest f(QString::fromLatin1(c.entity));
        f.predicate = pred::Predicate::parse(u"self IN %@", {QVariant(picked)});
        f.relationshipKeyPathsForPrefetching = {QString::fromLatin1(c.key)};
        const ObjectList objs = prefetched.fetch(f);
        // Each picked owner must come back once, also those without members, which a read that
        // starts from the links could lose.
        ASSERT_EQ(objs.size(), c.picked.size());
        for (const auto &o : objs) {
            const ObjectList members = o->toMany(QString::fromLatin1(c.key));
            const ObjectList own = alone.existingObject(o->objectID())->toMany(QString::fromLatin1(c.key));
            // With both lists equal, the order test on the members read alone holds for the
            // batched ones too.
            EXPECT_EQ(ids(members), ids(own));
            EXPECT_TRUE(byKey(own)) << qPrintable(ids(own).join(QLatin1Char(' ')));
            for (const auto &m : members)
                EXPECT_FALSE(m->isFault());
        }
    }
    // The unordered side of an ordered join: a tag's items, every event once.
    for (ManagedObject *tag : {red.get(), blue.get()}) {
        Context prefetched(coord), alone(coord);
        FetchRequest f(QStringLiteral("Tag"));
        // The inner list is the collection for IN, here with one ID, and the outer one holds the
        // arguments of the format.
        f.predicate = pred::Predicate::parse(u"self IN %@", {QVariant(QVariantList{QVariant::fromValue(tag->objectID())})});
        f.relationshipKeyPathsForPrefetching = {QStringLiteral("items")};
        const ObjectList objs = prefetched.fetch(f);
        ASSERT_EQ(objs.size(), 1);
        const ObjectList members = objs.first()->toMany(u"items");
        const ObjectList own = alone.existingObject(tag->objectID())->toMany(u"items");
        EXPECT_EQ(ids(members), ids(own));
        EXPECT_TRUE(byKey(own));
        // At least 300, because some of the fixture's own events carry the tag as well.
        EXPECT_GE(own.size(), kEvents);
    }
}

// Without sort descriptors rows come in primary-key order, also when SQLite reads them in the order
// of an index (uids given against the insertion order), whether they come as faults or with their
// values; a limit keeps the first keys.
TEST_F(ObjectStoreFetch, UnsortedFetchesComeInKeyOrder)
{
    // This request has neither a predicate nor a sort, and its result provides the reference order
    // for the checks below.
    FetchRequest all(QStringLiteral("Item"));
    ObjectList items = ctx->fetch(all);
    ASSERT_EQ(items.size(), 7);
    const QStringList insertionOrder = titles(items);
    // The uids run against the keys: the first item gets "u7" and the last "u1", so reading by uid
    // would give exactly the reverse order.
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setValue(u"uid", QStringLiteral("u%1").arg(items.size() - i));
    ASSERT_TRUE(ctx->save());
    for (const bool faults : {true, false}) {
        // 0 asks for all rows. With 3, stopping after three rows in uid order would return the
        // last three items, where the first three are expected.
        for (const int limit : {0, 3}) {
            SCOPED_TRACE(std::string(faults ? "faults" : "rows") + ", limit " + std::to_string(limit));
            Context fresh(coord);
            FetchRequest r(QStringLiteral("Item"));
            // The range covers all uids from "u1" to "u7", so it filters nothing out but gives
            // SQLite a reason to read by uid.
            r.predicate = pred::Predicate::parse(u"uid >= 'u' AND uid <= 'v'");
            r.returnsObjectsAsFaults = faults;
            r.fetchLimit = limit;
            EXPECT_EQ(titles(fresh.fetch(r)), limit ? insertionOrder.mid(0, limit) : insertionOrder);
        }
    }
}

// The key lists bound to json_each(): every 64-bit key, as SQLite reads it back.
TEST(ObjectStoreKeyList, EveryKeyReadsBackFromJson)
{
    // The values cover zero, negative numbers, changes in the number of digits (-9, 10, 99, 100),
    // numbers beyond 32 bits and both ends of the 64-bit range. The smallest one has no positive
    // counterpart, so negating it to write its digits would overflow.
    const QList<qint64> keys{0, 7, -1, 10, 99, 100, 123456789, std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min(), -9, 4000000000LL};
    // No keys still give a valid, empty JSON array.
    EXPECT_EQ(jsonIntegerList({}), QStringLiteral("[]"));
    const QString json = jsonIntegerList(keys);
    QStringList expected;
    for (qint64 k : keys)
        expected << QString::number(k);
    // The text must be exactly the decimal numbers separated by commas, without spaces.
    EXPECT_EQ(json, QLatin1Char('[') + expected.join(QLatin1Char(',')) + QLatin1Char(']'));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM json_each(?)", -1, &s, nullptr), SQLITE_OK);
    const QByteArray text = json.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how long the
    // buffer lives.
    sqlite3_bind_text(s, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    QList<qint64> back;
    while (sqlite3_step(s) == SQLITE_ROW)
        back << sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    // Both the values and their order must survive the way through JSON.
    EXPECT_EQ(back, keys);
}

// A connection keeps the statements of the fetches it ran for the next requests alike: requests
// that differ only in what changes the SQL (a value's type, a list's length, nil, NaN, an object
// saved since, the time now() reads) still each get their own, in any order and when repeated.
TEST_F(ObjectStoreFetch, RepeatedRequestsGetTheStatementsTheirValuesNeed)
{
    const QString hostile = QStringLiteral("it's; DROP TABLE Item; --");
    const QVariant nil;
    struct Case {
        const char *entity;
        QString format;
        QVariantList args;
        QStringList expected;
    };
    // Neighbouring entries often share the format and differ just in the argument. A statement
    // kept under the format alone would answer the next entry with the wrong one: the number 5
    // finds alpha, while the text "5" must find nothing.
    const QList<Case> cases = {
        {"Item", "sequence == %@", {5}, {"alpha"}},
        {"Item", "sequence == %@", {QStringLiteral("5")}, {}},   // text never equals the stored number
        {"Item", "sequence == %@", {5.0}, {"alpha"}},
        {"Item", "sequence == %@", {nil}, {}},
        {"Item", "sequence > %@", {QStringLiteral("3")}, {}},
        {"Item", "sequence > %@", {3}, {"Epsilon", "alpha", "gamma", hostile}},
        {"Item", "sequence IN %@", {QVariant(QVariantList{5})}, {"alpha"}},
        {"Item", "sequence IN %@", {QVariant(QVariantList{5, 7})}, {"alpha", "gamma"}},
        {"Item", "sequence IN %@", {QVariant(QVariantList{})}, {}},
        {"Item", "sequence IN %@", {QVariant(QVariantList{5, QStringLiteral("7")})}, {"alpha"}},
        {"Item", "sequence IN %@", {QVariant(QVariantList{5, nil})}, {"alpha"}},
        {"Item", "title IN %@", {QStringList{QStringLiteral("alpha")}}, {"alpha"}},
        {"Item", "title IN %@", {QStringList{QStringLiteral("alpha"), QStringLiteral("Beta")}}, {"Beta", "alpha"}},
        {"Event", "startDateInternal >= %@", {QVariant::fromValue(km::Date(200))}, {"Beta", "gamma", "élan", hostile}},
        {"Event", "startDateInternal >= %@", {QVariant::fromValue(km::Date(std::nan("")))}, {}},
        {"Event", "startDateInternal >= %@", {QVariant::fromValue(km::Date(450))}, {hostile}},
        {"Item", "calendar == %@", {QVariant::fromValue(home)}, {"Beta", "alpha", "delta"}},
        {"Item", "calendar == %@", {QVariant::fromValue(work)}, {"gamma", "élan"}},
        {"Item", "calendar == %@", {nil}, {"Epsilon", hostile}},
        {"Item", "calendar IN %@", {QVariant(QVariantList{QVariant::fromValue(home)})}, {"Beta", "alpha", "delta"}},
        {"Item", "calendar IN %@", {QVariant(QVariantList{QVariant::fromValue(home), QVariant::fromValue(work)})},
         {"Beta", "alpha", "delta", "gamma", "élan"}},
    };
    // The first pass meets each request for the first time, the second repeats them in the same
    // order, and the third runs backwards so that other requests come before each one.
    for (const bool reversed : {false, false, true}) {
        for (qsizetype n = 0; n < cases.size(); ++n) {
            const Case &c = cases[reversed ? cases.size() - 1 - n : n];
            QStringList expected = c.expected;
            expected.sort();
            const QStringList got = fetchTitles(QString::fromLatin1(c.entity), c.format, c.args);
            EXPECT_EQ(got, expected) << qPrintable(c.format) << " " << qPrintable(c.args.value(0).toString())
                                     << (reversed ? " (reversed)" : "");
            // The in-memory answer uses no statement at all, so it shows whether a kept one was
            // used with the wrong values.
            EXPECT_EQ(got, titlesInMemory(*ctx, QString::fromLatin1(c.entity), pred::Predicate::parse(c.format, c.args)))
                << qPrintable(c.format);
        }
    }

    // The same object before and after it is saved: first it names no row, then its own.
    ObjectRef<> fresh = ctx->insert(QStringLiteral("Calendar"));
    fresh->setValue(u"title", QStringLiteral("Fresh"));
    // The argument holds the object and not a copy of its ID, so the same list refers to the saved
    // row once the calendar has a permanent key.
    const QVariantList freshArg{QVariant::fromValue(fresh)};
    EXPECT_EQ(fetchTitles(QStringLiteral("Item"), QStringLiteral("calendar == %@"), freshArg), QStringList());
    ASSERT_TRUE(ctx->save());
    // The calendar now has a row but still no items, so the result stays empty for a different
    // reason than before the save.
    EXPECT_EQ(fetchTitles(QStringLiteral("Item"), QStringLiteral("calendar == %@"), freshArg), QStringList());
    auto zeta = ctx->insert(QStringLiteral("Event"));
    zeta->setValue(u"title", QStringLiteral("zeta"));
    zeta->setToOne(u"calendar", fresh.get());
    ASSERT_TRUE(ctx->save());
    // The same argument now has to find the item saved in between, so neither an earlier empty
    // result nor the ID from before the save may be used again.
    EXPECT_EQ(fetchTitles(QStringLiteral("Item"), QStringLiteral("calendar == %@"), freshArg), QStringList{QStringLiteral("zeta")});
    Context other(coord);   // a fresh context: the rows alone decide
    FetchRequest byFresh(QStringLiteral("Item"));
    byFresh.predicate = pred::Predicate::parse(u"calendar == %@", freshArg);
    EXPECT_EQ(titles(other.fetch(byFresh)), QStringList{QStringLiteral("zeta")});

    // now() is read by every fetch.
    static double clock = 0;
    // The lambda captures nothing and reads the static variable, so setting clock changes what
    // now() returns without installing a new source.
    km::Date::setNowSource([] { return clock; });
    FetchRequest beforeNow(QStringLiteral("Event"));
    beforeNow.predicate = pred::Predicate::comparison(pred::Expression::keyPath(QStringLiteral("startDateInternal")), pred::Op::Less,
                                                      pred::Expression::function(QStringLiteral("now"), {}));
    QStringList seen;
    // At 150 just alpha (100) lies in the past; at 350 Beta (200) and gamma (300) join it. Going
    // back to 150 must drop them again, which would fail if a time from an earlier fetch were kept
    // with the statement.
    for (const double at : {150.0, 350.0, 150.0}) {
        clock = at;
        QStringList t = titles(ctx->fetch(beforeNow));
        t.sort();
        seen << t.join(QLatin1Char(','));
    }
    // Takes the test clock away before the check, so other tests do not run with it even if the
    // comparison fails.
    km::Date::setNowSource(nullptr);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta,alpha,gamma"), QStringLiteral("alpha")}));
}

} // namespace fetch_test
