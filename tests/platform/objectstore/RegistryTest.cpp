// Finding objects by ID after saves of every size: the saved objects of one root are kept as a run of
// consecutive keys when there are many, in the hash otherwise, and both must answer alike.
#include "StoreTestSupport.h"

#include "platform/objectstore/ObjectRegistry.h"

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

namespace registry_test {

// findOrMake finds the empty slot of a new key in its one probe and puts the object there, unless
// make() changed the table meanwhile (registered or let go of objects, or made it grow): then the
// slot is looked for again. Every key must be found afterwards, each with its own object.
TEST_F(ObjectStoreRegistry, AnObjectMadeWhileTheTableChangesIsRegisteredWhereItIsFound)
{
    auto coord = open();
    Context ctx(coord);
    const EntityDesc *event = testModel()->entity(u"Event");
    const auto id = [&](int k) { return coord->objectID(event, k); };
    // Objects of their own IDs, registered nowhere else that matters here.
    const auto object = [&](int k) { return ctx.fault(id(k)); };
    enum class Meanwhile { Nothing, Registers, LetsGo, Grows };
    for (const Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Registers, Meanwhile::LetsGo, Meanwhile::Grows}) {
        SCOPED_TRACE(int(meanwhile));
        ObjectRegistry reg;
        // 6 keys of 16 slots: two more fit without the table growing.
        for (int k = 1; k <= 6; ++k)
            reg.insert(id(k), object(k));
        const ObjectRef<> made = object(100);
        ObjectRef<> other;
        const ObjectRef<> found = reg.findOrMake(id(100), [&] {
            switch (meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::Registers:
                reg.insert(id(101), other = object(101));
                break;
            case Meanwhile::LetsGo:
                reg.remove(id(3));
                break;
            case Meanwhile::Grows:
                for (int k = 200; k < 240; ++k)
                    reg.insert(id(k), object(k));
                break;
            }
            return made;
        });
        EXPECT_EQ(found, made);
        EXPECT_EQ(reg.find(id(100)), made.get());
        // Found again, not made again.
        EXPECT_EQ(reg.findOrMake(id(100), [] { return ObjectRef<>(); }), made);
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(reg.find(id(k)), meanwhile == Meanwhile::LetsGo && k == 3 ? nullptr : object(k).get()) << k;
        if (other)
            EXPECT_EQ(reg.find(id(101)), other.get());
        if (meanwhile == Meanwhile::Grows)
            for (int k = 200; k < 240; ++k)
                EXPECT_EQ(reg.find(id(k)), object(k).get()) << k;
        // A make() that gives nothing registers nothing.
        EXPECT_FALSE(reg.findOrMake(id(300), [] { return ObjectRef<>(); }));
        EXPECT_FALSE(reg.contains(id(300)));
        const qsizetype expected = 7 + (meanwhile == Meanwhile::Registers) - (meanwhile == Meanwhile::LetsGo)
                                   + (meanwhile == Meanwhile::Grows ? 40 : 0);
        EXPECT_EQ(reg.size(), expected);
        reg.clear();
    }
}

} // namespace registry_test
