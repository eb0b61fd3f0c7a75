// A place attached to one event, task, context or saved filter: a name that may carry an address,
// a description, coordinates and the settings of its location alarm (geofence or beacon).
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMSyncableObjectProtocol.h"
#include "model/KMUniversallySyncableObjectProtocol.h"
#include "platform/objectstore/ManagedObject.h"

#include <QString>

class KMLocation : public km::ostore::ManagedObject,
                   public KMCalCalendarStoreObject,
                   public virtual KMSyncableObjectProtocol
{
public:
    struct Coordinates {
        double latitude = 0;
        double longitude = 0;
        friend bool operator==(const Coordinates &, const Coordinates &) = default;
    };

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // A new location for a system calendar's location text; null for an empty text.
    static km::ostore::ObjectRef<KMLocation> locationForEKLocation(const QString &text,
                                                                   KMCalCalendarStore *store);

    // Read back swapped when the stored pair is not a valid coordinate (a known mix-up of writers).
    Coordinates locationCoordinates() const;
    void setLocationCoordinates(Coordinates coordinates);

    bool canParseAddress() const;
    QString parsedTitleFromLocationTitle() const;
    QString parsedAddressFromLocationTitle() const;

    // The task, else the event.
    km::ostore::ManagedObject *calendarItem() const;
    // An event or a task (anything else is refused); null clears both.
    void setCalendarItem(km::ostore::ManagedObject *item);
    // The context, else the task, else the event.
    km::ostore::ManagedObject *associatedItem() const;
    qint64 proximityType() const { return value(u"proximity").toLongLong(); }
    void setProximityType(qint64 proximity) { setValue(u"proximity", proximity); }

    bool locationMonitoringIsActive() const;
    // Deletion hook of the alarm subsystem's notification; no work here.
    void removeExistingAlarmNotification() {}

    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }

    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    std::optional<QVariant> derivedValue(QStringView key) const override;

protected:
    void prepareForDeletion() override;

private:
    bool belongsToOccurrence() const;
};

// A location kept for reuse, synced to every account that supports bookmarks by its own uid.
class KMLocationBookmark : public KMLocation, public KMUniversallySyncableObjectProtocol
{
public:
    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { setValue(u"uid", uid); }
    // Registers the bookmark with every account (not ignored by the store) that syncs bookmarks.
    void insertedRelatedDataChangeAction(KMCalCalendarStore *store);

protected:
    void awakeFromInsert() override;
};
