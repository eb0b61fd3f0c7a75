/*
 * Copies managed objects by walking the attributes and relationships their entity describes, and
 * turns objects into dictionaries and back. A deep copy first collects the owned objects, then
 * inserts an empty counterpart for each, and only then fills them through a map from original ID
 * to copy. Applying and comparing dictionaries share one sorting of values into IDs, ID lists,
 * strings, dates and numbers, so both agree on what counts as equal. New objects go into the
 * source's context or the one passed in, and saving is left to the caller.
 */
#include "model/WPCopying.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"

using namespace km::ostore;

namespace {

const QString kObjectID = QStringLiteral("objectID");
const QString kClassName = QStringLiteral("className");

bool isIDList(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<OrderedObjectIDs>())
        return true;
    if (v.metaType() != QMetaType::fromType<QVariantList>())
        return false;
    // An empty list passes, since all_of holds for no elements. An emptied to-many therefore still
    // reaches applyIDList and clears the relationship instead of being logged as unrecognized.
    const QVariantList list = v.toList();
    return std::all_of(list.begin(), list.end(),
                       [](const QVariant &e) { return e.metaType() == QMetaType::fromType<ObjectID>(); });
}

QList<ObjectID> idsOf(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<OrderedObjectIDs>())
        return v.value<OrderedObjectIDs>();
    QList<ObjectID> ids;
    for (const QVariant &e : v.toList())
        ids.append(e.value<ObjectID>());
    return ids;
}

// Strings, dates and numbers: the value kinds item dictionaries carry as plain values.
enum class Kind { String, Date, Number, Other };

// Booleans count as numbers, so a flag that comes back as an integer can still be compared with
// the stored one. An invalid value falls under Other.
Kind kindOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString: return Kind::String;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: return Kind::Number;
    default: break;
    }
    return v.metaType() == QMetaType::fromType<km::Date>() ? Kind::Date : Kind::Other;
}

bool sameOfKind(Kind kind, const QVariant &a, const QVariant &b)
{
    switch (kind) {
    // The type check keeps an unset value apart from an empty string, as toString() gives an empty
    // string for both.
    case Kind::String: return a.metaType() == b.metaType() && a.toString() == b.toString();
    case Kind::Date:
        return b.metaType() == QMetaType::fromType<km::Date>() && a.value<km::Date>() == b.value<km::Date>();
    // Numbers are compared by value and not by type: Bool true equals Int 1, and LongLong 3 equals
    // Double 3.0.
    case Kind::Number: return kindOf(b) == Kind::Number && a.toDouble() == b.toDouble();
    case Kind::Other: break;
    }
    return false;
}

void logUnrecognized(const QString &key, const QVariant &value)
{
    KM_LOG_ERROR(QStringLiteral("calendarItemFromDictionaryOfKeysAndValues isn't recognized: %1/%2")
                     .arg(key, QString::fromLatin1(value.metaType().name())));
}

} // namespace

void copyPropertiesFromObject(ManagedObject *target, const ManagedObject *source, bool force,
                              const QStringList &skipKeys)
{
    if (!force && !target->entity()->isKindOf(source->entity())) {
        KM_LOG_WARN(
            QStringLiteral(
                "WARNING (NSManagedObjectExtensions): %1 attempted to copyPropertiesFromObject from an "
                "object of a different type (%2).  The copy was not done.")
                .arg(target->entity()->name(), source->entity()->name()));
        return;
    }
    QStringList skip = skipKeys;
    // The target keeps its own uid, with force as well; the caller's skip list can only add to
    // this.
    skip.append(QStringLiteral("uid"));
    for (const AttributeDesc *a : source->entity()->attributes()) {
        // Without force the entity check above already ensures that the target has each attribute.
        // With force the entities may be unrelated, so attributes the target lacks are passed
        // over.
        if (skip.contains(a->name) || (force && !target->entity()->attribute(a->name)))
            continue;
        target->setValue(a->name, source->value(a->name));
    }
}

namespace {

// Every relationship of source set on target, with each related object replaced by its entry in
// map (target and source may be the same object).
void setRelationshipsFrom(ManagedObject *target, const ManagedObject *source,
                          const QHash<ObjectID, ObjectRef<>> &map)
{
    for (const RelationshipDesc *r : source->entity()->relationships()) {
        if (r->toMany) {
            // The full list is built before the relationship is set, because target and source may
            // be the same object and the list would otherwise change while it is read.
            ObjectList targets;
            // An object without an entry in map stands for itself. With the map {A: A2}, the
            // related objects A and B become A2 and B.
            for (const ObjectRef<> &o : source->toMany(r->name))
                targets.append(map.value(o->objectID(), o));
            target->setToMany(r->name, targets);
        } else {
            ManagedObject *o = source->toOne(r->name);
            // An empty to-one is set as well, so it clears whatever the target held there.
            target->setToOne(r->name, o ? map.value(o->objectID(), ObjectRef<>(o)).get() : nullptr);
        }
    }
}

// Unlike copyPropertiesFromObject, this takes every attribute, uid included, and assumes that both
// objects are of the same entity.
void copyValues(ManagedObject *copy, const ManagedObject *source, const QHash<ObjectID, ObjectRef<>> &map)
{
    for (const AttributeDesc *a : source->entity()->attributes())
        copy->setValue(a->name, source->value(a->name));
    setRelationshipsFrom(copy, source, map);
}

} // namespace

ObjectRef<> shallowCopy(const ManagedObject *object)
{
    ObjectRef<> copy = object->context()->insert(object->entity());
    // With an empty map every related object is its own replacement, which is what makes this copy
    // shallow.
    copyValues(copy.get(), object, {});
    return copy;
}

// Only relationships with the cascade delete rule count as ownership. The result can contain the
// object itself when it is listed in one of its own to-many relationships, so callers have to
// check for that.
QHash<ObjectID, ObjectRef<>> ownedIDs(const ManagedObject *object)
{
    QHash<ObjectID, ObjectRef<>> owned;
    for (const RelationshipDesc *r : object->entity()->relationships()) {
        if (r->deleteRule != DeleteRule::Cascade)
            continue;
        if (r->toMany) {
            for (const ObjectRef<> &o : object->toMany(r->name)) {
                if (owned.contains(o->objectID()))
                    continue;   // an object among its own occurrences (the root event) ends the walk
                // Recorded before the walk goes deeper. The object itself is recorded too but not
                // walked again, which would never end.
                owned.insert(o->objectID(), o);
                if (o.get() != object)
                    owned.insert(ownedIDs(o.get()));
            }
        } else if (ManagedObject *o = object->toOne(r->name)) {
            // A to-one object is recorded without looking at what it owns in turn.
            owned.insert(o->objectID(), ObjectRef<>(o));
        }
    }
    return owned;
}

// Redirects an object's relationships in place: related objects with an entry in map are exchanged
// for it, the others stay.
void setRelationshipsToObjectsByIDs(ManagedObject *object, const QHash<ObjectID, ObjectRef<>> &map)
{
    setRelationshipsFrom(object, object, map);
}

ObjectRef<> deepCopy(const ManagedObject *object)
{
    // Every copy is made before any relationship is set, and relationships are set with the copies
    // already in place: the original and its owned objects never move to a copy on the way (owned
    // objects whose inverse is to-one would otherwise leave the original and end up orphaned).
    const QHash<ObjectID, ObjectRef<>> owned = ownedIDs(object);
    // Maps each original's ID to its copy. For an event E owning an occurrence O it becomes {E:
    // E2, O: O2}, so E2 lists O2 and O2 points back at E2. A calendar that E does not own has no
    // entry and is shared by both.
    QHash<ObjectID, ObjectRef<>> map;
    Context *context = object->context();
    map.insert(object->objectID(), context->insert(object->entity()));
    // The root may be among its owned objects. Inserting it again would replace its map entry with
    // a second copy and leave the first one unfilled.
    for (const ObjectRef<> &o : owned)
        if (o.get() != object)
            map.insert(o->objectID(), context->insert(o->entity()));
    copyValues(map.value(object->objectID()).get(), object, map);
    for (const ObjectRef<> &o : owned)
        if (o.get() != object)
            copyValues(map.value(o->objectID()).get(), o.get(), map);
    return map.value(object->objectID());
}

QVariantMap dictionaryRepresentationWithRelatedProperties(const ManagedObject *object, bool withRelated)
{
    QVariantMap d;
    for (const AttributeDesc *a : object->entity()->attributes()) {
        const QVariant v = object->value(a->name);
        // Unset attributes are left out, so applying the dictionary leaves those fields alone and
        // comparing does not look at them.
        if (v.isValid() && !v.isNull())
            d.insert(a->name, v);
    }
    if (withRelated) {
        for (const RelationshipDesc *r : object->entity()->relationships()) {
            // Since syncInfo is never written here, applying such a dictionary does not touch an
            // object's sync records.
            if (r->name == u"syncInfo")
                continue;
            if (r->toMany) {
                OrderedObjectIDs ids;
                for (const ObjectRef<> &o : object->toMany(r->name))
                    ids.append(o->objectID());
                if (r->ordered) {
                    d.insert(r->name, QVariant::fromValue(ids));
                } else {
                    QVariantList list;
                    for (const ObjectID &id : ids)
                        list.append(QVariant::fromValue(id));
                    d.insert(r->name, list);
                }
            } else if (const ManagedObject *o = object->toOne(r->name)) {
                d.insert(r->name, QVariant::fromValue(o->objectID()));
            }
        }
    }
    // Written last, so that these two keys win over a property of the same name.
    d.insert(kObjectID, QVariant::fromValue(object->objectID()));
    d.insert(kClassName, object->entity()->name());
    return d;
}

namespace {

// The related objects the listed IDs name: the current ones kept in their order, then the new ones
// in the listed order. Objects no longer listed leave the relationship; they are deleted only when
// the relationship owns them, since a shared object (a tag, a calendar) belongs to others too.
void applyIDList(ManagedObject *object, const RelationshipDesc *r, const QList<ObjectID> &ids,
                 Context *context)
{
    // With the current objects A, B, C and the listed IDs D, C, A, the result is A, C, D and B is
    // dropped.
    ObjectList result;
    QList<ManagedObject *> dropped;
    const ObjectList current = object->toMany(r->name);
    for (const ObjectRef<> &o : current) {
        if (ids.contains(o->objectID()))
            result.append(o);
        else
            dropped.append(o.get());
    }
    for (const ObjectID &id : ids) {
        // Checking against the result covers both the objects kept above and an ID listed twice.
        // An ID without an object in the context is skipped.
        const bool present = std::any_of(result.begin(), result.end(),
                                         [&](const ObjectRef<> &o) { return o->objectID() == id; });
        if (present)
            continue;
        if (ObjectRef<> o = context->existingObject(id))
            result.append(o);
    }
    // The relationship is replaced first, so it no longer lists the dropped objects when they are
    // deleted.
    object->setToMany(r->name, result);
    if (r->deleteRule == DeleteRule::Cascade)
        for (ManagedObject *o : dropped)
            context->deleteObject(o);
}

} // namespace

ObjectRef<> calendarItemFromDictionaryOfKeysAndValues(const QVariantMap &dictionary,
                                                      const QString &defaultClass, Context *context)
{
    const Model *model = context->coordinator()->model().get();
    const EntityDesc *defaultEntity = model->entity(defaultClass);
    // A missing className reads as an empty string and means defaultClass itself. An abstract
    // entity is refused even then, since no object can be made of it.
    const QString className = dictionary.value(kClassName).toString();
    const EntityDesc *entity = className.isEmpty() ? defaultEntity : model->entity(className);
    // The dictionary may come from the other program: it may name only the expected kind.
    if (!defaultEntity || !entity || !entity->isKindOf(defaultEntity) || entity->isAbstract()) {
        KM_LOG_ERROR(
            QStringLiteral("calendarItemFromDictionaryOfKeysAndValues: refused class %1 (expected %2)")
                .arg(className, defaultClass));
        return nullptr;
    }

    ObjectRef<> object;
    const QVariant idValue = dictionary.value(kObjectID);
    if (idValue.metaType() == QMetaType::fromType<ObjectID>()) {
        const ObjectID id = idValue.value<ObjectID>();
        if (!id.isNull()) {
            // The entity must match exactly here: an object of a sub-entity is left untouched and
            // a new object is made instead.
            ObjectRef<> found = context->existingObject(id);
            if (found && found->entity() == entity)
                object = found;
        }
    }
    // The new object gets an ID of its own; the one in the dictionary is not carried over.
    if (!object)
        object = context->insert(entity);

    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (key == kObjectID)
            continue;
        const RelationshipDesc *r = entity->relationship(key);
        const AttributeDesc *a = entity->attribute(key);
        // Keys the entity does not know are skipped without a log entry. That normally includes
        // className, which is tested again below in case the entity has a property of that name.
        if (!r && !a)
            continue;
        if (r && value.metaType() == QMetaType::fromType<ObjectID>()) {
            // A to-one that already points at this ID is not set again. An ID without an object in
            // the context clears the relationship.
            const ObjectID id = value.value<ObjectID>();
            const ManagedObject *current = object->toOne(key);
            if (!(current && current->objectID() == id))
                object->setToOne(key, context->existingObject(id).get());
        } else if (r && r->toMany && isIDList(value)) {
            applyIDList(object.get(), r, idsOf(value), context);
        } else if (a && kindOf(value) != Kind::Other) {
            // Only real differences are written, so applying an unedited dictionary sets no
            // attribute. A number that merely arrives in another numeric type does not count as a
            // difference.
            if (!sameOfKind(kindOf(value), value, object->value(key)))
                object->setValue(key, value);
        } else if (key != kClassName) {
            // Reached when the key is known but the value has no usable kind, such as a byte array
            // for an attribute. The object keeps its value.
            logUnrecognized(key, value);
        }
    }
    return object;
}

bool compareDictionariesAndCalendarItemSet(const QList<QVariantMap> &dictionaries, const ObjectList &objects)
{
    if (dictionaries.size() != objects.size())
        return false;
    for (const QVariantMap &d : dictionaries) {
        const ObjectID id = d.value(kObjectID).value<ObjectID>();
        // Objects are found by ID, so the two lists may be in different order.
        const auto match = std::find_if(objects.begin(), objects.end(),
                                        [&](const ObjectRef<> &o) { return o->objectID() == id; });
        if (match == objects.end())
            return false;
        const ManagedObject *object = match->get();
        for (auto it = d.begin(); it != d.end(); ++it) {
            const QString &key = it.key();
            const QVariant &value = it.value();
            if (key == kObjectID || key == kClassName)
                continue;
            if (value.metaType() == QMetaType::fromType<ObjectID>()) {
                const ManagedObject *related = object->toOne(key);
                // A to-one that has since been cleared counts as a difference, just like one that
                // points elsewhere.
                if (!related || related->objectID() != value.value<ObjectID>())
                    return false;
            } else if (isIDList(value)) {
                continue;   // sets are not compared
            } else if (const Kind kind = kindOf(value); kind != Kind::Other) {
                if (!sameOfKind(kind, value, object->value(key)))
                    return false;
            } else {
                // A value that cannot be compared is logged but does not make the result false.
                logUnrecognized(key, value);
            }
        }
    }
    return true;
}
