/*
 * Turns a stored KMLocation record into the title, address and coordinates an editor holds, and
 * carries them back. setLocation takes the displayed texts and remembers the record's ID.
 * applyToCalendarItem then picks the record to update, adds a new one, or takes one off the item,
 * and isSameAsItemLocation tells whether the item already holds what the editor shows. Whether
 * there is a location at all is decided by the two texts, not by the coordinates.
 */
#include "editors/KMDEditorLocation.h"

#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;

namespace {

QString title(const KMLocation *l)
{
    return l->value(u"title").toString();
}

QString description(const KMLocation *l)
{
    return l->value(u"locationDescription").toString();
}

// Absent (null or empty) equals absent; present strings compare exactly.
bool sameLocationText(const QString &a, const QString &b)
{
    return (a.isEmpty() && b.isEmpty()) || a == b;
}

// Gives nullptr for an absent ID, for an ID not in the list and for a match that is not a
// KMLocation, so one null check covers these cases.
KMLocation *recordWithID(const ObjectList &locations, const std::optional<km::ostore::ObjectID> &id)
{
    if (!id)
        return nullptr;
    for (const auto &o : locations)
        if (o && o->objectID() == *id)
            return dynamic_cast<KMLocation *>(o.get());
    return nullptr;
}

} // namespace

std::pair<QString, QString> KMDEditorLocation::displayedTitleAndAddress(const KMLocation *location)
{
    if (!description(location).isEmpty())
        return {title(location), description(location)};
    if (location->canParseAddress())
        return {location->parsedTitleFromLocationTitle(), location->parsedAddressFromLocationTitle()};
    return {title(location), description(location)};
}

void KMDEditorLocation::setLocation(const KMLocation *location)
{
    // A null record clears the whole struct, the remembered ID included, so an earlier record
    // cannot be matched later.
    if (!location) {
        *this = KMDEditorLocation();
        return;
    }
    std::tie(locationTitle, locationDescription) = displayedTitleAndAddress(location);
    locationCoordinates = location->locationCoordinates();
    locationObjectID = location->objectID();
}

bool KMDEditorLocation::applyToCalendarItem(ManagedObject *item, KMCalCalendarStore *store) const
{
    if (!item)
        return false;
    const ObjectList locations = item->toMany(u"locations");
    KMLocation *target = nullptr;
    // A lone record is updated whatever its ID; the remembered ID only chooses among several. With
    // several and no match, an edited location becomes an additional record, while an empty editor
    // changes nothing.
    if (locations.size() == 1) {
        target = dynamic_cast<KMLocation *>(locations.first().get());
    } else if (locations.size() > 1) {
        target = recordWithID(locations, locationObjectID);
        if (!target && !hasLocation()) {
            KM_LOG_WARN(QStringLiteral("_applyEditorLocationToCalendarItem couldn't find a location to update"));
            return false;
        }
    } else if (!hasLocation()) {
        KM_LOG_WARN(QStringLiteral("_applyEditorLocationToCalendarItem didn't detect a location change - neither the "
                                   "item nor editor had a location.  No biggie, we won't take any action."));
        return false;
    }
    if (!target) {
        target = dynamic_cast<KMLocation *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMLocation")));
        if (!target)
            return false;
        item->addToMany(u"locations", target);
    }
    if (!hasLocation()) {
        // The record stays in the store; only the item lets go of it.
        item->removeFromMany(u"locations", target);
        return true;
    }
    target->setValue(u"title", locationTitle);
    target->setValue(u"locationDescription", locationDescription);
    target->setLocationCoordinates(locationCoordinates);
    return true;
}

bool KMDEditorLocation::isSameAsItemLocation(const ObjectList &locations) const
{
    if (!hasLocation())
        return locations.isEmpty();
    if (locations.isEmpty())
        return false;
    if (locations.size() == 1) {
        const auto *record = dynamic_cast<const KMLocation *>(locations.first().get());
        if (!record)
            return false;
        // Compares with the displayed form, since that is what setLocation stored: a lone record
        // whose address sits inside its title would otherwise look edited right after loading.
        const auto [t, a] = displayedTitleAndAddress(record);
        return sameLocationText(t, locationTitle) && sameLocationText(a, locationDescription)
               && record->locationCoordinates() == locationCoordinates;
    }
    const KMLocation *record = recordWithID(locations, locationObjectID);
    return record && sameLocationText(title(record), locationTitle) && sameLocationText(description(record), locationDescription)
           && record->locationCoordinates() == locationCoordinates;
}
