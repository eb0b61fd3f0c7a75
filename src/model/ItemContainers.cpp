/*
 * Reads the items held by a container object, runs predicate fetches on a store and finds or
 * creates built-in objects. builtInObject rests on fetch and on a per-save memory in the store: it
 * asks that memory, then the store, and inserts only when both have nothing. Objects come back as
 * store-managed references or pointers, and a null store gives an empty or null answer.
 */
#include "model/ItemContainers.h"

#include "model/KMCoreCalCalendarItemProtocol.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace ItemContainers
{

std::optional<ObjectList> calendarItems(const ManagedObject *object)
{
    ObjectList items;
    for (const char16_t *key : {u"tasks", u"events", u"calNotes"})
        items += object->toMany(key);
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

void updateIconStringsOfItems(const ManagedObject *object)
{
    // Items whose class does not implement the icon protocol are skipped.
    for (const ObjectRef<> &item : calendarItems(object).value_or(ObjectList()))
        if (auto *withIcon = dynamic_cast<KMCoreCalCalendarItemProtocol *>(item.get()))
            withIcon->updateIconString();
}

ObjectList fetch(KMCalCalendarStore *store, const QString &entity, bool withSubEntities,
                 const QString &format, const QVariantList &arguments)
{
    if (!store)
        return {};
    KMFetchRequest request(entity);
    request.includesSubentities = withSubEntities;
    // Unsaved objects must be found too; otherwise builtInObject would insert a second object
    // while the first still waits for a save.
    request.includesPendingChanges = true;
    if (!format.isEmpty()) {
        km::Error error;
        request.predicate = km::pred::Predicate::parse(format, arguments, &error);
        // A format that does not parse ends here with an empty list, since running the request
        // without its predicate would return objects the caller did not ask for.
        if (!error.isNull()) {
            KM_LOG_ERROR(
                QStringLiteral("ItemContainers: bad predicate %1: %2").arg(format, error.toString()));
            return {};
        }
    }
    return KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
}

QVariantList eligibleToSyncWithAccount(const ObjectList &objects, const ManagedObject *account)
{
    QVariantList result;
    for (const ObjectRef<> &object : objects) {
        QVariantMap entry{{QStringLiteral("title"), object->value(u"title")},
                          {QStringLiteral("objectID"), QVariant::fromValue(object->objectID())}};
        // An object without a record gets neither "selected" nor "uid", so readers must take a
        // missing "selected" as not selected.
        if (const ManagedObject *record =
                KMCalCalendarStore::syncInfoForItemWithAccount(object.get(), account)) {
            const QString uid = record->value(u"uid").toString();
            if (!uid.isEmpty())
                entry.insert(QStringLiteral("uid"), uid);
            entry.insert(QStringLiteral("selected"), true);
        }
        result << entry;
    }
    return result;
}

ManagedObject *builtInObject(KMCalCalendarStore *store, const QString &entity, const QString &title,
                             const QString &duplicateWarning,
                             const std::function<void(ManagedObject *)> &setUp)
{
    if (!store)
        return nullptr;
    // Inside a save the answer found first holds for the rest of it (each new task's hook asks).
    if (ManagedObject *known = store->builtInObjectOfSave(entity, title))
        return known;
    const ObjectList found = fetch(store, entity, true, QStringLiteral("title == %@"), {title});
    if (found.size() > 1)
        KM_LOG_VERBOSE(duplicateWarning);
    if (!found.isEmpty()) {
        store->setBuiltInObjectOfSave(entity, title, found.first().get());
        return found.first().get();
    }
    // Read before the insertion, which is itself a change to the store.
    const bool hadChanges = store->hasChanges();
    ManagedObject *object = KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity);
    if (!object)
        return nullptr;
    object->setValue(u"title", title);
    setUp(object);
    // With other changes pending the new object stays unsaved and goes out with them, so that
    // looking up a built-in object does not commit unrelated edits.
    if (!hadChanges)
        store->saveChanges();
    // Remembered so that later calls in the same save return this object without another fetch.
    store->setBuiltInObjectOfSave(entity, title, object);
    return object;
}

} // namespace ItemContainers
