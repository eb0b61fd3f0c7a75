// What calendars, tags and contexts share: the items they hold, the list of them a sync account may
// sync, and fetches of one entity with a predicate on a store.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QVariantList>
#include <functional>
#include <optional>

class KMCalCalendarStore;

namespace ItemContainers
{

// The events, tasks and notes of the object (keys "events", "tasks", "calNotes"); nullopt when it
// has none.
std::optional<km::ostore::ObjectList> calendarItems(const km::ostore::ManagedObject *object);
// Asks every item of the object to rebuild its icon string (after the object's icon changed).
void updateIconStringsOfItems(const km::ostore::ManagedObject *object);
// Objects of the entity (sub-entities as asked) matching the format, pending changes included.
km::ostore::ObjectList fetch(KMCalCalendarStore *store, const QString &entity, bool withSubEntities,
                             const QString &format = {}, const QVariantList &arguments = {});
// One map per object: "title", "objectID", and, when the store has a sync-info record of the object
// for the account, "selected" YES and "uid" (when not empty).
QVariantList eligibleToSyncWithAccount(const km::ostore::ObjectList &objects,
                                       const km::ostore::ManagedObject *account);

// The store's one object of a built-in entity with the title: the first found (duplicateWarning
// logged when there are more), else a new one set up by setUp, saved only when the store had no other
// changes.
km::ostore::ManagedObject *builtInObject(KMCalCalendarStore *store, const QString &entity,
                                         const QString &title, const QString &duplicateWarning,
                                         const std::function<void(km::ostore::ManagedObject *)> &setUp);

} // namespace ItemContainers
