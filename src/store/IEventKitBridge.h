// Header-only: what the store and its identifiers call of the system-calendar bridge.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/EventKitKeys.h"
#include "store/ServiceSlot.h"

#include <QUrl>
#include <memory>
#include <optional>

class KMCalCalendarStore;
namespace km::syscal {
class EKReminder;
}

namespace km::store {

class IEventKitBridge : public ServiceSlot<IEventKitBridge> {
public:
    virtual ~IEventKitBridge() = default;
    // Writes each system-backed object as a new event or reminder (committed as the bridge is set).
    virtual void insertObjectsIntoEKStore(const km::ostore::ObjectList &objects) = 0;
    // Commits pending system changes unless the bridge commits at once; the failure of a commit or
    // of a write of the batch (the bridge has told the user).
    virtual km::Error commitBatch() = 0;
    // Removes the reminders of these task mirrors (possibly none).
    virtual void batchDeleteReminders(const km::ostore::ObjectList &tasks) = 0;
    // Removes the reminder list of a KMProjectEK.
    virtual void deleteProject(km::ostore::ManagedObject *project) = 0;
    // Posts the bridge's update notice so views reload.
    virtual void handleEKDictionaryDidGetUpdated() = 0;
    // Empties the bridge's cached system items in the named caches: type 1 events, 2 reminders,
    // 3 both.
    virtual void RemoveAllCacheObjectsInKMCacheForEntityTypeStore(int type, KMCalCalendarStore *store) {}
    // The keys of the system calendar or reminder list with this identifier; none when unknown.
    virtual std::optional<EventKitCalendarKeys>
    calendarKeysForIdentifier(const QString &calendarIdentifier) = 0;

    // ---- repeating system events: span 0 this occurrence, 1 this and later ones, 2 all ----
    // False when the system calendar refused the removal: the row stays.
    virtual bool deleteEventForSpan(km::ostore::ManagedObject *event, int span) { return true; }
    // False (with the error) when the system calendar refused the change.
    virtual bool updateEventForSpan(km::ostore::ManagedObject *event, int span, km::Error *error) { return true; }

    // ---- default calendars (a bridge that is not set up answers as with the system off) ----
    virtual bool enabledEvents() const { return false; }
    virtual bool enabledReminders() const { return false; }
    // The bridge is rebuilding its calendar cache (mirrors may be missing meanwhile).
    virtual bool isResettingCalendarCache() const { return false; }
    virtual bool isResettingCache() const { return false; }
    virtual bool cacheIsBeingUpdated() const { return false; }
    virtual bool ekEventAuthorizationCheckComplete() const { return true; }
    // The system's default calendar and reminder list as objects of the store; null when none.
    virtual km::ostore::ManagedObject *defaultEKCalendarUsingStore(KMCalCalendarStore *store) { return nullptr; }
    virtual km::ostore::ManagedObject *defaultEKProjectUsingStore(KMCalCalendarStore *store) { return nullptr; }
    // The "kmek" URI of a mirror object.
    virtual QUrl objectURIForMirror(const km::ostore::ManagedObject *mirror) { return {}; }
    // The title of the source (account) of a mirrored system calendar.
    virtual QString sourceTitleForCalendar(const km::ostore::ManagedObject *calendar) { return {}; }

    // ---- task mirrors of system reminders ----
    // Writes the task's fields into its reminder.
    virtual void updateReminder(km::ostore::ManagedObject *task) {}
    // The reminder the task's identifiers name; null when none.
    virtual std::shared_ptr<km::syscal::EKReminder> reminderForTask(const km::ostore::ManagedObject *task)
    {
        return nullptr;
    }
    // When the reminder store last changed; none before any change.
    virtual std::optional<km::Date> timeOfLastEKReminderStoreChange() const { return std::nullopt; }
};

} // namespace km::store
