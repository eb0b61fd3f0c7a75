// The model against a real store file: every entity round-trips through a reopen, delete rules,
// metadata, migration to a next version.
#include "ModelTestSupport.h"

#include "foundation/dates/TimeZone.h"
#include "model/KMCalFCPriority.h"
#include "model/KMDataModel.h"
#include "platform/usernotify/UserNotification.h"
#include "platform/objectstore/FetchRequest.h"
#include "settings/Color.h"
#include "support/ModelStoreTest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace km::ostore;
using km::model::test::date;
using km::model::test::describe;
using km::model::test::sameValue;

namespace {

// The helpers are static and work from the model's own descriptions, so the round-trip test takes
// in a newly added entity, attribute or relationship without a change here. A new transformer
// falls through to the nested map at the end of sampleValue and needs its own branch if it can't
// carry one.
class ModelStoreFileTest : public km::test::ModelStoreTest {
protected:
    // A value of the attribute's kind that differs from every default.
    static QVariant sampleValue(const AttributeDesc *a)
    {
        // The numbers are picked to expose narrowing: 70000 does not fit 16 bits and 1 << 40 does
        // not fit 32. 1.5 and 2.25 are exact in binary, so they can be compared without a
        // tolerance, and the date has half a second to show lost fractions.
        switch (a->type) {
        // Entity and attribute name are part of the text, as in "KMCalEvent.url é", so a value
        // read from the wrong column can't pass as equal. The accented letter checks the text
        // encoding.
        case AttrType::String: return QStringLiteral("%1.%2 é").arg(a->entity->name(), a->name);
        case AttrType::Bool: return true;
        case AttrType::Int16: return 7;
        case AttrType::Int32: return 70000;
        case AttrType::Int64: return qlonglong(1) << 40;
        case AttrType::Float: return 1.5f;
        case AttrType::Double: return 2.25;
        case AttrType::Date: return date(800000000.5);
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        case AttrType::Binary: return QByteArray("\x00\x01\xff", 3);
        case AttrType::UUID: return QUuid::createUuid();
        case AttrType::Transformable: break;
        }
        // Transformable attributes share one type, so the transformer's name decides which class
        // of value they get.
        const QString t = a->transformerName;
        if (t == KMDataModel::kColorTransformer)
            return QVariant::fromValue(km::Color::calibratedRGB(0.1, 0.2, 0.3, 0.4));
        if (t == KMDataModel::kTimeZoneTransformer)
            return QVariant::fromValue(*km::TimeZone::named(QStringLiteral("Pacific/Apia")));
        if (t == KMDataModel::kDateComponentsTransformer) {
            // Only some components are set. The others keep their defaults, so the comparison also
            // notices an unset component that comes back with a value.
            km::DateComponents c;
            c.year = 2026;
            c.month = 3;
            c.day = 5;
            c.calendarIdentifier = QStringLiteral("gregorian");
            c.timeZone = km::TimeZone::named(QStringLiteral("Europe/Paris"));
            return QVariant::fromValue(c);
        }
        if (t == KMDataModel::kFCPriorityTransformer)
            return QVariant::fromValue(KMCalFCPriority::fromString(QStringLiteral("A1")));
        if (t == KMDataModel::kLocalNotificationTransformer) {
            km::unotify::UserNotification n;
            n.identifier = QStringLiteral("Alarm-1");
            n.title = QStringLiteral("notification");
            return QVariant::fromValue(n);
        }
        // Any other transformer gets a map holding a list of an integer, a string and a double,
        // which tests nesting and mixed types at once.
        return QVariantMap{{QStringLiteral("key"), QVariantList{1, QStringLiteral("two"), 3.5}}};
    }

    // Values an item recomputes from its relationships and icons while it is filled and saved.
    static bool isDerivedOnSave(const EntityDesc *e, const QString &key)
    {
        // The whole list applies to events only. For tasks and notes just the icon string is
        // derived, so alarmCountInternal is left out of the comparison on a KMCalEvent but would
        // still be compared on a KMCalTask. For other entities nothing is exempt.
        static const QStringList derived{QStringLiteral("alarmCountInternal"), QStringLiteral("attendeeCountInternal"),
                                         QStringLiteral("locationCountInternal"),
                                         QStringLiteral("notesInfoCountInternal"), QStringLiteral("iconString")};
        // A task's or note's save rebuilds its icon string from its icon, tags and calendar.
        if (e->isKindOf(u"KMCalTask") || e->isKindOf(u"KMCalNote"))
            return key == u"iconString";
        return e->isKindOf(u"KMCalEvent") && derived.contains(key);
    }

    // The entity itself when concrete, else its first concrete sub-entity.
    static const EntityDesc *concrete(const EntityDesc *e)
    {
        if (!e->isAbstract())
            return e;
        // A relationship may point at an abstract entity, which can't be inserted itself, so a
        // concrete one stands in. Null means there is none, and the caller must check for it.
        for (const EntityDesc *sub : e->subEntities(true))
            if (!sub->isAbstract())
                return sub;
        return nullptr;
    }
};

// Works in three passes: fill one object of each concrete entity and save, note the permanent IDs,
// then reopen and compare. The expectations are plain values and IDs by the time the store is
// reopened.
TEST_F(ModelStoreFileTest, EveryConcreteEntityReadsBackEqualAfterReopen)
{
    struct Expected {
        // This reference and those in related hold the objects until their IDs have been read
        // after the save.
        ObjectRef<> object;
        QVariantMap attributes;
        QMap<QString, ObjectList> related;
    };
    QList<Expected> all;
    for (const EntityDesc *e : coordinator->model()->entities()) {
        if (e->isAbstract())
            continue;
        Expected x;
        x.object = insert(e->name());
        ASSERT_TRUE(x.object) << qPrintable(e->name());
        // Relationships first: their hooks keep counters that the sample values then overwrite.
        for (const RelationshipDesc *r : e->relationships()) {
            const EntityDesc *target = concrete(r->destination);
            ASSERT_TRUE(target) << qPrintable(r->name);
            // Each relationship gets a target of its own, so setting one can't pull the target
            // away from another through an inverse.
            ObjectRef<> other = insert(target->name());
            if (r->toMany)
                x.object->addToMany(r->name, other.get());
            else
                x.object->setToOne(r->name, other.get());
            x.related.insert(r->name, ObjectList{other});
        }
        for (const AttributeDesc *a : e->attributes()) {
            // Transient attributes are not written to the store, so there is nothing to read back.
            if (a->transient)
                continue;
            x.object->setPrimitiveValue(a->name, sampleValue(a));
            // A derived attribute is filled like the rest but gets no expectation, because the
            // save may replace the sample value.
            if (!isDerivedOnSave(e, a->name))
                x.attributes.insert(a->name, sampleValue(a));
        }
        all.append(x);
    }
    save();
    // IDs after the save are permanent; note them before the objects go.
    QList<QPair<ObjectID, QMap<QString, QList<ObjectID>>>> ids;
    for (const Expected &x : all) {
        QMap<QString, QList<ObjectID>> rel;
        // One target was inserted for each relationship, so first() is the whole list.
        for (auto it = x.related.begin(); it != x.related.end(); ++it)
            rel.insert(it.key(), {it.value().first()->objectID()});
        ids.append({x.object->objectID(), rel});
    }
    reopen();
    // ids was filled in the order of all, so one index serves both. From here only the recorded
    // attribute values of all are used, not its objects.
    for (int i = 0; i < all.size(); ++i) {
        const ObjectRef<> o = refetch(ids[i].first);
        ASSERT_TRUE(o);
        const QString name = o->entity()->name();
        EXPECT_EQ(name, ids[i].first.entity()->name());
        for (auto it = all[i].attributes.begin(); it != all[i].attributes.end(); ++it) {
            const QVariant got = o->value(it.key());
            EXPECT_TRUE(sameValue(got, it.value())) << qPrintable(name) << "." << qPrintable(it.key()) << ": "
                                                    << describe(got) << " vs " << describe(it.value());
        }
        for (auto it = ids[i].second.begin(); it != ids[i].second.end(); ++it) {
            const RelationshipDesc *r = o->entity()->relationship(it.key());
            QList<ObjectID> got;
            // Both kinds of relationship end up in one list, so a single check serves them. An
            // empty to-one leaves the list empty and fails that check.
            if (r->toMany) {
                for (const ObjectRef<> &t : o->toMany(it.key()))
                    got.append(t->objectID());
            } else if (ManagedObject *t = o->toOne(it.key())) {
                got.append(t->objectID());
            }
            // The noted ID dates from before the reopen, so it goes through sameRow before it is
            // compared. Only membership is asked for: further objects in a to-many don't fail the
            // test.
            const ObjectID want = sameRow(it.value().first());
            EXPECT_TRUE(got.contains(want)) << qPrintable(name) << "." << qPrintable(it.key());
        }
    }
}

// Two deletions are checked together: an event that owns parts and shares an alarm and a calendar,
// and a project that a task and a note refer to.
TEST_F(ModelStoreFileTest, DeleteRulesRemoveAnEventsPartsAndKeepWhatOthersShare)
{
    ObjectRef<> event = insert(QStringLiteral("KMCalEvent"));
    ObjectRef<> other = insert(QStringLiteral("KMCalEvent"));
    ObjectRef<> alarm = insert(QStringLiteral("KMCalAlarm"));
    // The alarm belongs to both events, so deleting one of them must only shorten its events list
    // from two to one.
    event->addToMany(u"alarms", alarm.get());
    other->addToMany(u"alarms", alarm.get());
    // Each entry reads relationship:entity. "locations:KMLocation" is split at the colon below,
    // and a new KMLocation is added to the event's locations.
    const QStringList parts = {
        QStringLiteral("locations:KMLocation"), QStringLiteral("attachments:KMCalAttachmentInfo"),
        QStringLiteral("attendees:KMCalAttendee"), QStringLiteral("notifications:KMAlarmNotification"),
        QStringLiteral("syncInfo:KMCalEventSyncInfo")};
    for (const QString &p : parts)
        event->addToMany(p.section(u':', 0, 0), insert(p.section(u':', 1)).get());
    event->setToOne(u"notesInfo", insert(QStringLiteral("NotesContainer")).get());
    event->setToOne(u"extraDictionary", insert(QStringLiteral("ExtraDictionaryContainer")).get());
    event->setToOne(u"organizer", insert(QStringLiteral("KMCalOrganizer")).get());
    ObjectRef<> calendar = insert(QStringLiteral("KMCalCalendar"));
    event->setToOne(u"calendar", calendar.get());

    ObjectRef<> project = insert(QStringLiteral("KMProject"));
    ObjectRef<> task = insert(QStringLiteral("KMCalTask"));
    ObjectRef<> note = insert(QStringLiteral("KMCalNote"));
    task->setToOne(u"project", project.get());
    note->setToOne(u"project", project.get());
    // Saving first makes the deletions act on stored rows and not on inserts that are still
    // pending.
    save();

    context->deleteObject(event.get());
    context->deleteObject(project.get());
    save();
    const auto count = [&](const QString &entity) { return context->count(FetchRequest(entity)); };
    // The seven entities at zero were reachable only through the deleted event. The one KMCalEvent
    // left is the other event.
    struct Case {
        const char *entity;
        qint64 left;
    } cases[] = {
        {"KMLocation", 0}, {"KMCalAttachmentInfo", 0}, {"KMCalAttendee", 0}, {"KMAlarmNotification", 0},
        {"KMAbstractSyncInfo", 0}, {"NotesContainer", 0}, {"ExtraDictionaryContainer", 0},
        {"KMCalAlarm", 1},      // shared with the other event
        {"KMCalCalendar", 1}, {"KMCalEvent", 1},
        {"KMCalTask", 1},       // the task, not the deleted project
        {"KMCalNote", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(count(QString::fromLatin1(c.entity)), c.left) << c.entity;
    // The task outlives its project, so its reference has to be cleared and not left pointing at a
    // deleted object.
    EXPECT_EQ(task->toOne(u"project"), nullptr);
    EXPECT_EQ(alarm->countOf(u"events"), 1);
}

TEST_F(ModelStoreFileTest, MetadataKeysSurviveAReopen)
{
    // The new keys are added to the current map, so setMetadata is also handed the entries the
    // store already had.
    QVariantMap md = coordinator->metadata();
    md.insert(KMDataModel::kLastVersionKey, 50420.0f);
    md.insert(KMDataModel::kLastSystemVersionKey, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // The two dates lie 86400 seconds, one day, apart, so swapped keys would be noticed.
    md.insert(KMDataModel::kMinEKCacheDateKey, date(700000000));
    md.insert(KMDataModel::kEKCacheDateKey, date(700086400));
    coordinator->setMetadata(md);
    // save() is not called in this test, so the metadata has to reach the file through setMetadata
    // or reopen.
    insert(QStringLiteral("KMUserMessage"));
    reopen();
    const QVariantMap back = coordinator->metadata();
    EXPECT_FLOAT_EQ(back.value(KMDataModel::kLastVersionKey).toFloat(), 50420.0f);
    EXPECT_EQ(back.value(KMDataModel::kLastSystemVersionKey).toString(),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_TRUE(sameValue(back.value(KMDataModel::kMinEKCacheDateKey), date(700000000)));
    EXPECT_TRUE(sameValue(back.value(KMDataModel::kEKCacheDateKey), date(700086400)));
}

TEST_F(ModelStoreFileTest, AScratchNextVersionMigratesAStoreOfThisOne)
{
    ObjectRef<> event = insert(QStringLiteral("KMCalEvent"));
    event->setValue(u"title", QStringLiteral("Dentist"));
    event->setValue(u"url", QStringLiteral("https://example.org/"));
    save();
    // Only the bare row key is carried across. The migrated object's ID is built from it and the
    // new model's entity, so the test also requires that migration keeps row keys.
    const qint64 pk = event->objectID().primaryKey();
    // The object belongs to the context that close() takes down, so its reference is dropped
    // first.
    event = nullptr;
    close();

    // Next version: KMCalEvent.url renamed to link, one attribute added.
    QFile f(QStringLiteral(":/model/kmdataCS/kmdataCS-9.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    root[QStringLiteral("version")] = QStringLiteral("kmdataCS 10");
    root[QStringLiteral("previousVersion")] = QStringLiteral("kmdataCS 9");
    QJsonArray entities = root[QStringLiteral("entities")].toArray();
    // Qt's JSON classes are values and toObject() returns a copy. Each edit must therefore be put
    // back level by level: attribute into attrs, attrs into the entity, the entity into entities,
    // entities into root. Skipping one step would lose the change silently.
    for (int i = 0; i < entities.size(); ++i) {
        QJsonObject e = entities[i].toObject();
        if (e[QStringLiteral("name")] != QStringLiteral("KMCalEvent"))
            continue;
        QJsonArray attrs = e[QStringLiteral("attributes")].toArray();
        for (int j = 0; j < attrs.size(); ++j) {
            QJsonObject a = attrs[j].toObject();
            if (a[QStringLiteral("name")] == QStringLiteral("url")) {
                a[QStringLiteral("name")] = QStringLiteral("link");
                // The renaming identifier ties link to the old url; the value saved under url is
                // expected under link after the migration.
                a[QStringLiteral("renamingIdentifier")] = QStringLiteral("url");
                attrs[j] = a;
            }
        }
        // The new attribute has no default, so the migrated row is expected to hold no value for
        // it, not zero.
        attrs.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("travelTime")},
                                 {QStringLiteral("type"), QStringLiteral("double")}});
        e[QStringLiteral("attributes")] = attrs;
        entities[i] = e;
    }
    root[QStringLiteral("entities")] = entities;
    QString error;
    auto next = Model::fromJson(QJsonDocument(root).toJson(), &error);
    ASSERT_TRUE(next) << qPrintable(error);
    // The shared version set is copied before the scratch version is added, so other tests in the
    // process don't see it.
    auto versions = std::make_shared<ModelVersionSet>(*KMDataModel::versions());
    versions->add(next);
    ASSERT_EQ(versions->current(), next);

    // Opening the old file with the new model is the step that has to migrate it.
    open(next, versions);
    const ObjectRef<> migrated =
        context->existingObject(coordinator->objectID(next->entity(u"KMCalEvent"), pk));
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->value(u"title").toString(), QStringLiteral("Dentist"));
    EXPECT_EQ(migrated->value(u"link").toString(), QStringLiteral("https://example.org/"));
    EXPECT_FALSE(migrated->value(u"travelTime").isValid());
    // The store must name only the new version afterwards, not both.
    EXPECT_EQ(coordinator->metadata().value(kModelVersionIdentifiersKey).toStringList(),
              QStringList{QStringLiteral("kmdataCS 10")});
}

} // namespace
