// The snapshot of any store object: the first store class of the map that the object is a kind of
// picks the snapshot class (subentities come before their parents). The store reaches it as its
// IBXFactory; registerFactory() installs it at start-up. Beside it the order of mixed lists.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "model/KMTaskOrdering.h"
#include "store/IBXFactory.h"

#include <QStringList>

class BXFactory : public km::store::IBXFactory {
public:
    // Null (logged) for an object no class of the map takes; the first time in the process the
    // call stack is logged too.
    static BXIntermediaryObjectPtr BXObjectForManagedObjectPreFetchRelationships(km::ostore::ManagedObject *object,
                                                                                bool preFetchRelationships);
    static BXIntermediaryObjectPtr BXObjectForManagedObject(km::ostore::ManagedObject *object)
    {
        return BXObjectForManagedObjectPreFetchRelationships(object, false);
    }
    // The store classes of the map, in the order they are tested.
    static QStringList mappedEntities();

    km::store::BXObjectPtr BXObjectForManagedObject(km::ostore::ManagedObject *object,
                                                    bool preFetchRelationships) override;
    QStringList relationshipKeyPathsReadBySnapshots(const km::ostore::EntityDesc *entity,
                                                    bool preFetchRelationships) const override;

    // Installs the process's factory as the store's; unregisterFactory() takes it out again.
    static void registerFactory();
    static void unregisterFactory();
};

// Events, then tasks, then notes; two of a kind by their own order (the context goes to the task
// and note orders). A first item of none of the three kinds answers -1, a second one 1.
int compareBXItemsByKind(const BXIntermediaryObject &a, const BXIntermediaryObject &b, KMTaskOrderTag context);
