/*
 * Answers questions about a managed object from its entity description and its current or
 * committed values, and rolls back its unsaved edits. The queries write nothing; discardChanges is
 * the one function here that changes the object. Except in the ID comparison, the object is used
 * without a null test, so callers must pass a real one.
 */
#include "model/NSManagedObjectExtensions.h"

#include "model/KMCalCalendarStoreObject.h"
#include "platform/base/Log.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

QUrl objectURI(const ManagedObject *object)
{
    return object->objectID().uriRepresentation();
}

bool isObjectIDEqualTo(const ManagedObject *object, const ManagedObject *other)
{
    return object && other && object->objectID() == other->objectID();
}

QVariant committedValueForKey(const ManagedObject *object, QStringView key)
{
    return object->committedValue(key);
}

int countOfRelatedProperty(const ManagedObject *object, QStringView name)
{
    // The entity description is asked first, so that countOf sees only names of to-many
    // relationships; to-one relationships, attributes and unknown names fall through to the value
    // test.
    if (const auto *r = object->entity()->relationship(name); r && r->toMany)
        return object->countOf(name);
    const QVariant v = object->value(name);
    // A variant that wraps an empty reference is still valid, so a to-one value has to be
    // unwrapped before it can count as absent.
    if (v.metaType() == QMetaType::fromType<ObjectRef<>>())
        return v.value<ObjectRef<>>() ? 1 : 0;
    // Presence counts, not content: a stored 0 or false gives 1.
    return v.isValid() && !v.isNull() ? 1 : 0;
}

qint64 canDeleteFromDatabase(const ManagedObject *object)
{
    // Entities without a calendar relationship leave here, before the relationship is followed by
    // name.
    if (!object->entity()->relationship(u"calendar"))
        return 0;
    const ManagedObject *calendar = object->toOne(u"calendar");
    if (!calendar) {
        KM_LOG_VERBOSE(
            QStringLiteral("Testing to see if object can be deleted from database and calendar is nil!  "
                           "Allowing deleting of object: %1")
                .arg(object->objectID().uriString()));
        return 0;
    }
    return calendar->value(u"readOnly").toBool() ? 2 : 0;
}

void discardChanges(ManagedObject *object)
{
    // Keys and saved values are both taken before the first write, so the loop works on a fixed
    // list whatever the setters do to the object's change state.
    const QStringList keys = object->changedKeys();
    const QVariantMap saved = object->committedValues(keys);
    for (const QString &key : keys) {
        const QVariant old = saved.value(key);
        const auto *r = object->entity()->relationship(key);
        if (r && r->toMany) {
            // An invalid saved value passes this test and becomes an empty list below. A value of
            // another type is logged and skipped, which leaves the unsaved value for that key in
            // place.
            if (old.isValid() && old.metaType() != QMetaType::fromType<ObjectList>()) {
                KM_LOG_WARN(
                    QStringLiteral("Unexpected class found in originalValues for a to-many relationship (%1)")
                        .arg(QString::fromLatin1(old.metaType().name())));
                continue;
            }
            object->setToMany(key, old.value<ObjectList>());
        } else if (r) {
            // A saved value that holds no reference, such as the saved-nil marker, converts to an
            // empty one and clears the relationship.
            object->setToOne(key, old.value<ObjectRef<>>().get());
        } else {
            // The saved-nil marker is turned back into an invalid variant, or the marker itself
            // would be stored as the attribute's value.
            const bool savedNil = !old.isValid() || old.metaType() == km::ostore::nullValue().metaType();
            object->setValue(key, savedNil ? QVariant() : old);
        }
    }
    // Runs after the loop, so that derived values are worked out from restored values and not from
    // a mixture. Objects without these hooks are passed over by the cast.
    if (auto *hooks = dynamic_cast<KMCalCalendarStoreObject *>(object))
        hooks->didDiscardChanges();
}
