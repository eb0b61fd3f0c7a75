// Snapshots that carry the object's identifier and title; objects of refused entities get none.
#pragma once

#include "store/IBXFactory.h"

#include <QSet>
#include <QString>

namespace fetch
{

class FakeBXFactory : public km::store::IBXFactory
{
public:
    // The factory fills only id and title; the other fields keep these defaults until a test sets
    // them.
    struct Snapshot : km::store::ObjectWithAlmanderID {
        AlmanderID id;
        QString title;
        bool system = false, recurrence = false;
        QString calendar;
        AlmanderID identifier() const override { return id; }
        bool isSystemCalendarItem() const override { return system; }
        bool hasRecurrence() const override { return recurrence; }
        QString calendarIdentifier() const override { return calendar; }
        km::store::BXObjectPtr refreshedInstance() const override
        {
            // Copies the held values without rereading the object, so later edits do not show.
            return std::make_shared<Snapshot>(*this);
        }
    };

    km::store::BXObjectPtr BXObjectForManagedObject(km::ostore::ManagedObject *object,
                                                    bool preFetchRelationships) override;

    // Compared with the object's own entity name, so a subentity has to be listed by its own name.
    QSet<QString> refusedEntities;
};

} // namespace fetch
