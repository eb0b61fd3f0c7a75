// The system event store over vdir folder trees: each configured folder is a source, each of its
// sub-folders a calendar, each .ics file in one an item (one UID: a master and its overrides).
// Thread-safe: every store object over a tree shares one index and one change watcher; each store
// object posts "EKEventStoreChangedNotification" (sender: the store) when its trees change, on the
// watcher's thread.
//
// Writing: saves and removals with commit NO wait in this store object's pending overlay (seen by
// its own queries) until commit(). Each file is replaced atomically (temporary file, fsync,
// rename; the file keeps its mode, a new one is 0600), and only when it is still the version that
// was read: a file changed by another program fails with a conflict error and stays as it is. A commit of several files is NOT one
// transaction: files written before a failure stay written.
#pragma once

#include "platform/base/Error.h"
#include "platform/syscalendar/EKCalendar.h"
#include "platform/syscalendar/EKEvent.h"
#include "platform/syscalendar/EKPredicate.h"
#include "platform/syscalendar/EKReminder.h"
#include "platform/syscalendar/EKSource.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace km::syscal {

struct StoreCore;

inline const QString kEKEventStoreChangedNotification = QStringLiteral("EKEventStoreChangedNotification");

enum EKAuthorizationStatus : int {
    EKAuthorizationStatusNotDetermined = 0, EKAuthorizationStatusRestricted = 1,
    EKAuthorizationStatusDenied = 2, EKAuthorizationStatusAuthorized = 3,
};

class EKEventStore {
public:
    // Reads the configured folders (a missing one gives no calendars and a warning).
    EKEventStore();
    ~EKEventStore();
    EKEventStore(const EKEventStore &) = delete;
    EKEventStore &operator=(const EKEventStore &) = delete;

    // The configured folders' trees made now on a thread of their own, for the first store object.
    static void preloadConfiguredSources();

    // There is no privacy service: always authorized.
    static int authorizationStatusForEntityType(int entityType);
    // Answers on another thread.
    void requestAccessToEntityTypeCompletion(int entityType, std::function<void(bool granted, km::Error error)> completion);

    // One source per configured folder; "a new, empty source" when none is configured.
    QList<EKSourcePtr> sources() const;
    QList<EKCalendarPtr> calendarsForEntityType(int entityType) const;
    EKCalendarPtr calendarWithIdentifier(const QString &identifier) const;
    EKCalendarPtr defaultCalendarForNewEvents() const;
    EKCalendarPtr defaultCalendarForNewReminders() const;

    // calendars: nil = every event calendar.
    EKPredicate predicateForEventsWithStartDateEndDateCalendars(km::Date start, km::Date end,
                                                                std::optional<QList<EKCalendarPtr>> calendars) const;
    // One event per occurrence overlapping the window, sorted by start.
    QList<EKEventPtr> eventsMatchingPredicate(const EKPredicate &predicate) const;
    void enumerateEventsMatchingPredicateUsingBlock(const EKPredicate &predicate,
                                                    const std::function<void(const EKEventPtr &, bool *stop)> &block) const;
    // A series gives its first occurrence; "/RID=" its detached occurrence.
    EKEventPtr eventWithIdentifier(const QString &identifier) const;
    // By file name (without ".ics").
    std::shared_ptr<EKCalendarItem> calendarItemWithIdentifier(const QString &identifier) const;
    // By UID, in every calendar.
    QList<std::shared_ptr<EKCalendarItem>> calendarItemsWithExternalIdentifier(const QString &externalIdentifier) const;

    // Incomplete reminders whose due date lies in [start, end) (nil/nil: all incomplete ones).
    EKPredicate predicateForIncompleteRemindersWithDueDateStartingEndingCalendars(
        std::optional<km::Date> start, std::optional<km::Date> end, std::optional<QList<EKCalendarPtr>> calendars) const;
    // Completed reminders whose completion date lies in [start, end) (nil bounds are open).
    EKPredicate predicateForCompletedRemindersWithCompletionDateStartingEndingCalendars(
        std::optional<km::Date> start, std::optional<km::Date> end, std::optional<QList<EKCalendarPtr>> calendars) const;
    // Runs on another thread and calls back there.
    void fetchRemindersMatchingPredicateCompletion(const EKPredicate &predicate,
                                                   std::function<void(QList<EKReminderPtr>)> completion) const;
    // The same, on the calling thread.
    QList<EKReminderPtr> remindersMatchingPredicate(const EKPredicate &predicate) const;

    // Re-reads the folders now (it never runs a sync program); a change posts the notice.
    void refreshSourcesIfNecessary();

    // Events: span ThisEvent on an occurrence writes its override (removal: an EXDATE); FutureEvents
    // splits the series there (on the first occurrence: the whole series). A calendar change moves
    // the item to a new file of the other calendar.
    bool saveEventSpanCommit(const EKEventPtr &event, int span, bool commit, km::Error *error);
    bool removeEventSpanCommit(const EKEventPtr &event, int span, bool commit, km::Error *error);
    bool saveReminderCommit(const EKReminderPtr &reminder, bool commit, km::Error *error);
    bool removeReminderCommit(const EKReminderPtr &reminder, bool commit, km::Error *error);
    // Writes the pending overlay; every store object over the touched trees gets a notice.
    bool commit(km::Error *error);
    // A new calendar becomes a folder named by a UUID; title and colour ("#RRGGBB", "#RRGGBBAA"
    // when not opaque) are written at once, and for a saved calendar only when they differ from
    // the folder's files (the commit flag is accepted for the interface's sake). A read-only
    // source refuses.
    bool saveCalendarCommit(const EKCalendarPtr &calendar, bool commit, km::Error *error);
    // Moves the calendar's folder to the desktop Trash.
    bool removeCalendarCommit(const EKCalendarPtr &calendar, bool commit, km::Error *error);

    // For tests: the change watcher's timing of every tree of this store.
    void setWatcherTimingForTesting(int quietMs, int minIntervalMs, int fallbackScanMs);

private:
    friend class EKEvent;
    friend class EKReminder;
    friend class EKCalendar;
    std::shared_ptr<StoreCore> d;
};

} // namespace km::syscal
