#include "StoreTestSupport.h"

#include "platform/base/Date.h"
#include "platform/objectstore/FetchRequest.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <thread>

using namespace km::ostore;
using namespace km::ostore::test;

namespace context_test {

// Records the hooks it sees, in order, into a shared log.
QStringList g_hooks;

class HookTask : public ManagedObject {
public:
    QString tag() const { return primitiveValue(u"title").toString(); }
    void awakeFromInsert() override
    {
        g_hooks << QStringLiteral("awakeFromInsert");
        setPrimitiveValue(u"sequence", 1);
    }
    void awakeFromFetch() override
    {
        g_hooks << QStringLiteral("awakeFromFetch:") + tag();
        // Rebuilding a transient and a quiet write here do not make the object dirty.
        setPrimitiveValue(u"displayTitle", QStringLiteral("[") + tag() + QStringLiteral("]"));
    }
    void awakeFromRefresh() override { g_hooks << QStringLiteral("awakeFromRefresh:") + tag(); }
    void prepareForDeletion() override
    {
        // Relationships are still intact here.
        const auto parent = toOne(u"parentTask");
        g_hooks << QStringLiteral("prepareForDeletion:%1 parent=%2 subs=%3")
                       .arg(tag(), parent ? parent->value(u"title").toString() : QStringLiteral("-"))
                       .arg(countOf(u"subTasks"));
    }
    void willSave() override
    {
        g_hooks << QStringLiteral("willSave:") + tag();
        if (!isDeleted())
            setPrimitiveValue(u"sequence", primitiveValue(u"sequence").toLongLong() + 1);
    }
    void didSave() override { g_hooks << QStringLiteral("didSave:") + tag(); }
    void relationshipDidChange(const RelationshipChange &c) override
    {
        g_hooks << QStringLiteral("rel:%1.%2 kind=%3%4").arg(tag(), c.key).arg(int(c.kind)).arg(c.viaInverse ? " inverse" : "");
    }
};

class ObjectStoreContext : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        g_hooks.clear();
    }
};

TEST_F(ObjectStoreContext, GraphInsertSaveReopen)
{
    const km::Date start(700000000.25);
    QString calUri, eventUri, taskUri;
    {
        auto coord = open();
        Context ctx(coord);
        auto cal = ctx.insert(QStringLiteral("Calendar"));
        cal->setValue(u"title", QStringLiteral("Home"));
        cal->setValue(u"color", QVariantMap{{QStringLiteral("r"), 0.5}, {QStringLiteral("name"), QStringLiteral("teal")}});
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"title", QStringLiteral("Dentist"));
        ev->setValue(u"startDateInternal", QVariant::fromValue(start));
        ev->setValue(u"isAllDay", true);
        ev->setValue(u"startDate", QVariant::fromValue(start));   // transient: not stored
        ev->setValue(u"uid", QString(QLatin1String("")));          // empty, not nil
        ev->setValue(u"priorityCode", QStringLiteral("A1"));
        ev->setToOne(u"calendar", cal.get());
        QList<ObjectRef<>> tags;
        for (const char *t : {"zeta", "alpha", "mid"}) {
            auto tag = ctx.insert(QStringLiteral("Tag"));
            tag->setValue(u"title", QString::fromLatin1(t));
            tags.append(tag);
        }
        ev->setToMany(u"tags", tags);
        auto alarm = ctx.insert(QStringLiteral("Alarm"));
        alarm->setValue(u"relativeOffset", -900.5);
        alarm->setValue(u"ratio", 0.25f);
        alarm->setValue(u"token", QUuid::fromString(QStringLiteral("{12345678-1234-1234-1234-123456789abc}")));
        alarm->setValue(u"payload", QByteArray("\x00\x01\xff", 3));
        ev->addToMany(u"alarms", alarm.get());
        auto note = ctx.insert(QStringLiteral("Note"));
        note->setValue(u"body", QStringLiteral("bring card"));
        ev->setToOne(u"notes", note.get());
        auto parent = ctx.insert(QStringLiteral("Project"));
        parent->setValue(u"title", QStringLiteral("Move"));
        auto task = ctx.insert(QStringLiteral("Task"));
        task->setValue(u"title", QStringLiteral("Pack"));
        task->setToOne(u"parentTask", parent.get());
        task->addToMany(u"alarms", alarm.get());   // alarm shared by two items
        EXPECT_EQ(alarm->countOf(u"items"), 2);
        ASSERT_TRUE(ctx.save());
        calUri = cal->objectID().uriString();
        eventUri = ev->objectID().uriString();
        taskUri = task->objectID().uriString();
    }
    auto coord = open();
    Context ctx(coord);
    auto ev = ctx.existingObject(coord->objectIDForURIString(eventUri));
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->entity()->name(), QStringLiteral("Event"));
    EXPECT_EQ(ev->value(u"title").toString(), QStringLiteral("Dentist"));
    EXPECT_EQ(ev->value(u"startDateInternal").value<km::Date>(), start);   // exact double
    EXPECT_EQ(ev->value(u"isAllDay").metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(ev->value(u"isAllDay").toBool());
    EXPECT_FALSE(ev->value(u"startDate").isValid());
    EXPECT_TRUE(ev->value(u"uid").isValid());
    EXPECT_TRUE(ev->value(u"uid").toString().isEmpty());
    EXPECT_FALSE(ev->value(u"createdDate").isValid());
    EXPECT_EQ(ev->value(u"sequence").toLongLong(), 0);   // model default
    EXPECT_EQ(ev->value(u"priorityCode").toString(), QStringLiteral("A1"));
    EXPECT_EQ(titles(ev->toMany(u"tags")), (QStringList{"zeta", "alpha", "mid"}));   // order kept
    ManagedObject *cal = ev->toOne(u"calendar");
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->objectID().uriString(), calUri);
    EXPECT_EQ(cal->value(u"color").toMap().value(QStringLiteral("name")).toString(), QStringLiteral("teal"));
    EXPECT_EQ(cal->toMany(u"items").size(), 1);
    ManagedObject *note = ev->toOne(u"notes");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->value(u"body").toString(), QStringLiteral("bring card"));
    EXPECT_EQ(note->toOne(u"item"), ev.get());   // identity map: one object per ID
    const ObjectList alarms = ev->toMany(u"alarms");
    ASSERT_EQ(alarms.size(), 1);
    EXPECT_EQ(alarms[0]->value(u"relativeOffset").toDouble(), -900.5);
    EXPECT_EQ(alarms[0]->value(u"ratio").metaType().id(), QMetaType::Float);
    EXPECT_EQ(alarms[0]->value(u"token").toUuid(), QUuid::fromString(QStringLiteral("{12345678-1234-1234-1234-123456789abc}")));
    EXPECT_EQ(alarms[0]->value(u"payload").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(alarms[0]->toMany(u"items").size(), 2);
    auto task = ctx.existingObject(coord->objectIDForURIString(taskUri));
    ASSERT_TRUE(task);
    ManagedObject *project = task->toOne(u"parentTask");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->entity()->name(), QStringLiteral("Project"));
    EXPECT_EQ(project->toMany(u"subTasks").size(), 1);
    // Inverse side of a many-to-many, ordered on the other side only.
    ObjectList tagItems = ev->toMany(u"tags")[1]->toMany(u"items");
    ASSERT_EQ(tagItems.size(), 1);
    EXPECT_EQ(tagItems[0].get(), ev.get());
    EXPECT_FALSE(ctx.hasChanges());
    // The file: WAL, the indexes the model declares (a group and an indexed attribute), a join table.
    EXPECT_EQ(rawText(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='Item' "
                                    "AND sql LIKE '%startDateInternal%endDateInternal%'")), 1);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='Item' "
                                    "AND sql LIKE '%(\"uid\")%'")), 1);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM \"_J_Item_tags\"")), 3);
}

TEST_F(ObjectStoreContext, MemoizedReadsAndQuietWritesKeepEachEntitysOwnDescriptor)
{
    // A calendar's "color" sits in the slot an event's "uid" has: a slot shared across entities
    // would read or write the other attribute.
    static const int colorSlot = EntityDesc::attributeMemoSlot(), uidSlot = EntityDesc::attributeMemoSlot(),
                     titleSlot = EntityDesc::attributeMemoSlot(),
                     calendarSlot = EntityDesc::attributeMemoSlot();
    auto coord = open();
    Context ctx(coord);
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("Home"));
    cal->setValue(u"color", QStringLiteral("teal"));
    auto ev = ctx.insert(QStringLiteral("Event"));
    ev->setValue(u"title", QStringLiteral("Dentist"));
    ev->setValue(u"uid", QStringLiteral("u-1"));
    ev->setToOne(u"calendar", cal.get());
    ASSERT_EQ(cal->entity()->attribute(u"color")->index, ev->entity()->attribute(u"uid")->index);
    // Each order twice: the first read of a slot fills it, the later ones use it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(cal->memoizedValue(u"color", colorSlot).toString(), QStringLiteral("teal"));
        EXPECT_FALSE(ev->memoizedValue(u"color", colorSlot).isValid());
        EXPECT_FALSE(cal->memoizedValue(u"uid", uidSlot).isValid());
        EXPECT_EQ(ev->memoizedValue(u"uid", uidSlot).toString(), QStringLiteral("u-1"));
        EXPECT_EQ(ev->primitiveValue(u"title", titleSlot).toString(), QStringLiteral("Dentist"));
        EXPECT_EQ(cal->primitiveValue(u"title", titleSlot).toString(), QStringLiteral("Home"));
        // A relationship is no attribute: it is read the normal way.
        EXPECT_EQ(ev->memoizedValue(u"calendar", calendarSlot).value<ObjectRef<>>().get(), cal.get());
        EXPECT_FALSE(cal->memoizedValue(u"calendar", calendarSlot).isValid());
        // Slots outside the memo look the name up.
        EXPECT_EQ(ev->memoizedValue(u"uid", -1).toString(), QStringLiteral("u-1"));
        EXPECT_EQ(cal->memoizedValue(u"color", 1 << 20).toString(), QStringLiteral("teal"));
    }
    ev->setPrimitiveValue(u"title", QStringLiteral("Moved"), titleSlot);
    cal->setPrimitiveValue(u"title", QStringLiteral("Work"), titleSlot);
    cal->setPrimitiveValue(u"color", QStringLiteral("plum"), colorSlot);
    EXPECT_EQ(ev->value(u"title").toString(), QStringLiteral("Moved"));
    EXPECT_EQ(ev->value(u"uid").toString(), QStringLiteral("u-1"));
    EXPECT_EQ(cal->value(u"title").toString(), QStringLiteral("Work"));
    EXPECT_EQ(cal->value(u"color").toString(), QStringLiteral("plum"));
    // A value that does not fit is refused as by name.
    ev->setPrimitiveValue(u"title", QVariantList{1, 2}, titleSlot);
    EXPECT_EQ(ev->value(u"title").toString(), QStringLiteral("Moved"));
}

TEST_F(ObjectStoreContext, MemoizedRelationshipReadsKeepEachEntitysOwnDescriptor)
{
    // One slot per name, read by objects of entities that have the relationship (inherited, in
    // sub-entities too), have another one at the same index, or have none of that name.
    static const int calendarSlot = EntityDesc::relationshipMemoSlot(), itemsSlot = EntityDesc::relationshipMemoSlot(),
                     parentSlot = EntityDesc::relationshipMemoSlot();
    auto coord = open();
    Context ctx(coord);
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    auto ev = ctx.insert(QStringLiteral("Event"));
    auto task = ctx.insert(QStringLiteral("Task"));
    auto project = ctx.insert(QStringLiteral("Project"));
    auto note = ctx.insert(QStringLiteral("Note"));
    ev->setToOne(u"calendar", cal.get());
    project->setToOne(u"calendar", cal.get());
    task->setToOne(u"parentTask", project.get());
    note->setToOne(u"item", ev.get());
    // Calendar's first relationship is "items", an Item's is "calendar": an index kept across
    // entities would answer with the other one.
    ASSERT_EQ(cal->entity()->relationship(u"items")->index, ev->entity()->relationship(u"calendar")->index);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ev->toOne(u"calendar", calendarSlot), cal.get());
        EXPECT_EQ(cal->toOne(u"calendar", calendarSlot), nullptr);
        EXPECT_EQ(project->toOne(u"calendar", calendarSlot), cal.get());
        EXPECT_EQ(task->toOne(u"calendar", calendarSlot), nullptr);
        EXPECT_EQ(cal->countOf(u"calendar", calendarSlot), 0);
        EXPECT_EQ(ev->countOf(u"calendar", calendarSlot), 1);
        EXPECT_EQ(cal->toMany(u"items", itemsSlot).size(), 2);
        EXPECT_TRUE(ev->toMany(u"items", itemsSlot).isEmpty());
        EXPECT_TRUE(note->toMany(u"items", itemsSlot).isEmpty());
        EXPECT_EQ(cal->countOf(u"items", itemsSlot), 2);
        // The kind is checked as by name: a to-many read as a to-one and the reverse give nothing.
        EXPECT_EQ(cal->toOne(u"items", itemsSlot), nullptr);
        EXPECT_TRUE(ev->toMany(u"calendar", calendarSlot).isEmpty());
        EXPECT_EQ(task->toOne(u"parentTask", parentSlot), project.get());
        EXPECT_EQ(project->toOne(u"parentTask", parentSlot), nullptr);
        EXPECT_EQ(ev->toOne(u"parentTask", parentSlot), nullptr);
        EXPECT_EQ(ev->toOne(u"calendar", -1), cal.get());
        EXPECT_EQ(cal->toMany(u"items", 1 << 20).size(), 2);
    }
    // By descriptor: the object's own entity's relationship.
    EXPECT_EQ(ev->toOne(ev->entity()->relationship(u"calendar")), cal.get());
    EXPECT_EQ(cal->toMany(cal->entity()->relationship(u"items")).size(), 2);
    EXPECT_EQ(cal->toOne(cal->entity()->relationship(u"items")), nullptr);
    EXPECT_EQ(cal->toOne(nullptr), nullptr);
    // A memoized read follows later writes.
    ev->setToOne(u"calendar", nullptr);
    EXPECT_EQ(ev->toOne(u"calendar", calendarSlot), nullptr);
    EXPECT_EQ(cal->toMany(u"items", itemsSlot).size(), 1);
}

// A fault is one object per saved row of the context's own store: asked for again it is the same
// object, after a reset a new one with the row's current values; IDs of another store, of another
// model or not yet saved give no new object and leave nothing registered.
TEST_F(ObjectStoreContext, FaultsAreOneObjectPerRowOfTheContextsOwnStore)
{
    auto coord = open();
    Context writer(coord);
    auto cal = writer.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("Home"));
    ASSERT_TRUE(writer.save());
    const ObjectID id = cal->objectID();
    QString error;
    const auto otherModel = Model::fromFile(dataDir() + QStringLiteral("/TestModel.json"), &error);
    ASSERT_TRUE(otherModel) << qPrintable(error);
    const struct {
        const char *name;
        ObjectID id;
    } foreign[] = {
        {"another store", ObjectID::permanent(id.entity(), QStringLiteral("0A0B0C0D-0000-0000-0000-000000000000"), id.primaryKey())},
        {"another model", ObjectID::permanent(otherModel->entity(u"Calendar"), coord->storeUuid(), id.primaryKey())},
        {"not saved", ObjectID::temporary(id.entity())},
    };
    Context ctx(coord);
    for (const auto &f : foreign) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(ctx.fault(f.id));
        EXPECT_TRUE(ctx.registeredObjects().isEmpty());
    }
    const ObjectRef<> first = ctx.fault(id);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isFault());
    EXPECT_EQ(ctx.fault(id), first);
    EXPECT_EQ(ctx.registeredObjects().size(), 1);
    EXPECT_EQ(first->value(u"title").toString(), QStringLiteral("Home"));
    // Refaulted after another context's write: a new object with the new value.
    cal->setValue(u"title", QStringLiteral("Work"));
    ASSERT_TRUE(writer.save());
    ctx.reset();
    const ObjectRef<> again = ctx.fault(id);
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(again->value(u"title").toString(), QStringLiteral("Work"));
    // An inserted object is found by its temporary ID until it is saved.
    auto inserted = ctx.insert(QStringLiteral("Calendar"));
    EXPECT_EQ(ctx.fault(inserted->objectID()), inserted);
}

TEST_F(ObjectStoreContext, ValuesHandedByReferenceAreTheCurrentOnesOfTheRightEntity)
{
    static const int uidSlot = EntityDesc::attributeMemoSlot(), colorSlot = EntityDesc::attributeMemoSlot(),
                     calendarSlot = EntityDesc::attributeMemoSlot();
    auto coord = open();
    QString uri;
    {
        Context ctx(coord);
        auto cal = ctx.insert(QStringLiteral("Calendar"));
        cal->setValue(u"title", QStringLiteral("Home"));
        cal->setValue(u"color", QStringLiteral("teal"));
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"uid", QStringLiteral("u-1"));
        ev->setToOne(u"calendar", cal.get());
        ASSERT_TRUE(ctx.save());
        uri = ev->objectID().uriString();
    }
    Context ctx(coord);
    auto ev = ctx.fault(coord->objectIDForURIString(uri));
    ASSERT_TRUE(ev);
    const auto text = [](const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("<none>"); };
    EXPECT_TRUE(ev->isFault());
    // The read fires the fault; a key of another entity and a relationship take the by-name road.
    EXPECT_EQ(ev->withMemoizedValue(u"uid", uidSlot, text), QStringLiteral("u-1"));
    EXPECT_FALSE(ev->isFault());
    ManagedObject *cal = ev->toOne(u"calendar");
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->withMemoizedValue(u"uid", uidSlot, text), QStringLiteral("<none>"));
    EXPECT_EQ(cal->withMemoizedValue(u"color", colorSlot, text), QStringLiteral("teal"));
    EXPECT_EQ(ev->withMemoizedValue(u"color", colorSlot, text), QStringLiteral("<none>"));
    EXPECT_EQ(ev->withMemoizedValue(u"calendar", calendarSlot,
                                    [](const QVariant &v) { return v.value<ObjectRef<>>().get(); }),
              cal);
    // After a write, a quiet write, and a refault the value read is the current one.
    ev->setValue(u"uid", QStringLiteral("u-2"));
    EXPECT_EQ(ev->withMemoizedValue(u"uid", uidSlot, text), QStringLiteral("u-2"));
    ev->setPrimitiveValue(u"uid", QStringLiteral("u-3"), uidSlot);
    EXPECT_EQ(ev->withMemoizedValue(u"uid", uidSlot, text), QStringLiteral("u-3"));
    ctx.rollback();
    EXPECT_EQ(ev->withMemoizedValue(u"uid", uidSlot, text), QStringLiteral("u-1"));
}

TEST_F(ObjectStoreContext, QuietWritesStoreValuesInTheAttributesType)
{
    // Values already of the attribute's type and values that are converted end up alike (in
    // order: a nil write follows a value).
    auto coord = open();
    Context ctx(coord);
    auto task = ctx.insert(QStringLiteral("Task"));
    auto alarm = ctx.insert(QStringLiteral("Alarm"));
    const km::Date day(86400.0);
    struct Case {
        ManagedObject *object;
        const char16_t *key;
        QVariant written;
        QVariant stored;   // invalid: nil
    };
    const Case cases[] = {
        {task.get(), u"title", QStringLiteral("T"), QStringLiteral("T")},
        {task.get(), u"title", QString(), QVariant()},
        {task.get(), u"title", 7, QStringLiteral("7")},
        {task.get(), u"sequence", qlonglong(5), qlonglong(5)},
        {task.get(), u"sequence", 6, qlonglong(6)},
        {task.get(), u"priority", 3, 3},
        {task.get(), u"priority", qlonglong(4), 4},
        // A null variant of the attribute's own type is nil, not a zero.
        {task.get(), u"priority", QVariant(QMetaType::fromType<int>(), nullptr), QVariant()},
        {task.get(), u"sequence", QVariant(QMetaType::fromType<qlonglong>(), nullptr), QVariant()},
        {task.get(), u"completedDate", QVariant::fromValue(day), QVariant::fromValue(day)},
        {task.get(), u"completedDate", QVariant(QMetaType::fromType<km::Date>(), nullptr), QVariant()},
        {task.get(), u"completedDate", 86400.0, QVariant::fromValue(day)},
        {task.get(), u"completedDate", QVariant(), QVariant()},
        {alarm.get(), u"relativeOffset", -1.5, -1.5},
        {alarm.get(), u"relativeOffset", 2, 2.0},
        {alarm.get(), u"ratio", 0.5f, 0.5f},
        {alarm.get(), u"ratio", 0.25, 0.25f},
        {alarm.get(), u"payload", QByteArray("x"), QByteArray("x")},
        {alarm.get(), u"payload", QVariant(QMetaType::fromType<QByteArray>(), nullptr), QVariant()},
        {alarm.get(), u"ratio", QVariant(QMetaType::fromType<float>(), nullptr), QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString() + " case " + std::to_string(&c - cases));
        c.object->setPrimitiveValue(QStringView(c.key), c.written);
        const QVariant v = c.object->value(QStringView(c.key));
        EXPECT_EQ(v.metaType(), c.stored.metaType());
        EXPECT_EQ(v, c.stored);
    }
}

TEST_F(ObjectStoreContext, WritesReplaceWhatTheSlotHeldAndKeepTheirOwnCopy)
{
    // Each key is written twice (the second write replaces a value of the same type, the first
    // one nothing), on a new object and on a saved one; the value kept is the object's own: the
    // caller's string changed afterwards leaves it as it was. After the save a fresh context
    // reads the last values.
    auto coord = open();
    const QUuid token = QUuid::createUuid();
    struct Case {
        const char16_t *key;
        QVariant first, second;
    };
    const Case cases[] = {
        {u"relativeOffset", -1.5, 2.5},
        {u"ratio", 0.5f, 0.25f},
        {u"token", QUuid::createUuid(), token},
        {u"payload", QByteArray("x"), QByteArray("yz")},
    };
    ObjectID saved;
    for (int round = 0; round < 2; ++round) {
        Context ctx(coord);
        auto alarm = round == 0 ? ctx.insert(QStringLiteral("Alarm")) : ctx.existingObject(saved);
        auto cal = ctx.insert(QStringLiteral("Calendar"));
        ASSERT_TRUE(alarm && cal);
        for (const Case &c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.key).toStdString() + " round " + std::to_string(round));
            alarm->setValue(QStringView(c.key), c.first);
            EXPECT_EQ(alarm->value(QStringView(c.key)), c.first);
            alarm->setValue(QStringView(c.key), c.second);
            EXPECT_EQ(alarm->value(QStringView(c.key)), c.second);
        }
        QString title = QString::fromLatin1("first");   // allocated, not a literal's static text
        cal->setValue(u"title", title);
        title[0] = u'F';   // the caller's string, not shared with the object any more
        EXPECT_EQ(cal->value(u"title"), QStringLiteral("first"));
        title = QString::fromLatin1("second");
        cal->setValue(u"title", title);
        title[0] = u'S';
        EXPECT_EQ(cal->value(u"title"), QStringLiteral("second"));
        if (round == 1)
            EXPECT_TRUE(alarm->isUpdated());
        ASSERT_TRUE(ctx.save());
        saved = alarm->objectID();
        Context fresh(coord);
        auto read = fresh.existingObject(saved);
        ASSERT_TRUE(read);
        for (const Case &c : cases)
            EXPECT_EQ(read->value(QStringView(c.key)), c.second) << QString::fromUtf16(c.key).toStdString();
        EXPECT_EQ(fresh.existingObject(cal->objectID())->value(u"title"), QStringLiteral("second"));
    }
}

// A read object's values lie beside it; once it is written and saved, or read again, the values it
// had are let go of: a string read from it before is the caller's alone (nothing else holds it).
TEST_F(ObjectStoreContext, ValuesReplacedByASaveOrAReadAreLetGoOf)
{
    auto coord = open();
    ObjectID id;
    {
        Context ctx(coord);
        auto cal = ctx.insert(QStringLiteral("Calendar"));
        cal->setValue(u"title", QStringLiteral("home"));
        ASSERT_TRUE(ctx.save());
        id = cal->objectID();
    }
    enum class Then { SaveAWrite, RollBackAWrite, RefreshAfterAnotherSave };
    for (const Then then : {Then::SaveAWrite, Then::RollBackAWrite, Then::RefreshAfterAnotherSave}) {
        SCOPED_TRACE(int(then));
        Context ctx(coord);
        auto cal = ctx.existingObject(id);
        ASSERT_TRUE(cal);
        const QString before = cal->value(u"title").toString();
        EXPECT_FALSE(before.isDetached());   // shared with the object
        const QString next = before + QLatin1Char('!');
        switch (then) {
        case Then::SaveAWrite:
            cal->setValue(u"title", next);
            ASSERT_TRUE(ctx.save());
            break;
        case Then::RollBackAWrite:
            cal->setValue(u"title", next);
            ctx.rollback();
            break;
        case Then::RefreshAfterAnotherSave: {
            Context other(coord);
            other.existingObject(id)->setValue(u"title", next);
            ASSERT_TRUE(other.save());
            ctx.refresh(cal.get(), false);
            break;
        }
        }
        const QString now = cal->value(u"title").toString();
        EXPECT_EQ(now, then == Then::RollBackAWrite ? before : next);
        if (then != Then::RollBackAWrite)
            EXPECT_TRUE(before.isDetached()) << "the object still holds the value it had";
        if (then == Then::SaveAWrite)
            id = cal->objectID();
    }
}

TEST_F(ObjectStoreContext, HookOrderAndQuietWrites)
{
    EntityClassRegistry::add<HookTask>(QStringLiteral("Task"));
    auto coord = open();
    QString uri;
    {
        Context ctx(coord);
        auto a = ctx.insert(QStringLiteral("Task"));
        a->setValue(u"title", QStringLiteral("A"));
        auto b = ctx.insert(QStringLiteral("Task"));
        b->setValue(u"title", QStringLiteral("B"));
        b->setToOne(u"parentTask", a.get());
        ASSERT_NE(dynamic_cast<HookTask *>(a.get()), nullptr);
        std::vector<QString> seen;
        ctx.addDidSaveObserver([&](const SaveNotification &n) {
            seen.push_back(QStringLiteral("observer1:%1").arg(n.insertedIDs.size()));
            // Observers run after COMMIT: IDs are permanent and the rows are there.
            EXPECT_FALSE(n.insertedIDs.first().isTemporary());
            EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 2);
        });
        ctx.addDidSaveObserver([&](const SaveNotification &) { seen.push_back(QStringLiteral("observer2")); });
        ASSERT_TRUE(ctx.save());
        EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("observer1:2"), QStringLiteral("observer2")}));
        EXPECT_EQ(g_hooks, (QStringList{"awakeFromInsert", "awakeFromInsert", "rel:A.subTasks kind=2 inverse",
                                        "rel:B.parentTask kind=1",
                                        "willSave:A", "willSave:B", "didSave:A", "didSave:B"}))
            << qPrintable(g_hooks.join(QLatin1Char('\n')));
        // The quiet write in willSave was saved.
        EXPECT_EQ(a->value(u"sequence").toLongLong(), 2);
        uri = a->objectID().uriString();
    }
    g_hooks.clear();
    Context ctx(coord);
    auto a = ctx.existingObject(coord->objectIDForURIString(uri));
    ASSERT_TRUE(a);
    EXPECT_EQ(g_hooks, QStringList{"awakeFromFetch:A"});
    EXPECT_EQ(a->value(u"displayTitle").toString(), QStringLiteral("[A]"));
    EXPECT_EQ(a->value(u"sequence").toLongLong(), 2);
    EXPECT_FALSE(a->hasChanges());
    EXPECT_TRUE(a->changedValues().isEmpty());
    g_hooks.clear();
    ctx.refresh(a.get(), true);
    EXPECT_EQ(g_hooks, QStringList{"awakeFromRefresh:A"});
    EXPECT_FALSE(a->hasChanges());

    // Delete: prepareForDeletion sees intact relationships; the cascade reaches B.
    g_hooks.clear();
    ctx.deleteObject(a.get());
    ctx.processPendingChanges();
    ASSERT_GE(g_hooks.size(), 2);
    EXPECT_EQ(g_hooks[0], QStringLiteral("prepareForDeletion:A parent=- subs=1"));
    EXPECT_TRUE(g_hooks.contains(QStringLiteral("awakeFromFetch:B")));
    EXPECT_TRUE(g_hooks.contains(QStringLiteral("prepareForDeletion:B parent=A subs=0")));
    EXPECT_EQ(ctx.deletedObjects().size(), 2);
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 0);
}

TEST_F(ObjectStoreContext, InverseUpkeepAtMutationTime)
{
    auto coord = open();
    Context ctx(coord);
    auto home = ctx.insert(QStringLiteral("Calendar"));
    home->setValue(u"title", QStringLiteral("home"));
    auto work = ctx.insert(QStringLiteral("Calendar"));
    work->setValue(u"title", QStringLiteral("work"));
    auto ev = ctx.insert(QStringLiteral("Event"));
    ev->setToOne(u"calendar", home.get());
    EXPECT_EQ(home->toMany(u"items").size(), 1);
    // Adding through the to-many side moves the event and updates the old calendar at once.
    work->addToMany(u"items", ev.get());
    EXPECT_EQ(ev->toOne(u"calendar"), work.get());
    EXPECT_TRUE(home->toMany(u"items").isEmpty());
    // One-to-one: giving the note to another item takes it from the first.
    auto note = ctx.insert(QStringLiteral("Note"));
    auto other = ctx.insert(QStringLiteral("Task"));
    ev->setToOne(u"notes", note.get());
    other->setToOne(u"notes", note.get());
    EXPECT_EQ(ev->toOne(u"notes"), nullptr);
    EXPECT_EQ(note->toOne(u"item"), other.get());
    // Many-to-many from either side.
    auto tag = ctx.insert(QStringLiteral("InternalTag"));
    tag->addToMany(u"items", ev.get());
    EXPECT_EQ(ev->toMany(u"tags").size(), 1);
    ev->removeFromMany(u"tags", tag.get());
    EXPECT_TRUE(tag->toMany(u"items").isEmpty());
    // Wrong destination kind is refused.
    ev->setToOne(u"calendar", tag.get());
    EXPECT_EQ(ev->toOne(u"calendar"), work.get());
    ASSERT_TRUE(ctx.save());

    // Saved state, reloaded in a second context, agrees.
    Context ctx2(coord);
    auto w = ctx2.existingObject(work->objectID());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->toMany(u"items").size(), 1);
    auto h = ctx2.existingObject(home->objectID());
    EXPECT_TRUE(h->toMany(u"items").isEmpty());
    auto o = ctx2.existingObject(other->objectID());
    ASSERT_TRUE(o->toOne(u"notes"));
    EXPECT_EQ(o->toOne(u"notes")->objectID(), note->objectID());
    // Moving the event between saved calendars, in the second context, is seen after reopening.
    w->toMany(u"items")[0]->setToOne(u"calendar", h.get());
    ASSERT_TRUE(ctx2.save());
    Context ctx3(coord);
    EXPECT_EQ(ctx3.existingObject(home->objectID())->toMany(u"items").size(), 1);
    EXPECT_EQ(ctx3.existingObject(work->objectID())->toMany(u"items").size(), 0);
}

TEST_F(ObjectStoreContext, DeleteRules)
{
    auto coord = open();
    Context ctx(coord);
    auto account = ctx.insert(QStringLiteral("Account"));
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("c"));
    cal->setToOne(u"account", account.get());
    auto ev = ctx.insert(QStringLiteral("Event"));
    ev->setValue(u"title", QStringLiteral("doomed"));
    ev->setValue(u"uid", QStringLiteral("uid-1"));
    ev->setToOne(u"calendar", cal.get());
    auto note = ctx.insert(QStringLiteral("Note"));
    ev->setToOne(u"notes", note.get());
    auto tag = ctx.insert(QStringLiteral("Tag"));
    ev->addToMany(u"tags", tag.get());
    auto att = ctx.insert(QStringLiteral("Attachment"));
    ev->addToMany(u"attachments", att.get());
    ASSERT_TRUE(ctx.save());

    // Deny: an account with calendars cannot be deleted; the save fails and writes nothing.
    ctx.deleteObject(account.get());
    km::Error err;
    EXPECT_FALSE(ctx.save(&err));
    EXPECT_EQ(err.code(), ValidationRelationshipDeniedDelete);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Account")), 1);
    ctx.rollback();
    EXPECT_FALSE(account->isDeleted());
    EXPECT_EQ(account->toMany(u"calendars").size(), 1);

    // Deleted but unsaved: still in its relationships until processPendingChanges.
    ctx.deleteObject(ev.get());
    ctx.deleteObject(ev.get());   // idempotent
    EXPECT_EQ(cal->toMany(u"items").size(), 1);
    ctx.processPendingChanges();
    EXPECT_TRUE(cal->toMany(u"items").isEmpty());     // nullify
    EXPECT_TRUE(tag->toMany(u"items").isEmpty());     // nullify, many-to-many
    EXPECT_TRUE(note->isDeleted());                   // cascade, one-to-one
    EXPECT_TRUE(att->isDeleted());                    // cascade, to-many
    EXPECT_FALSE(tag->isDeleted());
    EXPECT_EQ(ev->value(u"title").toString(), QStringLiteral("doomed"));   // values stay readable
    // ... also to the did-save observers, with the objects' IDs.
    const ObjectID evID = ev->objectID();
    QStringList seenDeleted;
    const quint64 token = ctx.addDidSaveObserver([&](const SaveNotification &n) {
        for (const auto &o : n.deleted)
            seenDeleted << o->entity()->name() + QLatin1Char(':') + o->value(u"uid").toString() + QLatin1Char(':')
                               + o->value(u"title").toString();
        EXPECT_TRUE(n.deletedIDs.contains(evID));
    });
    ASSERT_TRUE(ctx.save());
    ctx.removeDidSaveObserver(token);
    seenDeleted.sort();
    EXPECT_EQ(seenDeleted, (QStringList{"Attachment::", "Event:uid-1:doomed", "Note::"}));
    EXPECT_EQ(ev->value(u"uid").toString(), QStringLiteral("uid-1"));   // still, once detached
    EXPECT_EQ(ev->objectID(), evID);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 0);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Note")), 0);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Attachment")), 0);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Tag")), 1);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM \"_J_Item_tags\"")), 0);
    EXPECT_FALSE(ev->isValid());

    // Cascade from the calendar: deleting an inserted object never writes it.
    auto ev2 = ctx.insert(QStringLiteral("Event"));
    ev2->setToOne(u"calendar", cal.get());
    ctx.deleteObject(ev2.get());
    EXPECT_FALSE(ev2->isInserted());
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 0);
}

// The same rules when the deleted objects and their neighbours are faults of a fresh context: the
// rows and both sides of each link are read in batches, and the outcome is the same.
TEST_F(ObjectStoreContext, DeleteRulesFromAFreshContextAndBatchLookups)
{
    auto coord = open();
    QList<ObjectID> events;
    ObjectID calID, tagID, keptID;
    {
        Context ctx(coord);
        auto cal = ctx.insert(QStringLiteral("Calendar"));
        cal->setValue(u"title", QStringLiteral("c"));
        auto tag = ctx.insert(QStringLiteral("Tag"));
        auto kept = ctx.insert(QStringLiteral("Event"));
        kept->setValue(u"title", QStringLiteral("kept"));
        kept->setToOne(u"calendar", cal.get());
        kept->addToMany(u"tags", tag.get());
        ObjectList made;
        for (int i = 0; i < 3; ++i) {
            auto ev = ctx.insert(QStringLiteral("Event"));
            ev->setValue(u"title", QStringLiteral("doomed %1").arg(i));
            ev->setToOne(u"calendar", cal.get());
            ev->setToOne(u"notes", ctx.insert(QStringLiteral("Note")).get());
            ev->addToMany(u"tags", tag.get());
            ev->addToMany(u"attachments", ctx.insert(QStringLiteral("Attachment")).get());
            made << ev;
        }
        ASSERT_TRUE(ctx.save());
        for (const auto &ev : made)
            events << ev->objectID();
        calID = cal->objectID();
        tagID = tag->objectID();
        keptID = kept->objectID();
    }

    Context ctx(coord);
    // existingObjects keeps the order, leaves out null IDs and IDs without a row.
    ObjectID gone = events.first();
    {
        Context other(coord);
        auto probe = other.existingObject(keptID);
        ASSERT_TRUE(probe);
    }
    const ObjectList found = ctx.existingObjects({events[2], ObjectID(), events[0], events[1]});
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0]->value(u"title").toString(), QStringLiteral("doomed 2"));
    EXPECT_EQ(found[1]->value(u"title").toString(), QStringLiteral("doomed 0"));
    EXPECT_FALSE(found[0]->isFault());

    for (const auto &ev : found)
        ctx.deleteObject(ev.get());
    ctx.processPendingChanges();
    auto cal = ctx.existingObject(calID);
    auto tag = ctx.existingObject(tagID);
    ASSERT_TRUE(cal && tag);
    ASSERT_EQ(cal->toMany(u"items").size(), 1);                      // nullify, one-to-many
    EXPECT_EQ(cal->toMany(u"items").first()->objectID(), keptID);
    ASSERT_EQ(tag->toMany(u"items").size(), 1);                      // nullify, many-to-many
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 1);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Note")), 0);         // cascade, one-to-one
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Attachment")), 0);   // cascade, to-many
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM \"_J_Item_tags\"")), 1);
    // A row deleted since: left out, and not kept registered.
    EXPECT_TRUE(ctx.existingObjects({gone}).isEmpty());
    EXPECT_FALSE(ctx.registeredObject(gone) && !ctx.registeredObject(gone)->isDeleted()
                 && ctx.registeredObject(gone)->isValid());
}

TEST_F(ObjectStoreContext, CommittedAndChangedValues)
{
    auto coord = open();
    Context ctx(coord);
    // The single-key questions answer as the list does, for every key.
    auto agreesWithChangedKeys = [](const ManagedObject *o) {
        const QStringList changed = o->changedKeys();
        QStringList keys;
        for (const AttributeDesc *a : o->entity()->attributes())
            keys << a->name;
        for (const RelationshipDesc *r : o->entity()->relationships())
            keys << r->name;
        for (const QString &k : keys) {
            if (o->isKeyChanged(k) != changed.contains(k))
                return false;
            const QSet<QString> others(changed.begin(), changed.end());
            if (o->hasChangedKeysOutside(QSet<QString>{k}) != !(others - QSet<QString>{k}).isEmpty())
                return false;
        }
        return o->hasChangedKeysOutside({}) == !changed.isEmpty()
            && !o->hasChangedKeysOutside(QSet<QString>(keys.begin(), keys.end()));
    };
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("c"));
    auto ev = ctx.insert(QStringLiteral("Event"));
    ev->setValue(u"title", QStringLiteral("one"));
    EXPECT_FALSE(ev->committedValue(u"title").isValid());   // inserted: no committed value
    EXPECT_TRUE(ev->changedValues().contains(QStringLiteral("title")));
    EXPECT_TRUE(agreesWithChangedKeys(ev.get()));
    ASSERT_TRUE(ctx.save());
    EXPECT_TRUE(agreesWithChangedKeys(ev.get()));

    EXPECT_FALSE(ev->isUpdated());
    ev->setValue(u"title", QStringLiteral("two"));
    ev->setToOne(u"calendar", cal.get());
    EXPECT_TRUE(ev->isUpdated());
    EXPECT_EQ(ev->committedValue(u"title").toString(), QStringLiteral("one"));
    EXPECT_EQ(ev->committedValue(u"calendar").metaType().id(), QMetaType::Nullptr);   // saved nil
    EXPECT_EQ(ev->committedValue(u"uid").metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(ev->changedKeys(), (QStringList{"title", "calendar"}));
    EXPECT_TRUE(cal->changedKeys().contains(QStringLiteral("items")));
    EXPECT_TRUE(agreesWithChangedKeys(ev.get()));
    EXPECT_TRUE(agreesWithChangedKeys(cal.get()));
    EXPECT_TRUE(ev->isKeyChanged(u"calendar") && cal->isKeyChanged(u"items") && !ev->isKeyChanged(u"uid"));

    // Set back: no changed values, but the object stays updated (sticky) and is announced as saved.
    ev->setValue(u"title", QStringLiteral("one"));
    ev->setToOne(u"calendar", nullptr);
    EXPECT_TRUE(ev->changedValues().isEmpty());
    EXPECT_TRUE(ev->isUpdated());
    EXPECT_TRUE(agreesWithChangedKeys(ev.get()));
    EXPECT_FALSE(ev->hasChangedKeysOutside({}));
    bool sawUpdated = false;
    ctx.addDidSaveObserver([&](const SaveNotification &n) { sawUpdated = n.updatedIDs.contains(ev->objectID()); });
    ASSERT_TRUE(ctx.save());
    EXPECT_TRUE(sawUpdated);
    EXPECT_FALSE(ev->isUpdated());
    // Nothing of the row changed: it is not written, so its version stays (another writer's copy
    // is still current).
    const QString evOpt = QStringLiteral("SELECT _opt FROM Item WHERE _pk=%1").arg(ev->objectID().primaryKey());
    EXPECT_EQ(rawInt(evOpt), 1);
    ev->setValue(u"title", QStringLiteral("two"));
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(rawInt(evOpt), 2);

    // Wrong-typed writes are refused and change nothing.
    ev->setValue(u"isAllDay", QStringLiteral("yes"));
    ev->setValue(u"startDateInternal", QStringLiteral("2020-01-01"));
    EXPECT_FALSE(ev->hasChanges());
}

TEST_F(ObjectStoreContext, RowVersionMovesWithTheRowAndItsJoinRowsOnly)
{
    auto coord = open();
    ObjectID calID, evID, tagID;
    {
        Context ctx(coord);
        auto cal = ctx.insert(QStringLiteral("Calendar"));
        cal->setValue(u"title", QStringLiteral("c"));
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setToOne(u"calendar", cal.get());
        auto tag = ctx.insert(QStringLiteral("Tag"));
        ASSERT_TRUE(ctx.save());
        calID = cal->objectID();
        evID = ev->objectID();
        tagID = tag->objectID();
    }
    auto opt = [&](const char *table, const ObjectID &id) {
        return rawInt(QStringLiteral("SELECT _opt FROM %1 WHERE _pk=%2").arg(QLatin1String(table)).arg(id.primaryKey()));
    };
    struct Case {
        const char *what;
        std::function<void(Context &)> change;
        qint64 calendar, event, tag;   // versions after the save
    } cases[] = {
        // The calendar's list lives in the events' rows: the calendar's row is not written.
        {"a new event in the calendar",
         [&](Context &c) { c.insert(QStringLiteral("Event"))->setToOne(u"calendar", c.existingObject(calID).get()); }, 1, 1, 1},
        // Both lists live in the join table: both objects move, so a stale copy meets a conflict.
        {"a tag on the event",
         [&](Context &c) { c.existingObject(evID)->addToMany(u"tags", c.existingObject(tagID).get()); }, 1, 2, 2},
        {"a changed title", [&](Context &c) { c.existingObject(calID)->setValue(u"title", QStringLiteral("t")); }, 2, 2, 2},
    };
    for (const Case &k : cases) {
        Context ctx(coord);
        k.change(ctx);
        ASSERT_TRUE(ctx.save()) << k.what;
        EXPECT_EQ(opt("Calendar", calID), k.calendar) << k.what;
        EXPECT_EQ(opt("Item", evID), k.event) << k.what;
        EXPECT_EQ(opt("Tag", tagID), k.tag) << k.what;
    }
    // A context that read the calendar before the unwritten save still saves it without a conflict.
    Context stale(coord);
    stale.setMergePolicy(MergePolicy::Error);
    auto cal = stale.existingObject(calID);
    ASSERT_TRUE(cal);
    {
        Context other(coord);
        other.insert(QStringLiteral("Event"))->setToOne(u"calendar", other.existingObject(calID).get());
        ASSERT_TRUE(other.save());
    }
    cal->setValue(u"title", QStringLiteral("u"));
    km::Error err;
    EXPECT_TRUE(stale.save(&err)) << qPrintable(err.toString());
    EXPECT_EQ(opt("Calendar", calID), 3);
}

TEST_F(ObjectStoreContext, FailedSaveLeavesDatabaseAsItWas)
{
    auto coord = open();
    Context ctx(coord);
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("c"));
    auto keep = ctx.insert(QStringLiteral("Event"));
    keep->setValue(u"title", QStringLiteral("kept"));
    keep->setToOne(u"calendar", cal.get());
    ASSERT_TRUE(ctx.save());
    const qint64 itemsBefore = rawInt(QStringLiteral("SELECT count(*) FROM Item"));

    // Several writes succeed inside the transaction, then one fails: all of it is undone.
    keep->setValue(u"title", QStringLiteral("changed"));
    for (int i = 0; i < 5; ++i) {
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"title", QStringLiteral("new %1").arg(i));
        ev->setToOne(u"calendar", cal.get());
        ev->addToMany(u"tags", ctx.insert(QStringLiteral("Tag")).get());
    }
    auto bad = ctx.insert(QStringLiteral("Task"));
    bad->setValue(u"priorityCode", QStringLiteral("FAIL"));
    km::Error err;
    ASSERT_FALSE(ctx.save(&err));
    EXPECT_EQ(err.code(), SaveFailed);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), itemsBefore);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Tag")), 0);
    EXPECT_EQ(rawText(QStringLiteral("SELECT title FROM Item")), QStringLiteral("kept"));
    // The context keeps its changes and temporary IDs; fixing the value lets the same save through.
    EXPECT_TRUE(bad->objectID().isTemporary());
    EXPECT_EQ(ctx.insertedObjects().size(), 11);
    bad->setValue(u"priorityCode", QStringLiteral("B"));
    ASSERT_TRUE(ctx.save(&err)) << qPrintable(err.toString());
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), itemsBefore + 6);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM \"_J_Item_tags\"")), 5);

    // Missing mandatory value: refused before any write.
    auto noTitle = ctx.insert(QStringLiteral("Calendar"));
    EXPECT_FALSE(ctx.save(&err));
    EXPECT_EQ(err.code(), ValidationMissingMandatoryProperty);
    EXPECT_EQ(err.userInfo().value(kValidationKeyErrorKey).toString(), QStringLiteral("title"));
    ctx.rollback();
    EXPECT_FALSE(noTitle->isValid());
    EXPECT_EQ(keep->value(u"title").toString(), QStringLiteral("changed"));   // saved earlier
}

// Rows go in with OR IGNORE (no statement journal): a row the database refuses must still fail the save.
TEST_F(ObjectStoreContext, ARowTheDatabaseRefusesFailsTheWholeSave)
{
    auto coord = open();
    Context ctx(coord);
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("c"));
    ASSERT_TRUE(ctx.save());
    {
        // Another writer's constraint the model does not know.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE UNIQUE INDEX one_title ON Item (title)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    Context writer(coord);
    for (const char *title : {"a", "same", "b", "same"}) {
        auto ev = writer.insert(QStringLiteral("Event"));
        ev->setValue(u"title", QString::fromLatin1(title));
    }
    km::Error err;
    ASSERT_FALSE(writer.save(&err));
    EXPECT_EQ(err.code(), SqliteError);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item")), 0);
    EXPECT_EQ(writer.insertedObjects().size(), 4);
}

TEST_F(ObjectStoreContext, RollbackResetAndRefresh)
{
    auto coord = open();
    Context ctx(coord);
    auto tag = ctx.insert(QStringLiteral("Tag"));
    tag->setValue(u"title", QStringLiteral("saved"));
    ASSERT_TRUE(ctx.save());
    tag->setValue(u"title", QStringLiteral("edited"));
    auto extra = ctx.insert(QStringLiteral("Tag"));
    ctx.rollback();
    EXPECT_EQ(tag->value(u"title").toString(), QStringLiteral("saved"));
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_FALSE(extra->isValid());
    EXPECT_FALSE(ctx.registeredObject(extra->objectID()));

    // Another context changes the row; refresh keeps local edits of other keys only.
    Context other(coord);
    auto t2 = other.existingObject(tag->objectID());
    t2->setValue(u"title", QStringLiteral("from other"));
    ASSERT_TRUE(other.save());
    EXPECT_EQ(tag->value(u"title").toString(), QStringLiteral("saved"));   // snapshot of this context
    ctx.refresh(tag.get(), true);
    EXPECT_EQ(tag->value(u"title").toString(), QStringLiteral("from other"));
    ctx.refresh(tag.get(), false);
    EXPECT_TRUE(tag->isFault());
    EXPECT_EQ(tag->value(u"title").toString(), QStringLiteral("from other"));

    ctx.reset();
    EXPECT_FALSE(tag->isValid());
    EXPECT_TRUE(ctx.registeredObjects().isEmpty());
}

// Fills a transient and quietly rewrites a stored value when its row is read.
class AwakeWritesTask : public ManagedObject {
public:
    void awakeFromFetch() override
    {
        setPrimitiveValue(u"displayTitle", QStringLiteral("[") + primitiveValue(u"title").toString() + QStringLiteral("]"));
        setPrimitiveValue(u"uid", primitiveValue(u"uid").toString().toUpper());
    }
};

// A row read by a fetch, a fault and another context's save: what awakeFromFetch writes is the
// committed state; a transient written later is no change, a stored value written after it is.
TEST_F(ObjectStoreContext, TransientWritesAfterAReadAreNoChangesAndAStoredWriteAfterThemIs)
{
    EntityClassRegistry::add<AwakeWritesTask>(QStringLiteral("Task"));
    auto coord = open();
    Context writer(coord);
    auto saved = writer.insert(QStringLiteral("Task"));
    saved->setValue(u"title", QStringLiteral("A"));
    saved->setValue(u"uid", QStringLiteral("u1"));
    saved->setValue(u"sequence", 5);
    auto cal = writer.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("c"));
    ASSERT_TRUE(writer.save());
    const ObjectID id = saved->objectID(), calID = cal->objectID();

    enum class Road { Fetch, Fault, SavedRow };
    for (const Road road : {Road::Fetch, Road::Fault, Road::SavedRow}) {
        SCOPED_TRACE(int(road));
        writer.existingObject(id)->setValue(u"title", QStringLiteral("A"));
        writer.existingObject(id)->setValue(u"sequence", 5);
        ASSERT_TRUE(writer.save());
        Context ctx(coord);
        ObjectRef<> o;
        if (road == Road::Fetch) {
            FetchRequest r(QStringLiteral("Task"));
            r.returnsObjectsAsFaults = false;
            const ObjectList found = ctx.fetch(r);
            ASSERT_EQ(found.size(), 1);
            o = found.first();
            EXPECT_FALSE(o->isFault());
        } else if (road == Road::Fault) {
            o = ctx.existingObject(id);
        } else {
            SaveNotification note;
            note.context = &writer;
            writer.existingObject(id)->setValue(u"sequence", 6);
            quint64 token = writer.addDidSaveObserver([&](const SaveNotification &n) { note = n.idsOnly(); });
            ASSERT_TRUE(writer.save());
            writer.removeDidSaveObserver(token);
            ASSERT_TRUE(note.rows.contains(id));
            const ObjectList made = ctx.existingObjects({id}, note);
            ASSERT_EQ(made.size(), 1);
            o = made.first();
        }
        ASSERT_TRUE(o);
        const qint64 sequence = road == Road::SavedRow ? 6 : 5;
        EXPECT_EQ(o->value(u"displayTitle").toString(), QStringLiteral("[A]"));
        EXPECT_EQ(o->value(u"uid").toString(), QStringLiteral("U1"));
        EXPECT_EQ(o->committedValue(u"uid").toString(), QStringLiteral("U1"));   // the quiet write is committed
        EXPECT_FALSE(o->committedValue(u"displayTitle").isValid());
        EXPECT_FALSE(o->hasChanges());
        EXPECT_TRUE(o->changedKeys().isEmpty());

        o->setValue(u"displayTitle", QStringLiteral("shown"));
        EXPECT_FALSE(o->hasChanges());
        EXPECT_TRUE(o->changedKeys().isEmpty());
        EXPECT_FALSE(o->isKeyChanged(u"title"));

        o->setValue(u"title", QStringLiteral("B"));
        EXPECT_TRUE(o->isUpdated());
        EXPECT_EQ(o->changedKeys(), QStringList{QStringLiteral("title")});
        EXPECT_EQ(o->changedValues().value(QStringLiteral("title")).toString(), QStringLiteral("B"));
        EXPECT_EQ(o->committedValue(u"title").toString(), QStringLiteral("A"));
        EXPECT_EQ(o->committedValue(u"sequence").toLongLong(), sequence);
        EXPECT_EQ(o->value(u"displayTitle").toString(), QStringLiteral("shown"));

        // Another writer's change of another key: refresh keeps ours and takes theirs.
        writer.existingObject(id)->setValue(u"sequence", 9);
        ASSERT_TRUE(writer.save());
        ctx.refresh(o.get(), true);
        EXPECT_EQ(o->value(u"title").toString(), QStringLiteral("B"));
        EXPECT_EQ(o->value(u"sequence").toLongLong(), 9);
        EXPECT_EQ(o->committedValue(u"sequence").toLongLong(), 9);
        EXPECT_EQ(o->committedValue(u"title").toString(), QStringLiteral("A"));
        EXPECT_EQ(o->changedKeys(), QStringList{QStringLiteral("title")});

        // Back to the committed value: no change left; rollback reads the row again.
        o->setValue(u"title", QStringLiteral("A"));
        EXPECT_TRUE(o->changedKeys().isEmpty());
        o->setValue(u"title", QStringLiteral("C"));
        ctx.rollback();
        EXPECT_EQ(o->value(u"title").toString(), QStringLiteral("A"));
        EXPECT_FALSE(o->hasChanges());
    }

    // Only a relationship changed, then a conflict: the store's values become both the current and
    // the committed ones.
    Context ctx(coord);
    ctx.setMergePolicy(MergePolicy::StoreTrumpByProperty);
    auto o = ctx.existingObject(id);
    ASSERT_TRUE(o);
    o->setToOne(u"calendar", ctx.existingObject(calID).get());
    EXPECT_EQ(o->changedKeys(), QStringList{QStringLiteral("calendar")});
    writer.existingObject(id)->setValue(u"title", QStringLiteral("theirs"));
    ASSERT_TRUE(writer.save());
    km::Error err;
    ASSERT_TRUE(ctx.save(&err)) << qPrintable(err.toString());
    EXPECT_EQ(o->value(u"title").toString(), QStringLiteral("theirs"));
    EXPECT_EQ(o->committedValue(u"title").toString(), QStringLiteral("theirs"));
    EXPECT_TRUE(o->changedKeys().isEmpty());
    EXPECT_EQ(rawText(QStringLiteral("SELECT title FROM Item WHERE _pk=%1").arg(id.primaryKey())), QStringLiteral("theirs"));
    Context fresh(coord);
    const ManagedObject *stored = fresh.existingObject(id)->toOne(u"calendar");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->objectID(), calID);
}

// willSave of a task touches its parent: the parent, clean until then, needs a round of its own.
class ChainTask : public ManagedObject {
public:
    void willSave() override
    {
        g_hooks << QStringLiteral("willSave:") + primitiveValue(u"title").toString();
        ManagedObject *parent = toOne(u"parentTask");
        if (!isDeleted() && parent && primitiveValue(u"title").toString() == QLatin1String("child"))
            parent->setValue(u"sequence", parent->value(u"sequence").toLongLong() + 10);
    }
};

TEST_F(ObjectStoreContext, WillSaveRoundsReachObjectsDirtiedByOtherHooks)
{
    EntityClassRegistry::add<ChainTask>(QStringLiteral("Task"));
    auto coord = open();
    Context ctx(coord);
    auto parent = ctx.insert(QStringLiteral("Task"));
    parent->setValue(u"title", QStringLiteral("parent"));
    ASSERT_TRUE(ctx.save());
    g_hooks.clear();

    auto child = ctx.insert(QStringLiteral("Task"));
    child->setValue(u"title", QStringLiteral("child"));
    child->setToOne(u"parentTask", parent.get());   // also touches the parent (subTasks)
    ASSERT_TRUE(ctx.save());
    g_hooks.clear();
    // Now the parent is clean when the save starts; only the child's hook changes it.
    child->setValue(u"title", QStringLiteral("child"));   // same value, but updated (sticky)
    ASSERT_FALSE(parent->hasChanges());
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(g_hooks, (QStringList{"willSave:child", "willSave:parent"}));
    EXPECT_FALSE(parent->hasChanges());
    EXPECT_EQ(rawInt(QStringLiteral("SELECT sequence FROM Item WHERE title='parent'")), 20);
}

TEST_F(ObjectStoreContext, RelationshipsBetweenNewObjectsAreCommittedWithPermanentIDs)
{
    auto coord = open();
    Context ctx(coord);
    // Objects pointing at objects inserted after them, through each kind of relationship.
    auto task = ctx.insert(QStringLiteral("Task"));
    auto event = ctx.insert(QStringLiteral("Event"));
    auto parent = ctx.insert(QStringLiteral("Project"));
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("c"));
    auto note = ctx.insert(QStringLiteral("Note"));
    auto tag = ctx.insert(QStringLiteral("Tag"));
    task->setToOne(u"parentTask", parent.get());
    event->setToOne(u"calendar", cal.get());
    event->setToOne(u"notes", note.get());
    event->addToMany(u"tags", tag.get());
    ASSERT_TRUE(ctx.save());
    for (const auto &o : {task, event, parent, cal, note, tag}) {
        EXPECT_FALSE(o->objectID().isTemporary());
        EXPECT_TRUE(o->changedValues().isEmpty()) << qPrintable(o->entity()->name()) << " "
                                                  << qPrintable(o->changedKeys().join(QLatin1Char(',')));
    }
    EXPECT_EQ(task->committedValue(u"parentTask").value<ObjectRef<>>(), parent);
    EXPECT_EQ(event->committedValue(u"calendar").value<ObjectRef<>>(), cal);
    EXPECT_EQ(parent->committedValue(u"subTasks").value<ObjectList>(), ObjectList{task});
    EXPECT_EQ(event->committedValue(u"tags").value<ObjectList>(), ObjectList{tag});
    EXPECT_EQ(tag->committedValue(u"items").value<ObjectList>(), ObjectList{event});
    // committedValues for attributes and relationships, nil as the null value.
    const QVariantMap cv = event->committedValues({QStringLiteral("title"), QStringLiteral("notes"), QStringLiteral("alarms")});
    EXPECT_EQ(cv.value(QStringLiteral("title")).metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(cv.value(QStringLiteral("notes")).value<ObjectRef<>>(), note);
    EXPECT_TRUE(cv.value(QStringLiteral("alarms")).value<ObjectList>().isEmpty());
    // A later change is seen against those committed values and written.
    task->setToOne(u"parentTask", nullptr);
    EXPECT_EQ(task->changedKeys(), QStringList{"parentTask"});
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Item WHERE parentTask IS NOT NULL")), 0);
}

TEST_F(ObjectStoreContext, OrderedToManyKeepsItsOrderThroughSaves)
{
    auto coord = open();
    ObjectID evID;
    QList<ObjectRef<>> tags;
    {
        Context ctx(coord);
        auto ev = ctx.insert(QStringLiteral("Event"));
        for (const char *t : {"a", "b", "c", "d"}) {
            auto tag = ctx.insert(QStringLiteral("Tag"));
            tag->setValue(u"title", QString::fromLatin1(t));
            ev->addToMany(u"tags", tag.get());
        }
        ASSERT_TRUE(ctx.save());
        evID = ev->objectID();
    }
    struct Step {
        std::function<void(ManagedObject *ev, const ObjectList &tags)> change;
        QStringList expected;
    } steps[] = {
        {[](ManagedObject *ev, const ObjectList &t) { ev->insertIntoOrdered(u"tags", t[3].get(), 0); }, {"d", "a", "b", "c"}},
        {[](ManagedObject *ev, const ObjectList &t) { ev->removeFromMany(u"tags", t[1].get()); }, {"d", "b", "c"}},
        {[](ManagedObject *ev, const ObjectList &t) { ev->setToMany(u"tags", {t[2], t[1], t[0]}); }, {"c", "b", "d"}},
        {[](ManagedObject *ev, const ObjectList &t) {
             // Through the inverse side: appended at the end.
             ManagedObject *a = nullptr;
             for (const auto &o : ev->context()->registeredObjects())
                 if (o->entity()->name() == QLatin1String("Tag") && o->value(u"title").toString() == QLatin1String("a"))
                     a = o.get();
             Q_UNUSED(t);
             ASSERT_TRUE(a);
             a->addToMany(u"items", ev);
         },
         {"c", "b", "d", "a"}},
        {[](ManagedObject *ev, const ObjectList &) {
             // A new tag: its own side writes the row first, this side still sets its position.
             auto tag = ev->context()->insert(QStringLiteral("Tag"));
             tag->setValue(u"title", QStringLiteral("e"));
             ev->insertIntoOrdered(u"tags", tag.get(), 1);
         },
         {"c", "e", "b", "d", "a"}},
    };
    for (const Step &step : steps) {
        Context ctx(coord);
        auto ev = ctx.existingObject(evID);
        ASSERT_TRUE(ev);
        FetchRequest allTags(QStringLiteral("Tag"));
        ctx.fetch(allTags);   // registers the tags no longer in the list too
        step.change(ev.get(), ev->toMany(u"tags"));
        EXPECT_EQ(titles(ev->toMany(u"tags")), step.expected);
        ASSERT_TRUE(ctx.save());
        Context reread(coord);
        EXPECT_EQ(titles(reread.existingObject(evID)->toMany(u"tags")), step.expected);
    }
}

TEST_F(ObjectStoreContext, AttributeCopyFromAFaultKeepsTheStoredValues)
{
    auto coord = open();
    ObjectID sourceID;
    {
        Context ctx(coord);
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"title", QStringLiteral("Series"));
        ev->setValue(u"sequence", 7);
        ev->setValue(u"isAllDay", true);
        ev->setValue(u"startDateInternal", QVariant::fromValue(km::Date(1000.5)));
        ev->setValue(u"priorityCode", QStringLiteral("A1"));
        ASSERT_TRUE(ctx.save());
        sourceID = ev->objectID();
    }
    Context ctx(coord);
    ObjectRef<> source = ctx.fault(sourceID);
    ASSERT_TRUE(source->isFault());
    auto row = ctx.insert(QStringLiteral("EventOccurrence"));
    for (const AttributeDesc *a : source->entity()->attributes()) {
        ASSERT_EQ(row->entity()->attribute(a->name), a) << qPrintable(a->name);
        row->copyAttributeValue(a, *source);
    }
    EXPECT_FALSE(source->isFault());
    for (const AttributeDesc *a : source->entity()->attributes())
        EXPECT_EQ(row->value(a->name), source->value(a->name)) << qPrintable(a->name);
    // A copied nil stays nil; the copy is saved and read back with its types.
    EXPECT_FALSE(row->value(u"endDateInternal").isValid());
    ASSERT_TRUE(ctx.save());
    Context reread(coord);
    auto copy = reread.existingObject(row->objectID());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value(u"title").toString(), QStringLiteral("Series"));
    EXPECT_EQ(copy->value(u"sequence").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(copy->value(u"sequence").toLongLong(), 7);
    EXPECT_TRUE(copy->value(u"isAllDay").toBool());
    EXPECT_EQ(copy->value(u"startDateInternal").value<km::Date>().seconds(), 1000.5);
    EXPECT_EQ(copy->value(u"priorityCode").toString(), QStringLiteral("A1"));
}

int occurrencesIn(const ObjectList &list, const ManagedObject *o)
{
    return int(std::count_if(list.begin(), list.end(), [&](const ObjectRef<> &x) { return x.get() == o; }));
}

// A to-many list not read yet takes its members' changes without being read; when it is read at
// last (before the save, after it, or with its rows prefetched in between) each member is there
// exactly once, and a rollback drops what was waiting.
TEST_F(ObjectStoreContext, UnreadInverseListsTakeChangesAndShowThemOnceRead)
{
    auto coord = open();
    QList<ObjectID> saved;   // calendar, tag, then the events e1, e2
    {
        Context ctx(coord);
        auto cal = ctx.insert(QStringLiteral("Calendar"));
        cal->setValue(u"title", QStringLiteral("c"));
        auto tag = ctx.insert(QStringLiteral("Tag"));
        for (int i = 0; i < 2; ++i) {
            auto ev = ctx.insert(QStringLiteral("Event"));
            ev->setToOne(u"calendar", cal.get());
            ev->addToMany(u"tags", tag.get());
        }
        ASSERT_TRUE(ctx.save());
        const ObjectList events = cal->toMany(u"items");
        ASSERT_EQ(events.size(), 2);
        saved << cal->objectID() << tag->objectID() << events[0]->objectID() << events[1]->objectID();
    }
    enum When { BeforeSave, AfterSave, PrefetchedThenSave, CommittedReadThenSave, RolledBack };
    for (When when : {BeforeSave, AfterSave, PrefetchedThenSave, CommittedReadThenSave, RolledBack}) {
        SCOPED_TRACE(int(when));
        Context ctx(coord);
        auto cal = ctx.existingObject(saved[0]);
        auto tag = ctx.existingObject(saved[1]);
        auto e1 = ctx.existingObject(saved[2]);
        auto e2 = ctx.existingObject(saved[3]);
        ASSERT_TRUE(cal && tag && e1 && e2);
        // A new member of both lists, a member moved out, one added and taken back.
        auto added = ctx.insert(QStringLiteral("Event"));
        added->setToOne(u"calendar", cal.get());
        added->addToMany(u"tags", tag.get());
        e1->setToOne(u"calendar", nullptr);
        e1->removeFromMany(u"tags", tag.get());
        auto fleeting = ctx.insert(QStringLiteral("Event"));
        fleeting->setToOne(u"calendar", cal.get());
        fleeting->setToOne(u"calendar", nullptr);
        EXPECT_TRUE(cal->isUpdated());
        EXPECT_TRUE(tag->isUpdated());
        EXPECT_TRUE(cal->changedKeys().contains(QStringLiteral("items")));
        EXPECT_TRUE(tag->changedKeys().contains(QStringLiteral("items")));
        if (when == PrefetchedThenSave) {
            FetchRequest request(QStringLiteral("Calendar"));
            request.relationshipKeyPathsForPrefetching = {QStringLiteral("items")};
            ASSERT_EQ(ctx.fetch(request).size(), 1);
            FetchRequest tags(QStringLiteral("Tag"));
            tags.relationshipKeyPathsForPrefetching = {QStringLiteral("items")};
            ASSERT_EQ(ctx.fetch(tags).size(), 1);
        }
        if (when == CommittedReadThenSave) {
            // The saved lists, read without the current ones.
            for (const ManagedObject *owner : {cal.get(), tag.get()}) {
                const ObjectList before = owner->committedValue(u"items").value<ObjectList>();
                EXPECT_EQ(before.size(), 2);
                EXPECT_EQ(occurrencesIn(before, e1.get()), 1);
            }
        }
        if (when == RolledBack) {
            ctx.rollback();
            EXPECT_EQ(cal->toMany(u"items").size(), 2);
            EXPECT_EQ(occurrencesIn(cal->toMany(u"items"), e1.get()), 1);
            EXPECT_EQ(tag->toMany(u"items").size(), 2);
            continue;
        }
        if (when != BeforeSave) {
            ASSERT_TRUE(ctx.save());
        }
        for (const ManagedObject *owner : {cal.get(), tag.get()}) {
            const ObjectList items = owner->toMany(u"items");
            EXPECT_EQ(items.size(), 2);
            EXPECT_EQ(occurrencesIn(items, added.get()), 1);
            EXPECT_EQ(occurrencesIn(items, e2.get()), 1);
            EXPECT_EQ(occurrencesIn(items, e1.get()), 0);
            EXPECT_EQ(occurrencesIn(items, fleeting.get()), 0);
        }
        if (when == BeforeSave) {
            ASSERT_TRUE(ctx.save());
            EXPECT_EQ(cal->toMany(u"items").size(), 2);
        }
        // The rows agree, read by a context of their own; then put back for the next case.
        Context check(coord);
        EXPECT_EQ(check.existingObject(saved[0])->toMany(u"items").size(), 2);
        EXPECT_EQ(check.existingObject(saved[1])->toMany(u"items").size(), 2);
        EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM \"_J_Item_tags\"")), 2);
        e1->setToOne(u"calendar", cal.get());
        e1->addToMany(u"tags", tag.get());
        ctx.deleteObject(added.get());
        ASSERT_TRUE(ctx.save());
        EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM \"_J_Item_tags\"")), 2);
    }

    // Set and taken back on a saved member: the list is as it was, its key unchanged.
    Context ctx(coord);
    auto cal = ctx.existingObject(saved[0]);
    auto e2 = ctx.existingObject(saved[3]);
    e2->setToOne(u"calendar", nullptr);
    e2->setToOne(u"calendar", cal.get());
    EXPECT_FALSE(cal->changedKeys().contains(QStringLiteral("items")));
    EXPECT_EQ(occurrencesIn(cal->toMany(u"items"), e2.get()), 1);
}

TEST_F(ObjectStoreContext, ForgetUnusedLetsGoOnlyOfCleanObjectsNothingElseHolds)
{
    auto coord = open();
    Context writer(coord);
    ObjectList written;
    for (int i = 0; i < 4; ++i) {
        written << writer.insert(QStringLiteral("Tag"));
        written.last()->setValue(u"title", QString::number(i));
    }
    auto parent = writer.insert(QStringLiteral("Task"));
    auto child = writer.insert(QStringLiteral("Task"));
    child->setToOne(u"parentTask", parent.get());
    ASSERT_TRUE(writer.save());
    QList<ObjectID> ids;
    for (const auto &o : written)
        ids << o->objectID();

    Context ctx(coord);
    ObjectList loaded = ctx.existingObjects(ids);
    ASSERT_EQ(loaded.size(), 4);
    const ObjectRef<> held = loaded[0];
    loaded[1]->setValue(u"title", QStringLiteral("edited"));
    loaded.clear();
    // The child stays while its parent's loaded list holds it.
    auto parentHere = ctx.existingObject(parent->objectID());
    ASSERT_EQ(parentHere->toMany(u"subTasks").size(), 1);

    EXPECT_EQ(ctx.forgetUnused(ids + QList<ObjectID>{child->objectID()}), 2);
    EXPECT_EQ(ctx.registeredObject(ids[0]), held);
    EXPECT_EQ(ctx.registeredObject(ids[1])->value(u"title").toString(), QStringLiteral("edited"));
    EXPECT_FALSE(ctx.registeredObject(ids[2]));
    EXPECT_FALSE(ctx.registeredObject(ids[3]));
    EXPECT_TRUE(ctx.registeredObject(child->objectID()));
    // A forgotten row is read again when asked for.
    EXPECT_EQ(ctx.existingObject(ids[2])->value(u"title").toString(), QStringLiteral("2"));
    EXPECT_TRUE(ctx.save());
}

// A read value is the variant a write of the same value makes: same type, not null, equal, and a
// copy taken out of it is its own (the strings and dates are made in the list's slots).
TEST_F(ObjectStoreContext, ReadValuesAreTheVariantsOfTheirTypes)
{
    auto coord = open();
    const km::Date when(700000123.5);
    const QString text = QStringLiteral("Zahnärztin \u00e9t\u00e9");
    const QUuid token = QUuid::fromString(QStringLiteral("{12345678-1234-1234-1234-123456789abc}"));
    ObjectID eventID, alarmID, projectID;
    {
        Context ctx(coord);
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"title", text);
        ev->setValue(u"uid", QString(QLatin1String("")));
        ev->setValue(u"startDateInternal", QVariant::fromValue(when));
        ev->setValue(u"isAllDay", false);
        ev->setValue(u"sequence", qlonglong(1) << 40);
        auto alarm = ctx.insert(QStringLiteral("Alarm"));
        alarm->setValue(u"relativeOffset", -900.5);
        alarm->setValue(u"ratio", 0.25f);
        alarm->setValue(u"token", token);
        auto project = ctx.insert(QStringLiteral("Project"));
        project->setValue(u"priority", 3);
        project->setValue(u"projectType", 7);
        ASSERT_TRUE(ctx.save());
        eventID = ev->objectID();
        alarmID = alarm->objectID();
        projectID = project->objectID();
    }
    struct Case {
        ObjectID *id;
        const char16_t *key;
        QVariant expected;   // invalid: a NULL column
    };
    const Case cases[] = {
        {&eventID, u"title", QVariant(text)},
        {&eventID, u"uid", QVariant(QString(QLatin1String("")))},
        {&eventID, u"startDateInternal", QVariant::fromValue(when)},
        {&eventID, u"endDateInternal", QVariant()},
        {&eventID, u"isAllDay", QVariant(false)},
        {&eventID, u"sequence", QVariant(qlonglong(1) << 40)},
        {&eventID, u"createdDate", QVariant()},
        {&alarmID, u"relativeOffset", QVariant(-900.5)},
        {&alarmID, u"ratio", QVariant(0.25f)},
        {&alarmID, u"token", QVariant(token)},
        {&alarmID, u"payload", QVariant()},
        {&projectID, u"priority", QVariant(3)},
        {&projectID, u"projectType", QVariant(7)},
        {&projectID, u"title", QVariant()},
    };
    Context ctx(coord);
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString());
        auto o = ctx.existingObject(*c.id);
        ASSERT_TRUE(o);
        const QVariant v = o->value(QStringView(c.key));
        EXPECT_EQ(v.isValid(), c.expected.isValid());
        if (!c.expected.isValid())
            continue;
        EXPECT_EQ(v.metaType(), c.expected.metaType());
        EXPECT_FALSE(v.isNull());
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(o->committedValue(QStringView(c.key)), c.expected);
    }
    auto ev = ctx.existingObject(eventID);
    QString copy = ev->value(u"title").toString();
    copy.append(QLatin1Char('!'));
    EXPECT_EQ(ev->value(u"title").toString(), text);
    EXPECT_EQ(ev->value(u"startDateInternal").value<km::Date>().seconds(), when.seconds());
    // Written over, the read string goes and the committed one stays.
    ev->setValue(u"title", QStringLiteral("other"));
    EXPECT_EQ(ev->committedValue(u"title").toString(), text);
    EXPECT_EQ(ev->changedKeys(), QStringList{QStringLiteral("title")});
}

// Relationship values are kept in storage an object makes when one is first touched: reads,
// changes and their inverse upkeep come out the same whenever that is (never read before, after a
// refault, a refresh, a merge of another context's save, a rollback, a reset).
TEST_F(ObjectStoreContext, RelationshipsReadFirstAtAnyPointOfAnObjectsLife)
{
    auto coord = open();
    ObjectID homeID, workID, e1ID, e2ID, tagID;
    {
        Context ctx(coord);
        auto home = ctx.insert(QStringLiteral("Calendar"));
        home->setValue(u"title", QStringLiteral("home"));
        auto work = ctx.insert(QStringLiteral("Calendar"));
        work->setValue(u"title", QStringLiteral("work"));
        auto tag = ctx.insert(QStringLiteral("Tag"));
        ObjectList events;
        for (int i = 0; i < 2; ++i) {
            events << ctx.insert(QStringLiteral("Event"));
            events.last()->setValue(u"title", QStringLiteral("e%1").arg(i + 1));
            events.last()->setToOne(u"calendar", home.get());
            events.last()->addToMany(u"tags", tag.get());
        }
        ASSERT_TRUE(ctx.save());
        homeID = home->objectID();
        workID = work->objectID();
        tagID = tag->objectID();
        e1ID = events[0]->objectID();
        e2ID = events[1]->objectID();
    }
    const auto calendarTitle = [](const ManagedObject *o) {
        const ManagedObject *c = o->toOne(u"calendar");
        return c ? c->value(u"title").toString() : QStringLiteral("-");
    };
    // Moves e1 to another calendar in a context of its own; answers the save's note.
    const auto moveElsewhere = [&](const ObjectID &to) {
        Context other(coord);
        SaveNotification note;
        other.addDidSaveObserver([&](const SaveNotification &n) { note = n.idsOnly(); });
        other.existingObject(e1ID)->setToOne(u"calendar", other.existingObject(to).get());
        EXPECT_TRUE(other.save());
        return note;
    };

    {
        SCOPED_TRACE("a fault read first through a relationship");
        Context ctx(coord);
        auto e1 = ctx.fault(e1ID);
        auto home = ctx.fault(homeID);
        ASSERT_TRUE(e1->isFault() && home->isFault());
        EXPECT_EQ(calendarTitle(e1.get()), QStringLiteral("home"));
        EXPECT_EQ(home->toMany(u"items").size(), 2);
        EXPECT_EQ(e1->committedValue(u"calendar").value<ObjectRef<>>(), home);
        EXPECT_TRUE(e1->changedKeys().isEmpty());
        EXPECT_FALSE(ctx.hasChanges());
    }
    {
        SCOPED_TRACE("an unread list takes an inverse change, then a rollback");
        Context ctx(coord);
        auto e2 = ctx.existingObject(e2ID);
        auto home = ctx.fault(homeID);
        e2->setToOne(u"calendar", nullptr);   // home's list is not read: the change waits
        EXPECT_TRUE(home->isUpdated());
        EXPECT_TRUE(home->changedKeys().contains(QStringLiteral("items")));
        EXPECT_EQ(home->toMany(u"items").size(), 1);
        ctx.rollback();
        EXPECT_EQ(home->toMany(u"items").size(), 2);
        EXPECT_EQ(calendarTitle(e2.get()), QStringLiteral("home"));
        EXPECT_FALSE(ctx.hasChanges());
    }
    {
        SCOPED_TRACE("a refault, a refresh and a merge");
        Context ctx(coord);
        auto e1 = ctx.existingObject(e1ID);
        EXPECT_EQ(calendarTitle(e1.get()), QStringLiteral("home"));
        ctx.refresh(e1.get(), false);
        ASSERT_TRUE(e1->isFault());
        EXPECT_EQ(e1->toMany(u"tags").size(), 1);
        EXPECT_EQ(calendarTitle(e1.get()), QStringLiteral("home"));
        EXPECT_TRUE(e1->changedKeys().isEmpty());

        moveElsewhere(workID);
        ctx.refresh(e1.get(), true);
        EXPECT_EQ(calendarTitle(e1.get()), QStringLiteral("work"));
        EXPECT_TRUE(e1->changedKeys().isEmpty());

        // Merged before this context read any relationship of e1 again.
        ctx.refresh(e1.get(), false);
        EXPECT_EQ(e1->value(u"title").toString(), QStringLiteral("e1"));
        ctx.mergeChanges(moveElsewhere(homeID));
        EXPECT_EQ(calendarTitle(e1.get()), QStringLiteral("home"));
        EXPECT_EQ(ctx.existingObject(homeID)->toMany(u"items").size(), 2);
        EXPECT_FALSE(ctx.hasChanges());
    }
    {
        SCOPED_TRACE("a reset, and objects nothing but the context holds");
        ObjectRef<> kept;
        Context ctx(coord);
        auto home = ctx.existingObject(homeID);
        EXPECT_EQ(home->toMany(u"items").size(), 2);   // home and its events hold each other
        ctx.existingObject(tagID);
        kept = ctx.existingObject(e2ID);
        ctx.reset();
        EXPECT_FALSE(kept->isValid());
        EXPECT_FALSE(kept->toOne(u"calendar"));
        EXPECT_TRUE(kept->toMany(u"tags").isEmpty());
        EXPECT_EQ(kept->value(u"title").toString(), QStringLiteral("e2"));
        EXPECT_EQ(home->toMany(u"items").size(), 0);
        home = nullptr;
        // Read again after the reset: new objects, fully linked.
        EXPECT_EQ(calendarTitle(ctx.existingObject(e2ID).get()), QStringLiteral("home"));
        EXPECT_EQ(ctx.existingObject(homeID)->toMany(u"items").size(), 2);
    }
    {
        SCOPED_TRACE("a new object");
        Context ctx(coord);
        auto ev = ctx.insert(QStringLiteral("Event"));
        EXPECT_FALSE(ev->toOne(u"calendar"));
        EXPECT_TRUE(ev->changedKeys().isEmpty());
        ev->setToOne(u"calendar", ctx.existingObject(workID).get());
        EXPECT_EQ(ev->changedKeys(), QStringList{QStringLiteral("calendar")});
        EXPECT_EQ(ctx.existingObject(workID)->toMany(u"items").size(), 1);
    }
}

// Objects are made in bursts right after others of their entity were freed (a reset, a context's end),
// on the context's thread, which may be a worker that then ends. Nothing of an earlier object may show
// in a later one.
TEST_F(ObjectStoreContext, ObjectsMadeAfterOthersWereFreedShowNothingOfThem)
{
    auto coord = open();
    QList<ObjectID> linked, bare;   // events in a calendar with a tag; events with neither
    ObjectID homeID;
    {
        Context ctx(coord);
        auto home = ctx.insert(QStringLiteral("Calendar"));
        home->setValue(u"title", QStringLiteral("home"));
        auto tag = ctx.insert(QStringLiteral("Tag"));
        ObjectList events;
        for (int i = 0; i < 60; ++i) {
            events << ctx.insert(QStringLiteral("Event"));
            events.last()->setValue(u"title", QStringLiteral("e%1").arg(i));
            if (i % 2 == 0) {
                events.last()->setToOne(u"calendar", home.get());
                events.last()->addToMany(u"tags", tag.get());
                events.last()->setValue(u"uid", QStringLiteral("uid-%1").arg(i));
                events.last()->setValue(u"sequence", qlonglong(i));
                events.last()->setValue(u"startDateInternal", QVariant::fromValue(km::Date(1000.0 * i)));
            }
        }
        ASSERT_TRUE(ctx.save());
        homeID = home->objectID();
        for (int i = 0; i < events.size(); ++i)
            (i % 2 == 0 ? linked : bare).append(events[i]->objectID());
    }
    // Reads every relationship of the events, their calendar's list and their committed values.
    const auto check = [&](Context &ctx) {
        for (const ObjectID &id : linked) {
            auto o = ctx.existingObject(id);
            const ManagedObject *cal = o->toOne(u"calendar");
            ASSERT_TRUE(cal);
            EXPECT_EQ(cal->objectID(), homeID);
            EXPECT_EQ(o->toMany(u"tags").size(), 1);
            EXPECT_EQ(o->committedValue(u"calendar").value<ObjectRef<>>().get(), cal);
            const int i = o->value(u"title").toString().mid(1).toInt();
            EXPECT_EQ(o->value(u"uid"), QStringLiteral("uid-%1").arg(i));
            EXPECT_EQ(o->value(u"sequence"), qlonglong(i));
            EXPECT_EQ(o->value(u"startDateInternal"), QVariant::fromValue(km::Date(1000.0 * i)));
        }
        EXPECT_EQ(ctx.existingObject(homeID)->toMany(u"items").size(), linked.size());
        for (const ObjectID &id : bare) {
            auto o = ctx.existingObject(id);
            EXPECT_FALSE(o->toOne(u"calendar")) << qPrintable(o->value(u"title").toString());
            EXPECT_TRUE(o->toMany(u"tags").isEmpty());
            EXPECT_FALSE(o->committedValue(u"calendar").value<ObjectRef<>>());
            for (const char16_t *key : {u"uid", u"createdDate", u"startDateInternal", u"displayTitle"})
                EXPECT_FALSE(o->value(QStringView(key)).isValid()) << qPrintable(QString::fromUtf16(key));
            EXPECT_EQ(o->value(u"sequence"), qlonglong(0));   // the default, stored
            EXPECT_EQ(o->committedValue(u"uid"), nullValue());
            EXPECT_TRUE(o->changedKeys().isEmpty());
        }
        auto fresh = ctx.insert(QStringLiteral("Event"));
        EXPECT_FALSE(fresh->value(u"uid").isValid());
        EXPECT_FALSE(fresh->toOne(u"calendar"));
        EXPECT_TRUE(fresh->toMany(u"tags").isEmpty());
        EXPECT_TRUE(fresh->changedKeys().isEmpty());
        EXPECT_FALSE(ctx.existingObject(bare.first())->hasChanges());
    };
    {
        SCOPED_TRACE("resets of one context, read in both orders");
        Context ctx(coord);
        for (int round = 0; round < 3; ++round) {
            check(ctx);
            // A write and a refault of objects whose rows took freed blocks.
            auto e = ctx.existingObject(bare.first());
            e->setValue(u"uid", QStringLiteral("w"));
            EXPECT_EQ(e->value(u"uid"), QStringLiteral("w"));
            EXPECT_EQ(e->committedValue(u"uid"), nullValue());
            ctx.refresh(e.get(), false);
            EXPECT_FALSE(e->value(u"uid").isValid());
            EXPECT_FALSE(e->hasChanges());
            ctx.reset();
            std::reverse(linked.begin(), linked.end());
            std::reverse(bare.begin(), bare.end());
        }
    }
    {
        SCOPED_TRACE("a reset while changes to an unread list wait in the context");
        Context ctx(coord);
        auto home = ctx.fault(homeID);
        ctx.existingObject(linked.first())->setToOne(u"calendar", nullptr);   // home's list unread
        ASSERT_TRUE(home->isUpdated());
        home = nullptr;
        ctx.reset();
        check(ctx);
    }
    {
        SCOPED_TRACE("objects that outlive their context, then a context of a thread that ends");
        ObjectList kept;
        {
            Context ctx(coord);
            check(ctx);
            for (const ObjectID &id : linked)
                kept << ctx.existingObject(id);
        }
        for (const auto &o : kept) {
            EXPECT_FALSE(o->isValid());
            EXPECT_FALSE(o->toOne(u"calendar"));
        }
        std::thread([&] {
            Context ctx(coord);
            check(ctx);
            ctx.reset();
            check(ctx);
        }).join();
        kept.clear();
        Context ctx(coord);
        check(ctx);
    }
}

// Saves into an open transaction, as a large import makes them: other connections see nothing
// until the commit and then everything; the observers hear of it once, at the commit, as one
// change (a row made and deleted in it is none, a row made in it is inserted, not updated); the
// objects written are let go between saves and read again inside the transaction; other writers
// wait for the commit. A save that fails in it leaves the earlier saves; a rollback undoes them all.
TEST_F(ObjectStoreContext, SavesInAnOpenTransactionAreOneChangeAtTheCommit)
{
    StoreOptions options;
    options.busyTimeoutMs = 200;
    auto coord = open(testModel(), options);
    Context ctx(coord);
    QList<SaveNotification> notes;
    ctx.addDidSaveObserver([&](const SaveNotification &n) { notes << n; });
    auto cal = ctx.insert(QStringLiteral("Calendar"));
    cal->setValue(u"title", QStringLiteral("c"));
    QList<ObjectID> old;
    for (int i = 0; i < 3; ++i) {
        auto ev = ctx.insert(QStringLiteral("Event"));
        ev->setValue(u"title", QStringLiteral("old %1").arg(i));
        ev->setToOne(u"calendar", cal.get());
    }
    ASSERT_TRUE(ctx.save());
    for (const auto &o : ctx.fetch(FetchRequest(QStringLiteral("Event"))))
        old << o->objectID();
    ASSERT_EQ(old.size(), 3);
    notes.clear();
    const auto otherWriterSaves = [&coord] {
        bool saved = false;
        km::Error err;
        std::thread([&] {
            Context other(coord);
            other.insert(QStringLiteral("Tag"))->setValue(u"title", QStringLiteral("other"));
            saved = other.save(&err);
        }).join();
        return saved ? 0 : err.code();
    };
    const auto events = [this] { return rawInt(QStringLiteral("SELECT count(*) FROM Item")); };

    ASSERT_TRUE(ctx.beginTransaction());
    EXPECT_TRUE(ctx.inTransaction());
    // Batch 1: the old events go.
    for (const ObjectID &id : old)
        ctx.deleteObject(ctx.existingObject(id).get());
    ASSERT_TRUE(ctx.save());
    // Batch 2: new events, one of them held here.
    ObjectList made;
    for (int i = 0; i < 4; ++i) {
        made << ctx.insert(QStringLiteral("Event"));
        made.last()->setValue(u"title", QStringLiteral("new %1").arg(i));
        made.last()->setToOne(u"calendar", cal.get());
        made.last()->addToMany(u"tags", ctx.insert(QStringLiteral("Tag")).get());
    }
    ASSERT_TRUE(ctx.save());
    QList<ObjectID> madeIDs;
    for (const auto &o : made)
        madeIDs << o->objectID();
    EXPECT_FALSE(madeIDs[0].isTemporary());
    const ObjectRef<> held = made[0];
    made.clear();
    const ObjectID calendarID = cal->objectID();
    cal = nullptr;
    // Each event, its tag and the calendar; all but the held event go.
    EXPECT_EQ(ctx.releaseSavedObjects(), 4 + 4 + 1 - 1);
    EXPECT_TRUE(held->isFault());
    EXPECT_FALSE(ctx.registeredObject(madeIDs[1]));
    EXPECT_EQ(held->value(u"title").toString(), QStringLiteral("new 0"));
    EXPECT_EQ(ctx.existingObject(madeIDs[1])->toMany(u"tags").size(), 1) << "read again inside the transaction";
    EXPECT_EQ(events(), 3) << "other connections still see the old rows";
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_EQ(otherWriterSaves(), StoreBusy);
    // Batch 3: one new event deleted again, one changed, the calendar changed.
    ctx.deleteObject(ctx.existingObject(madeIDs[3]).get());
    held->setValue(u"title", QStringLiteral("new 0 changed"));
    ctx.existingObject(calendarID)->setValue(u"title", QStringLiteral("c2"));
    ASSERT_TRUE(ctx.save());
    ASSERT_TRUE(ctx.commitTransaction());
    EXPECT_FALSE(ctx.inTransaction());

    ASSERT_EQ(notes.size(), 1);
    const SaveNotification &n = notes[0];
    QList<ObjectID> inserted;
    for (const ObjectID &id : n.insertedIDs)
        if (id.entity()->name() == QLatin1String("Event"))
            inserted << id;
    EXPECT_EQ(inserted, madeIDs.mid(0, 3));
    EXPECT_EQ(n.insertedIDs.size(), 3 + 4) << "the events kept and every tag";
    EXPECT_EQ(n.deletedIDs, old);
    EXPECT_EQ(n.updatedIDs, QList<ObjectID>{calendarID});
    EXPECT_TRUE(n.inserted.isEmpty());
    EXPECT_TRUE(n.rows.empty());
    EXPECT_EQ(events(), 3);
    EXPECT_EQ(rawText(QStringLiteral("SELECT title FROM Item WHERE _pk = %1").arg(madeIDs[0].primaryKey())),
              QStringLiteral("new 0 changed"));
    EXPECT_EQ(rawText(QStringLiteral("SELECT title FROM Calendar")), QStringLiteral("c2"));
    EXPECT_EQ(otherWriterSaves(), 0) << "the write lock is free again";

    // A save failing in a later batch leaves the earlier batches in the transaction and its own
    // changes in the context; the rollback undoes every batch, announces nothing and resets the context.
    notes.clear();
    const qint64 tagsBefore = rawInt(QStringLiteral("SELECT count(*) FROM Tag"));
    ASSERT_TRUE(ctx.beginTransaction());
    auto first = ctx.insert(QStringLiteral("Event"));
    first->setValue(u"title", QStringLiteral("batch 1"));
    ASSERT_TRUE(ctx.save());
    const ObjectID firstID = first->objectID();
    first = nullptr;
    ctx.releaseSavedObjects();
    auto bad = ctx.insert(QStringLiteral("Task"));
    bad->setValue(u"priorityCode", QStringLiteral("FAIL"));
    km::Error err;
    EXPECT_FALSE(ctx.save(&err));
    EXPECT_EQ(err.code(), SaveFailed);
    EXPECT_TRUE(ctx.inTransaction());
    EXPECT_TRUE(bad->objectID().isTemporary());
    EXPECT_EQ(ctx.insertedObjects().size(), 1);
    EXPECT_EQ(ctx.existingObject(firstID)->value(u"title").toString(), QStringLiteral("batch 1"));
    ctx.rollbackTransaction();
    EXPECT_FALSE(ctx.inTransaction());
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_TRUE(ctx.registeredObjects().isEmpty());
    EXPECT_FALSE(ctx.existingObject(firstID));
    EXPECT_EQ(events(), 3);
    EXPECT_EQ(rawInt(QStringLiteral("SELECT count(*) FROM Tag")), tagsBefore);
    EXPECT_EQ(otherWriterSaves(), 0);

    // A context destroyed with its transaction open leaves nothing of it and frees the lock.
    {
        Context gone(coord);
        ASSERT_TRUE(gone.beginTransaction());
        gone.insert(QStringLiteral("Event"))->setValue(u"title", QStringLiteral("never"));
        ASSERT_TRUE(gone.save());
    }
    EXPECT_EQ(events(), 3);
    EXPECT_EQ(otherWriterSaves(), 0);
}

// A merge of another context's deletions answers an object for every deleted ID, in the save's
// order: the one registered here (out of the context now, and out of the lists that held it; a
// fault takes the row the save carries), and for a row never read here one made from that row,
// or, from a transaction's commit (which carries no rows), one whose values read as nil.
TEST_F(ObjectStoreContext, MergedDeletionsAnswerAnObjectForEveryDeletedID)
{
    auto coord = open();
    ObjectID homeID;
    QList<ObjectID> ids;   // read, listed, unread, batched
    {
        Context ctx(coord);
        auto home = ctx.insert(QStringLiteral("Calendar"));
        home->setValue(u"title", QStringLiteral("home"));
        auto work = ctx.insert(QStringLiteral("Calendar"));
        work->setValue(u"title", QStringLiteral("work"));
        ObjectList events;
        for (const QString &title : {QStringLiteral("read"), QStringLiteral("listed"), QStringLiteral("unread"),
                                    QStringLiteral("batched")}) {
            events << ctx.insert(QStringLiteral("Event"));
            events.last()->setValue(u"title", title);
            events.last()->setValue(u"uid", QStringLiteral("uid-") + title);
            events.last()->setToOne(u"calendar", (events.size() <= 2 ? home : work).get());
        }
        ASSERT_TRUE(ctx.save());
        homeID = home->objectID();
        for (const auto &o : events)
            ids << o->objectID();
    }

    Context reader(coord);
    const ObjectRef<> home = reader.existingObject(homeID);
    ASSERT_EQ(home->toMany(u"items").size(), 2);
    const ObjectRef<> read = reader.existingObject(ids[0]);
    ASSERT_TRUE(reader.registeredObject(ids[1]) && reader.registeredObject(ids[1])->isFault());
    ASSERT_FALSE(reader.registeredObject(ids[2]));

    Context writer(coord);
    QList<SaveNotification> notes;
    writer.addDidSaveObserver([&](const SaveNotification &n) { notes << n.idsOnly(); });
    for (int i = 0; i < 3; ++i)
        writer.deleteObject(writer.existingObject(ids[i]).get());
    ASSERT_TRUE(writer.save());
    ASSERT_TRUE(writer.beginTransaction());
    writer.deleteObject(writer.existingObject(ids[3]).get());
    ASSERT_TRUE(writer.save());
    ASSERT_TRUE(writer.commitTransaction());
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(writer.mergeChanges(notes[0]).isEmpty()) << "its own save";

    const ObjectList first = reader.mergeChanges(notes[0]);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].get(), read.get());
    const QStringList titles{QStringLiteral("read"), QStringLiteral("listed"), QStringLiteral("unread")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(qPrintable(titles[i]));
        const auto &o = first[i];
        EXPECT_EQ(o->objectID(), ids[i]);
        EXPECT_EQ(o->entity()->name(), QStringLiteral("Event"));
        EXPECT_EQ(o->value(u"title").toString(), titles[i]);
        EXPECT_EQ(o->value(u"uid").toString(), QStringLiteral("uid-") + titles[i]);
        EXPECT_TRUE(o->isDeleted());
        EXPECT_FALSE(o->isValid());
        EXPECT_FALSE(reader.registeredObject(ids[i]));
    }
    EXPECT_TRUE(home->toMany(u"items").isEmpty());
    EXPECT_FALSE(reader.hasChanges());

    const ObjectList second = reader.mergeChanges(notes[1]);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0]->objectID(), ids[3]);
    EXPECT_TRUE(second[0]->isDeleted());
    EXPECT_TRUE(second[0]->isInaccessible());
    EXPECT_FALSE(second[0]->value(u"title").isValid());
    EXPECT_FALSE(second[0]->toOne(u"calendar"));
    EXPECT_FALSE(reader.registeredObject(ids[3]));
    EXPECT_TRUE(reader.existingObjects(ids).isEmpty());
    EXPECT_FALSE(reader.hasChanges());
}

} // namespace context_test
