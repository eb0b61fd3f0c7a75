// What the mirrors (KMCalEventEK, KMProjectEK) and the system-object lookups ask of the controller
// above them. EventKitController implements it; the mirrors find it as the store's registered
// bridge, so exactly while a controller is registered there. The statics need no controller.
#pragma once

#include "platform/base/Date.h"
#include "platform/syscalendar/EKCalendar.h"
#include "store/IEventKitBridge.h"

#include <QString>
#include <QStringList>
#include <optional>

class KMCalCalendarEK;
class KMCalCalendarStore;
namespace km::syscal {
class EKEventStore;
}

class EKMirrorHost {
public:
    virtual ~EKMirrorHost() = default;

    // The registered bridge when it hosts mirrors; null otherwise.
    static EKMirrorHost *registered()
    {
        return dynamic_cast<EKMirrorHost *>(km::store::IEventKitBridge::registered());
    }

    // FNV-1a 64 over the UTF-16 code units: the same in every run and in both programs. 0 for no
    // string (logged).
    static quint64 ekPrimaryKeyHasher(const QString &string);
    static inline const QString kEditConflictAlertIdentifier = QStringLiteral("Alert-EventKitEditConflict");
    // Tells the user (one notification) that another program changed these fields of the event
    // too and its values were kept.
    static void reportEditConflict(const QString &eventTitle, const QStringList &fields);

    virtual km::syscal::EKEventStore *eventKitStore() const = 0;
    virtual km::syscal::EKEventStore *eventKitReminderStore() const = 0;
    virtual bool ekReminderAuthorizationCheckComplete() const = 0;
    virtual km::Date timeOfLastEKEventStoreChange() const = 0;
    // Nullopt while the reminder store never reported a change.
    virtual std::optional<km::Date> timeOfLastEKReminderStoreChange() const = 0;
    virtual QStringList ekCalendarIgnoreStringIdentifiersArray() const = 0;
    // The store's mirror row of the system calendar; null for a filtered-out one.
    virtual KMCalCalendarEK *kmCalCalendarWithEKCalendarUsingStore(const km::syscal::EKCalendarPtr &calendar,
                                                                   KMCalCalendarStore *store) = 0;
    // Writes the reminder list back to the reminder store.
    virtual void updateProject(km::ostore::ManagedObject *project) = 0;
    // Saves the object once the reminder authorization is known.
    virtual void registerToSaveWhenAuthorized(km::ostore::ManagedObject *object) = 0;
};
