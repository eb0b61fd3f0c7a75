// Finding objects by ID after saves of every size: the saved objects of one root are kept as a run of
// consecutive keys when there are many, in the hash otherwise, and both must answer alike.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace km::ostore;
using namespace km::ostore::test;

namespace registry_test {

class ObjectStoreRegistry : public StoreTest {
protected:
    // n objects of the Item root (events and tasks in turn) and n tags, inserted interleaved.
    static ObjectList insertMixed(Context &ctx, int n, const QString &prefix)
    {
        ObjectList l;
        for (int i = 0; i < n; ++i) {
            l << ctx.insert(i % 2 ? QStringLiteral("Task") : QStringLiteral("Event"));
            l.last()->setValue(u"title", QStringLiteral("%1 item %2").arg(prefix).arg(i));
            l << ctx.insert(QStringLiteral("Tag"));
            l.last()->setValue(u"title", QStringLiteral("%1 tag %2").arg(prefix).arg(i));
        }
        return l;
    }
};

TEST_F(ObjectStoreRegistry, SavedObjectsAreFoundByTheirIDsAfterSavesOfEverySize)
{
    constexpr int run = int(ObjectRegistry::kMinRun);
    for (int n : {1, run / 2 - 1, run / 2, run - 1, run, 300}) {
        SCOPED_TRACE(n);
        path = containerPath(QStringLiteral("store-%1.sqlite").arg(n));
        auto coord = open();
        Context ctx(coord);
        const ObjectList first = insertMixed(ctx, n, QStringLiteral("a"));
        ASSERT_TRUE(ctx.save());
        // A second save goes on from the first one's keys.
        const ObjectList second = insertMixed(ctx, n, QStringLiteral("b"));
        ASSERT_TRUE(ctx.save());
        const ObjectList all = first + second;
        EXPECT_EQ(ctx.registeredObjects().size(), all.size());
        for (const auto &o : all) {
            const ObjectID id = o->objectID();
            ASSERT_FALSE(id.isTemporary());
            EXPECT_EQ(ctx.registeredObject(id), o);
            EXPECT_EQ(ctx.fault(id), o);
            EXPECT_EQ(ctx.existingObject(id), o);
        }
        // A tag and an event with the same key are different objects; a key no save gave is nobody's.
        const qint64 pk = first[0]->objectID().primaryKey();
        EXPECT_EQ(ctx.registeredObject(coord->objectID(testModel()->entity(u"Tag"), pk))->value(u"title").toString(),
                  QStringLiteral("a tag 0"));
        EXPECT_EQ(ctx.registeredObject(coord->objectID(testModel()->entity(u"Event"), pk))->value(u"title").toString(),
                  QStringLiteral("a item 0"));
        EXPECT_FALSE(ctx.registeredObject(coord->objectID(testModel()->entity(u"Tag"), 2 * n + 1)));

        // Objects deleted leave the others where they are.
        ObjectList kept;
        QList<ObjectID> deleted;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (i % 3 == 0) {
                deleted << all[i]->objectID();
                ctx.deleteObject(all[i].get());
            } else {
                kept << all[i];
            }
        }
        ASSERT_TRUE(ctx.save());
        for (const ObjectID &id : deleted)
            EXPECT_FALSE(ctx.registeredObject(id));
        for (const auto &o : kept)
            EXPECT_EQ(ctx.registeredObject(o->objectID()), o);
        EXPECT_EQ(ctx.registeredObjects().size(), kept.size());
    }
}

TEST_F(ObjectStoreRegistry, ForgottenSavedObjectsAreReadAgainAndResetLetsGoOfAll)
{
    auto coord = open();
    QList<ObjectID> ids;
    {
        Context ctx(coord);
        ObjectList saved = insertMixed(ctx, 200, QStringLiteral("x"));
        ASSERT_TRUE(ctx.save());
        for (const auto &o : saved)
            ids << o->objectID();
        const QList<ObjectID> half = ids.mid(0, ids.size() / 2);
        const ObjectRef<> stillHeld = saved[1];
        saved.clear();
        // Only the objects nothing else holds go; a forgotten one is read back as a new object.
        EXPECT_EQ(ctx.forgetUnused(half), half.size() - 1);
        EXPECT_EQ(ctx.registeredObject(half[1]), stillHeld);
        EXPECT_FALSE(ctx.registeredObject(half[0]));
        const ObjectRef<> again = ctx.existingObject(half[0]);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->value(u"title").toString(), QStringLiteral("x item 0"));
        EXPECT_EQ(ctx.registeredObject(half[0]), again);
        EXPECT_EQ(ctx.registeredObjects().size(), ids.size() - half.size() + 2);
        ctx.reset();
        EXPECT_TRUE(ctx.registeredObjects().isEmpty());
        EXPECT_FALSE(ctx.registeredObject(ids.last()));
        EXPECT_FALSE(stillHeld->context());
    }
    // Every row is there for a new context.
    Context reader(coord);
    EXPECT_EQ(reader.existingObjects(ids).size(), ids.size());
}

TEST_F(ObjectStoreRegistry, AFaultMadeForAKeyBeforeItsRowIsReplacedByTheObjectSavedWithIt)
{
    auto coord = open();
    Context ctx(coord);
    const ObjectList before = insertMixed(ctx, 10, QStringLiteral("p"));
    ASSERT_TRUE(ctx.save());
    // The Item root gave keys 1-10; the next save of 200 items gives 11-210.
    const ObjectID early = coord->objectID(testModel()->entity(u"Event"), 60);
    const ObjectRef<> stale = ctx.fault(early);
    ASSERT_TRUE(stale);
    const ObjectList later = insertMixed(ctx, 200, QStringLiteral("q"));
    ASSERT_TRUE(ctx.save());
    ObjectRef<> savedWithKey;
    for (const auto &o : later)
        if (o->objectID() == early)
            savedWithKey = o;
    ASSERT_TRUE(savedWithKey);
    EXPECT_EQ(ctx.registeredObject(early), savedWithKey);
    EXPECT_EQ(ctx.fault(early), savedWithKey);
    for (const auto &o : later)
        EXPECT_EQ(ctx.registeredObject(o->objectID()), o);
    EXPECT_EQ(ctx.registeredObjects().size(), before.size() + later.size());
}

} // namespace registry_test

namespace registry_test {

// Faults of many keys of two roots (the same keys in both) live in the registry's hash; letting
// go of some in a scattered order moves others in the table, and each must still be found by its
// own ID only.
TEST_F(ObjectStoreRegistry, FaultsStayFoundWhileOthersOfTheHashAreLetGo)
{
    auto coord = open();
    Context ctx(coord);
    const EntityDesc *roots[] = {testModel()->entity(u"Event"), testModel()->entity(u"Tag")};
    constexpr int n = 3000;
    QList<ObjectID> ids;
    for (int k = 1; k <= n; ++k)
        for (const EntityDesc *e : roots) {
            const ObjectID id = coord->objectID(e, k);
            ASSERT_TRUE(ctx.fault(id));
            ids << id;
        }
    // A subclass's ID names the same object as its root's.
    EXPECT_EQ(ctx.registeredObject(coord->objectID(testModel()->entity(u"Task"), 7)), ctx.registeredObject(ids[2 * 6]));
    const auto forgotten = [](qsizetype i) { return (i * 7919) % 5 < 2; };
    QList<ObjectID> letGo;
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (forgotten(i))
            letGo << ids[i];
    EXPECT_EQ(ctx.forgetUnused(letGo), letGo.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const ObjectRef<> o = ctx.registeredObject(ids[i]);
        if (forgotten(i)) {
            EXPECT_FALSE(o) << i;
            continue;
        }
        ++kept;
        ASSERT_TRUE(o) << i;
        EXPECT_EQ(o->objectID(), ids[i]);
        EXPECT_EQ(o->objectID().entity()->root(), ids[i].entity()->root());
    }
    EXPECT_EQ(ctx.registeredObjects().size(), kept);
    // Registered again: new faults, found as the others.
    for (const ObjectID &id : letGo)
        ASSERT_TRUE(ctx.fault(id));
    for (const ObjectID &id : ids)
        EXPECT_EQ(ctx.registeredObject(id)->objectID(), id);
    EXPECT_EQ(ctx.registeredObjects().size(), ids.size());
    ctx.reset();
    EXPECT_TRUE(ctx.registeredObjects().isEmpty());
    EXPECT_FALSE(ctx.registeredObject(ids.first()));
}

} // namespace registry_test

namespace registry_test {

// A context outlives its store being closed and opened again: its IDs are not the store's while it
// is closed, and its reads after the reopening go through the new connection (the one it used
// before is gone).
TEST_F(ObjectStoreRegistry, AContextReadsThroughTheNewConnectionAfterTheStoreIsReopened)
{
    auto coord = open();
    Context ctx(coord);
    const ObjectList saved = insertMixed(ctx, 3, QStringLiteral("r"));
    ASSERT_TRUE(ctx.save());
    const ObjectID id = saved[0]->objectID();
    ctx.reset();
    ASSERT_TRUE(ctx.existingObject(id));

    coord->removeStores();
    ctx.reset();
    km::Error err;
    EXPECT_FALSE(ctx.existingObject(id, &err));
    EXPECT_EQ(err.code(), ObjectInaccessible);
    EXPECT_FALSE(ctx.registeredObject(id));

    ASSERT_TRUE(coord->addSqliteStore(path));
    const ObjectRef<> again = ctx.existingObject(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value(u"title").toString(), QStringLiteral("r item 0"));
    EXPECT_EQ(coord->objectID(id.entity(), id.primaryKey()), id);
}

} // namespace registry_test
