/*
 * Checks how the object store describes a model, maps it to tables and identifies objects. The
 * model tests parse JSON or take testModel() and look up entities, attributes and relationships by
 * name; the schema test asks how relationships are stored. The ID tests open a store through the
 * fixture: a context inserts an object, save() replaces its temporary ID with a permanent one, and
 * the coordinator turns the URI back into an ID. ASSERT checks mostly stand before values that
 * later lines depend on, because a failed one leaves the test, while EXPECT lets it go on.
 */
#include "StoreTestSupport.h"

#include "platform/objectstore/Schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>
#include <vector>

using namespace km::ostore;
using namespace km::ostore::test;

TEST(ObjectStoreModel, IntrospectionAndInheritance)
{
    auto m = testModel();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->versionIdentifier(), QStringLiteral("TestModel 2"));
    const EntityDesc *item = m->entity(u"Item");
    const EntityDesc *event = m->entity(u"Event");
    const EntityDesc *occ = m->entity(u"EventOccurrence");
    const EntityDesc *project = m->entity(u"Project");
    ASSERT_TRUE(item && event && occ && project);
    EXPECT_TRUE(item->isAbstract());
    EXPECT_EQ(occ->root(), item);
    EXPECT_TRUE(occ->isKindOf(event));
    EXPECT_TRUE(project->isKindOf(u"Task"));
    EXPECT_FALSE(event->isKindOf(u"Task"));
    // With true the count covers indirect descendants too: Event, EventOccurrence, Task and
    // Project. EventOccurrence sits below Event, so counting direct children alone would give
    // fewer than 4.
    EXPECT_EQ(item->subEntities(true).size(), 4);
    // Inherited properties come first, in declaration order.
    EXPECT_EQ(event->attributes().first()->name, QStringLiteral("title"));
    EXPECT_EQ(event->attributes().last()->name, QStringLiteral("startDate"));
    EXPECT_TRUE(event->attribute(u"startDate")->transient);
    const RelationshipDesc *tags = event->relationship(u"tags");
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->toMany && tags->ordered && tags->isManyToMany());
    // The inverse belongs to the entity at the other end, so following tags to its inverse and
    // then to that one's entity arrives at Tag.
    EXPECT_EQ(tags->inverse->entity->name(), QStringLiteral("Tag"));
    EXPECT_EQ(project->relationship(u"subTasks")->deleteRule, DeleteRule::Cascade);
    EXPECT_EQ(m->entity(u"Account")->relationship(u"calendars")->deleteRule, DeleteRule::Deny);
    // Same slot numbers for inherited properties in every sub-entity.
    EXPECT_EQ(project->attribute(u"title")->index, event->attribute(u"title")->index);
}

TEST(ObjectStoreModel, NameLookupsFindEachPropertyOnlyByItsExactName)
{
    // 64 attributes and a relationship of one length that agree in their first, middle and last
    // units (one long run of collisions), a child entity adding its own, and near misses.
    QStringList names;
    QJsonArray attributes;
    for (char x = 'a'; x < 'i'; ++x)
        for (char y = 'a'; y < 'i'; ++y) {
            // Gives "pakkaq" to "phkkhq", 8 x 8 names of six units; only the units at positions 1
            // and 4 differ, so a lookup has to compare those to tell the names apart.
            names << QStringLiteral("p") + QLatin1Char(x) + QStringLiteral("kk") + QLatin1Char(y) + QStringLiteral("q");
            attributes.append(QJsonObject{{"name", names.last()}, {"type", "string"}});
        }
    // The letters z here and y below lie outside the loops' a to h, so neither name can equal a
    // generated one. The relationship points back to A itself, which saves a further entity.
    const QJsonArray relationships{QJsonObject{{"name", "pzkkzq"}, {"destination", "A"}}};
    const QJsonArray childAttributes{QJsonObject{{"name", "pykkyq"}, {"type", "int32"}}};
    const QJsonObject json{{"version", "v"},
                           {"entities", QJsonArray{QJsonObject{{"name", "A"}, {"attributes", attributes}, {"relationships", relationships}},
                                                   QJsonObject{{"name", "B"}, {"parent", "A"}, {"attributes", childAttributes}}}}};
    QString err;
    const auto m = Model::fromJson(QJsonDocument(json).toJson(), &err);
    ASSERT_TRUE(m) << err.toStdString();
    // B declares none of the 64 names itself, so its pass through the same checks shows that
    // inherited properties are found by name as well.
    for (const EntityDesc *e : {m->entity(u"A"), m->entity(u"B")}) {
        ASSERT_TRUE(e);
        for (const QString &n : std::as_const(names)) {
            const AttributeDesc *a = e->attribute(n);
            ASSERT_TRUE(a) << n.toStdString();
            EXPECT_EQ(a->name, n);
            // Attributes and relationships are looked up separately: a name that exists as one
            // kind must not be answered by the other.
            EXPECT_FALSE(e->relationship(n));
        }
        ASSERT_TRUE(e->relationship(u"pzkkzq"));
        EXPECT_EQ(e->relationship(u"pzkkzq")->name, QStringLiteral("pzkkzq"));
        EXPECT_FALSE(e->attribute(u"pzkkzq"));
        // Near misses of "pakkaq" and "pzkkzq": a wrong last unit, one unit too short, one too
        // long, a capital at the start, a capital in the middle, and the empty name.
        for (QStringView miss : {u"pzkkzz", u"pakka", u"pakkaqq", u"Pakkaq", u"paKkaq", u""})
            EXPECT_FALSE(e->attribute(miss) || e->relationship(miss)) << miss.toString().toStdString();
    }
    // Inheritance runs one way: an attribute added by the child B must not appear on its parent A.
    EXPECT_FALSE(m->entity(u"A")->attribute(u"pykkyq"));
    ASSERT_TRUE(m->entity(u"B")->attribute(u"pykkyq"));
    EXPECT_EQ(m->entity(u"B")->attribute(u"pykkyq")->type, AttrType::Int32);
}

TEST(ObjectStoreModel, NameLookupsCompareEveryUnitOfEachLength)
{
    // A name of each length from 1 to 17 units; each is asked for as it is, then with one unit
    // changed at each position in turn (the hash's units kept where they are), which must miss.
    QStringList names;
    QJsonArray attributes;
    for (int n = 1; n <= 17; ++n) {
        QString name;
        // The first letter depends on the length n, so no name is a prefix of another: n = 2 gives
        // "cj" and n = 3 gives "dkr". As 7 and 26 share no factor, the letters within one name all
        // differ.
        for (int k = 0; k < n; ++k)
            name += QLatin1Char(char('a' + (k * 7 + n) % 26));
        names << name;
        attributes.append(QJsonObject{{"name", name}, {"type", "string"}});
    }
    const QJsonObject json{{"version", "v"}, {"entities", QJsonArray{QJsonObject{{"name", "A"}, {"attributes", attributes}}}}};
    QString err;
    const auto m = Model::fromJson(QJsonDocument(json).toJson(), &err);
    ASSERT_TRUE(m) << err.toStdString();
    const EntityDesc *e = m->entity(u"A");
    ASSERT_TRUE(e);
    for (const QString &name : std::as_const(names)) {
        const QString copy(name.constData(), name.size());   // other storage than the model's
        ASSERT_TRUE(e->attribute(copy)) << name.toStdString();
        EXPECT_EQ(e->attribute(copy)->name, name);
        for (qsizetype k = 0; k < name.size(); ++k) {
            QString near = copy;
            // Flips a bit above the low byte, so 'b' (0x62) becomes 0x162. A comparison that
            // looked at low bytes only would still match, and the result is never a letter that
            // another name uses.
            near[k] = QChar(near[k].unicode() ^ 0x100);
            EXPECT_FALSE(e->attribute(near)) << name.toStdString() << " changed at " << k;
        }
        // Dropping the last unit must miss although a name of that length exists: "dkr" becomes
        // "dk", while the two-unit name is "cj". For the one-unit name this asks for an empty
        // view.
        EXPECT_FALSE(e->attribute(QStringView(copy).chopped(1))) << name.toStdString();
    }
}

TEST(ObjectStoreModel, SchemaMapsEachRelationshipKind)
{
    // The schema and the lookups below take their model from separate testModel() calls, so a
    // descriptor obtained through m has to be accepted by s.
    Schema s(testModel(), {});
    auto m = testModel();
    // Dereferences the entity without a check, so the names passed in must exist in the test
    // model.
    auto rel = [&](const char *e, const char *r) { return m->entity(QString::fromLatin1(e))->relationship(QString::fromLatin1(r)); };
    EXPECT_EQ(s.mapping(rel("Item", "calendar")).storage, RelStorage::ForeignKey);
    EXPECT_EQ(s.mapping(rel("Calendar", "items")).storage, RelStorage::InverseForeignKey);
    EXPECT_EQ(s.mapping(rel("Item", "tags")).storage, RelStorage::JoinTable);
    // Both ends of a many-to-many relationship must name the same join table, or links written
    // from one side would not be seen from the other.
    EXPECT_EQ(s.mapping(rel("Tag", "items")).joinTable, s.mapping(rel("Item", "tags")).joinTable);
    EXPECT_EQ(s.mapping(rel("Item", "alarms")).storage, RelStorage::JoinTable);
    // One-to-one: exactly one side keeps the key.
    const bool a = s.mapping(rel("Item", "notes")).storage == RelStorage::ForeignKey;
    const bool b = s.mapping(rel("Note", "item")).storage == RelStorage::ForeignKey;
    // Equal values would mean either two keys that could disagree or no key at all; which side
    // holds it is left open.
    EXPECT_NE(a, b);
    // Sub-entities share their root's table.
    EXPECT_EQ(Schema::tableName(m->entity(u"Project")), QStringLiteral("\"Item\""));
}

TEST(ObjectStoreModel, RejectsBadModels)
{
    // Each entry aims at the one rule named in what, which is also printed on failure. In the
    // "inverse not pointing back" case every named relationship exists, but r names s as its
    // inverse while s names t.
    struct Case {
        const char *what;
        const char *json;
    } cases[] = {
        {"not json", "{"},
        {"no version", R"({"entities":[{"name":"A"}]})"},
        {"no entities", R"({"version":"v"})"},
        {"bad entity name", R"({"version":"v","entities":[{"name":"A; DROP"}]})"},
        {"reserved attribute name", R"({"version":"v","entities":[{"name":"A","attributes":[{"name":"_pk","type":"int64"}]}]})"},
        {"unknown type", R"({"version":"v","entities":[{"name":"A","attributes":[{"name":"x","type":"money"}]}]})"},
        {"default of wrong type", R"({"version":"v","entities":[{"name":"A","attributes":[{"name":"x","type":"int32","default":"a"}]}]})"},
        {"unknown parent", R"({"version":"v","entities":[{"name":"A","parent":"B"}]})"},
        {"cycle", R"({"version":"v","entities":[{"name":"A","parent":"B"},{"name":"B","parent":"A"}]})"},
        {"unknown destination", R"({"version":"v","entities":[{"name":"A","relationships":[{"name":"r","destination":"B"}]}]})"},
        {"missing inverse", R"({"version":"v","entities":[{"name":"A","relationships":[{"name":"r","destination":"A","inverse":"q"}]}]})"},
        {"inverse not pointing back",
         R"({"version":"v","entities":[{"name":"A","relationships":[{"name":"r","destination":"B","inverse":"s"},{"name":"t","destination":"B","inverse":"s"}]},
             {"name":"B","relationships":[{"name":"s","destination":"A","inverse":"t"}]}]})"},
        {"redeclared in child",
         R"({"version":"v","entities":[{"name":"A","attributes":[{"name":"x","type":"string"}]},{"name":"B","parent":"A","attributes":[{"name":"x","type":"string"}]}]})"},
        {"ordered to-one", R"({"version":"v","entities":[{"name":"A","relationships":[{"name":"r","destination":"A","ordered":true}]}]})"},
        {"bad delete rule", R"({"version":"v","entities":[{"name":"A","relationships":[{"name":"r","destination":"A","deleteRule":"explode"}]}]})"},
        {"index on unknown column", R"({"version":"v","entities":[{"name":"A","indexes":[["nope"]]}]})"},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // check that this one reported an error.
        QString err;
        EXPECT_FALSE(Model::fromJson(QByteArray(c.json), &err)) << c.what;
        EXPECT_FALSE(err.isEmpty()) << c.what;
    }
}

// Adds nothing to StoreTest but a suite name of its own for the ID tests.
class ObjectStoreIDs : public StoreTest {};

TEST_F(ObjectStoreIDs, UriRoundTripAndParseChecks)
{
    auto coord = open();
    Context ctx(coord);
    auto ev = ctx.insert(QStringLiteral("EventOccurrence"));
    // Has to be read before save(): afterwards the same object reports its permanent ID.
    const QString temp = ev->objectID().uriString();
    EXPECT_TRUE(ev->objectID().isTemporary());
    EXPECT_TRUE(temp.startsWith(QStringLiteral("x-coredata:///EventOccurrence/t"))) << qPrintable(temp);
    ASSERT_TRUE(ctx.save());
    const ObjectID id = ev->objectID();
    EXPECT_FALSE(id.isTemporary());
    const QString uri = id.uriString();
    EXPECT_EQ(uri, QStringLiteral("x-coredata://%1/EventOccurrence/p%2").arg(coord->storeUuid()).arg(id.primaryKey()));
    km::Error err;
    const ObjectID back = coord->objectIDForURI(id.uriRepresentation(), &err);
    EXPECT_EQ(back, id);
    EXPECT_EQ(back.entity()->name(), QStringLiteral("EventOccurrence"));
    EXPECT_EQ(qHash(back), qHash(id));

    const QString store = coord->storeUuid();
    const QString other = QStringLiteral("00000000-0000-0000-0000-000000000001");
    // Covers the wrong scheme, store, entity and key. p99999999999999999999 exceeds the largest
    // qint64, 9223372036854775807, and must not wrap to some valid key. A temporary URI is refused
    // even with a well-formed UUID. The trailing newline matters because a regular expression
    // ending in $ can match just before it.
    const QStringList bad = {
        QString(),
        QStringLiteral("x-coredata:"),
        QStringLiteral("http://%1/Event/p1").arg(store),
        QStringLiteral("x-coredata://%1/Event/p1").arg(other),
        QStringLiteral("x-coredata://%1/NoSuchEntity/p1").arg(store),
        QStringLiteral("x-coredata://%1/Event/p0").arg(store),
        QStringLiteral("x-coredata://%1/Event/p-3").arg(store),
        QStringLiteral("x-coredata://%1/Event/pabc").arg(store),
        QStringLiteral("x-coredata://%1/Event/p1/extra").arg(store),
        QStringLiteral("x-coredata://%1/Event/p1'; DROP TABLE Item; --").arg(store),
        QStringLiteral("x-coredata://%1/Event/p99999999999999999999").arg(store),
        QStringLiteral("x-coredata:///Event/t%1").arg(other),
        QStringLiteral("x-coredata://%1/Event/p1\n").arg(store),
    };
    for (const QString &u : bad) {
        km::Error e;
        EXPECT_TRUE(coord->objectIDForURIString(u, &e).isNull()) << qPrintable(u);
        EXPECT_EQ(e.code(), GenericError) << qPrintable(u);
    }
    // A well-formed URI of a row that does not exist parses, but gives no object.
    const ObjectID missing = coord->objectIDForURIString(QStringLiteral("x-coredata://%1/Event/p777").arg(store));
    ASSERT_FALSE(missing.isNull());
    km::Error e;
    EXPECT_FALSE(ctx.existingObject(missing, &e));
    // A different code from the GenericError of a malformed URI, so callers can tell a missing row
    // from bad text.
    EXPECT_EQ(e.code(), ObjectInaccessible);
}

TEST_F(ObjectStoreIDs, IdsCompareByStoreTextAndKeyWhicheverStringOrThreadMadeThem)
{
    auto coord = open();
    const EntityDesc *event = coord->model()->entity(QStringLiteral("Event"));
    const EntityDesc *occurrence = coord->model()->entity(QStringLiteral("EventOccurrence"));
    const EntityDesc *tag = coord->model()->entity(QStringLiteral("Tag"));
    const QString store = coord->storeUuid();
    const QString copy(store.constData(), store.size());   // the same text in a buffer of its own
    const QString other = QStringLiteral("00000000-0000-0000-0000-000000000001");
    // If both strings shared one buffer, the equal cases below could pass by comparing pointers
    // and would prove nothing about the text.
    ASSERT_NE(copy.constData(), store.constData());
    const auto id = [](const EntityDesc *e, const QString &s, qint64 pk) { return ObjectID::permanent(e, s, pk); };
    struct Case {
        const char *what;
        ObjectID a, b;
        bool equal;
    };
    // Equality goes by root entity, store text and key. Event and EventOccurrence both have Item
    // as root, so key 5 means the same row for either; Tag has another root, so its key 5 is a
    // different row.
    const Case cases[] = {
        {"the same store text in another string", id(event, store, 5), id(event, copy, 5), true},
        {"a sub-entity of the same root", id(event, store, 5), id(occurrence, copy, 5), true},
        {"another store", id(event, store, 5), id(event, other, 5), false},
        {"another key", id(event, store, 5), id(event, copy, 6), false},
        {"another root entity", id(event, store, 5), id(tag, store, 5), false},
        {"a null and an empty store", id(event, QString(), 5), id(event, QString(QLatin1String("")), 5), true},
        {"an empty store and a store", id(event, QString(QLatin1String("")), 5), id(event, store, 5), false},
        {"no ID and an ID", ObjectID(), id(event, store, 5), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // Equal IDs must hash alike under the same seed, or a hash container would lose them.
        // Unequal IDs may collide, so nothing is asked of their hashes.
        if (c.equal) {
            EXPECT_EQ(qHash(c.a, 7), qHash(c.b, 7));
        }
        // Only rules out that each sorts before the other; it does not require unequal IDs to have
        // an order.
        EXPECT_FALSE(c.a < c.b && c.b < c.a);
    }
    EXPECT_EQ(id(event, copy, 5).storeUuid(), store);
    EXPECT_EQ(id(event, other, 5).storeUuid(), other);
    EXPECT_TRUE(id(event, QString(), 5).storeUuid().isEmpty());
    EXPECT_EQ(id(event, copy, 5).uriString(), QStringLiteral("x-coredata://%1/Event/p5").arg(store));
    // The coordinator accepts only URIs of its own store, so the other store's UUID is swapped for
    // this one before parsing. The entity in the text must survive the trip along with the key.
    EXPECT_EQ(coord->objectIDForURIString(id(occurrence, other, 5).uriString().replace(other, store)),
              id(occurrence, store, 5));

    // Threads make IDs of their own store strings at once: each equals the one made here from another
    // string of the same text, and keeps its own store's text.
    std::vector<ObjectID> sameStore(8), ownStore(8);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads run; the rest is by
    // reference and outlives them. Each thread writes only element t of vectors already at full
    // size, so those writes need no lock.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Runs 201 times, and 200 % 3 is 2, so thread 3 ends with "store-3-2". The repeated
            // names make threads ask for texts used before as well as new ones.
            for (int i = 0; i <= 200; ++i) {   // the last one of store-<t>-2
                sameStore[t] = id(event, QString(store.constData(), store.size()), 9);
                ownStore[t] = id(event, QStringLiteral("store-%1-%2").arg(t).arg(i % 3), 9);
            }
        });
    // The results may be read only after every join; before that a thread could still be writing
    // its element.
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(sameStore[t], id(event, store, 9));
        EXPECT_EQ(ownStore[t].storeUuid(), QStringLiteral("store-%1-2").arg(t));
        EXPECT_EQ(ownStore[t], id(event, QStringLiteral("store-%1-2").arg(t), 9));
        EXPECT_NE(ownStore[t], id(event, store, 9));
    }

    // Temporary IDs: each its own, ordered as made, with keys in the same order.
    const ObjectID t1 = ObjectID::temporary(event), t2 = ObjectID::temporary(event);
    EXPECT_TRUE(t1.isTemporary() && t2.isTemporary());
    EXPECT_NE(t1, t2);
    EXPECT_EQ(t1, ObjectID(t1));
    EXPECT_TRUE(t1 < t2 && !(t2 < t1));
    EXPECT_FALSE(t1.temporaryKey().isNull());
    EXPECT_NE(t1.temporaryKey(), t2.temporaryKey());
    EXPECT_LT(t1.temporaryKey(), t2.temporaryKey());
    EXPECT_TRUE(t1.storeUuid().isEmpty());
    // The key appears in upper case and without braces, and the store part of the URI stays empty
    // because a temporary ID belongs to no store yet.
    EXPECT_EQ(t1.uriString(),
              QStringLiteral("x-coredata:///Event/t%1").arg(t1.temporaryKey().toString(QUuid::WithoutBraces).toUpper()));
    // A temporary ID must stay distinct from a permanent one even at key 0, a value that URI
    // parsing refuses.
    EXPECT_NE(t1, id(event, store, 0));
}

TEST_F(ObjectStoreIDs, IdsStableAcrossReopenAndNeverReused)
{
    // Kept outside the block so that they outlast the first coordinator and context; the second
    // open() then has to recognise the URI from what was stored.
    QString uri;
    qint64 firstPk = 0;
    {
        auto coord = open();
        Context ctx(coord);
        auto a = ctx.insert(QStringLiteral("Tag"));
        auto b = ctx.insert(QStringLiteral("Tag"));
        a->setValue(u"title", QStringLiteral("a"));
        b->setValue(u"title", QStringLiteral("b"));
        ASSERT_TRUE(ctx.save());
        // URI and key are taken after the first save, when they are permanent, and before the
        // object is deleted.
        uri = b->objectID().uriString();
        firstPk = b->objectID().primaryKey();
        ctx.deleteObject(b.get());
        ASSERT_TRUE(ctx.save());
    }
    auto coord = open();
    Context ctx(coord);
    const ObjectID id = coord->objectIDForURIString(uri);
    // Parsing does not need the row: the URI of the deleted tag still gives an ID, and only
    // existingObject() finds nothing behind it.
    ASSERT_FALSE(id.isNull());
    EXPECT_FALSE(ctx.existingObject(id));
    // Were the first keys 1 and 2, choosing the highest remaining key plus one would hand out 2
    // again; the new tag must get at least 3.
    auto c = ctx.insert(QStringLiteral("Tag"));
    ASSERT_TRUE(ctx.save());
    // The key of a deleted row is not handed out again, so an old URI never names a new object.
    EXPECT_GT(c->objectID().primaryKey(), firstPk);
}
