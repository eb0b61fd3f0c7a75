// The location the item editor edits: its title, postal address and coordinates, loaded from a
// stored location record, written back into an event or task, and compared with the item's records.
#pragma once

#include "model/KMLocation.h"
#include "platform/objectstore/ObjectID.h"

#include <QString>
#include <optional>

class KMCalCalendarStore;

struct KMDEditorLocation {
    QString locationTitle;
    QString locationDescription;
    KMLocation::Coordinates locationCoordinates;
    // The record being edited when the item has several.
    std::optional<km::ostore::ObjectID> locationObjectID;

    bool hasLocation() const { return !locationTitle.isEmpty() || !locationDescription.isEmpty(); }

    // Loads a record: an address found in the title is split off when the record has no address.
    void setLocation(const KMLocation *location);
    // Writes the edited location into a stored event or task (its "locations"); false when nothing changed.
    bool applyToCalendarItem(km::ostore::ManagedObject *item, KMCalCalendarStore *store) const;
    bool isSameAsItemLocation(const km::ostore::ObjectList &locations) const;

    // Title and address of a record as the editor shows them.
    static std::pair<QString, QString> displayedTitleAndAddress(const KMLocation *location);
};
