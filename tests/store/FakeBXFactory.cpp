/*
 * Turns a managed object into a shared snapshot of its identifier and title, or null for a null
 * object or a refused entity name.
 */
#include "FakeBXFactory.h"

namespace fetch
{

km::store::BXObjectPtr FakeBXFactory::BXObjectForManagedObject(km::ostore::ManagedObject *object, bool)
{
    if (!object || refusedEntities.contains(object->entity()->name()))
        return nullptr;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->id = AlmanderID::AlmanderIDFromObject(object);
    if (object->entity()->attribute(u"title"))
        snapshot->title = object->value(u"title").toString();
    return snapshot;
}

} // namespace fetch
