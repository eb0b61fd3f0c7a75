// The members of KMCalTemporaryCalendarStore that go through the store's lookups: inserting an
// object kept out of the system calendars' next save, and finding an item by its identifier.
#include "store/KMCalTemporaryCalendarStore.h"

#include "store/IEventKitItemSource.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::ostore::ManagedObject;

ManagedObject *KMCalTemporaryCalendarStore::insertTemporaryObjectOfType(const QString &className)
{
    const bool wasBridgeOperation = isEventKitControllerOperation();
    setIsEventKitControllerOperation(true);
    ManagedObject *object = KMCalCalendarStoreLookups::insertNewObjectOfType(this, className);
    setIsEventKitControllerOperation(wasBridgeOperation);
    return object;
}

ManagedObject *KMCalTemporaryCalendarStore::fetchObjectWithID(const AlmanderID &identifier)
{
    if (!identifier.managedObjectID().isNull())
        return objectWithID(identifier.managedObjectID());
    if (identifier.objectType() == QLatin1String("KMCalTask"))
        return KMCalCalendarStoreLookups::taskWithExternalIdentifier(this, identifier.safeIdentifier());
    km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
    return source ? source->ekObjectWithIdentifier(identifier, this) : nullptr;
}
