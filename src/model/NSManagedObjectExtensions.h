// Small queries every entity inherits: object URI, object-ID comparison, last saved values, counts
// of related objects, whether the object may be deleted, and undoing its unsaved changes.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QUrl>

QUrl objectURI(const km::ostore::ManagedObject *object);
// Both objects present and of equal object IDs.
bool isObjectIDEqualTo(const km::ostore::ManagedObject *object, const km::ostore::ManagedObject *other);
// The last saved value; km::ostore::nullValue() for a saved nil, invalid for an inserted object.
QVariant committedValueForKey(const km::ostore::ManagedObject *object, QStringView key);
// A to-many relationship's count; for any other key 1 when a value is present, else 0.
int countOfRelatedProperty(const km::ostore::ManagedObject *object, QStringView name);
// 2 when the object's calendar is read-only; 0 otherwise.
qint64 canDeleteFromDatabase(const km::ostore::ManagedObject *object);
// Puts the saved value back for every changed key, then lets the object refresh derived values.
void discardChanges(km::ostore::ManagedObject *object);
