// Copying between managed objects: attribute values between objects, shallow and deep copies in
// one context, and the item dictionary that can be compared with objects and applied back.
//
// Item dictionaries: attribute values under their names; with related properties, a to-one as
// its ObjectID, an unordered to-many as a QVariantList of ObjectIDs, an ordered one as
// OrderedObjectIDs; "objectID" and "className" describe the object itself.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

using OrderedObjectIDs = QList<km::ostore::ObjectID>;

// Every attribute of the source's entity (transients included, in model order, through the
// receiver's setters), never "uid", never relationships. Without force the receiver must be of the
// source's entity or a sub-entity; with force only the attributes both entities have are copied.
void copyPropertiesFromObject(km::ostore::ManagedObject *target, const km::ostore::ManagedObject *source,
                              bool force = false, const QStringList &skipKeys = {});
// A new object of the same entity in the same context with every attribute and relationship value;
// related objects are shared, not copied.
km::ostore::ObjectRef<> shallowCopy(const km::ostore::ManagedObject *object);
// The objects the object owns through cascade relationships (to-many ones recursively).
QHash<km::ostore::ObjectID, km::ostore::ObjectRef<>> ownedIDs(const km::ostore::ManagedObject *object);
void setRelationshipsToObjectsByIDs(km::ostore::ManagedObject *object,
                                    const QHash<km::ostore::ObjectID, km::ostore::ObjectRef<>> &map);
// A copy that also copies the owned objects and points at the copies.
km::ostore::ObjectRef<> deepCopy(const km::ostore::ManagedObject *object);

QVariantMap dictionaryRepresentationWithRelatedProperties(const km::ostore::ManagedObject *object,
                                                          bool withRelated);
// The object the dictionary describes, updated from it, in the context: the object of "objectID"
// when it is of the class "className" names, else a new one of that class (or of defaultClass).
// A "className" that is neither defaultClass nor one of its sub-entities is refused (null).
km::ostore::ObjectRef<> calendarItemFromDictionaryOfKeysAndValues(const QVariantMap &dictionary,
                                                                  const QString &defaultClass,
                                                                  km::ostore::Context *context);
// Whether the dictionaries describe exactly these objects as they are now.
bool compareDictionariesAndCalendarItemSet(const QList<QVariantMap> &dictionaries,
                                           const km::ostore::ObjectList &objects);
