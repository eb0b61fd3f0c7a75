// Header-only: what the store uses of the snapshot layer. A snapshot is a detached copy of a store
// object (or of a system-calendar item) that views keep and read on any thread.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "store/AlmanderID.h"
#include "store/ServiceSlot.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace km::store
{

class ObjectWithAlmanderID
{
public:
    virtual ~ObjectWithAlmanderID() = default;
    virtual AlmanderID identifier() const = 0;
    // An item kept only in the system calendars and reminders.
    virtual bool isSystemCalendarItem() const = 0;
    virtual bool hasRecurrence() const = 0;
    virtual QString calendarIdentifier() const = 0;
    // A new snapshot of the same item read again from its source (null when it is gone).
    virtual std::shared_ptr<ObjectWithAlmanderID> refreshedInstance() const = 0;
};

using BXObjectPtr = std::shared_ptr<ObjectWithAlmanderID>;
using BXObjectList = QList<BXObjectPtr>;

class IBXFactory : public ServiceSlot<IBXFactory>
{
public:
    virtual ~IBXFactory() = default;
    // Null for an object whose entity has no snapshot class. Called on the object's context thread.
    virtual BXObjectPtr BXObjectForManagedObject(km::ostore::ManagedObject *object,
                                                 bool preFetchRelationships) = 0;
    // The relationship key paths that snapshots of the entity's objects read, to be loaded with a
    // fetch of many of them at once (empty: nothing worth loading ahead).
    virtual QStringList relationshipKeyPathsReadBySnapshots(const km::ostore::EntityDesc *, bool) const
    {
        return {};
    }
};

} // namespace km::store
