// The default event, task and notes calendars kept as object URIs in the shared settings (which the
// main application writes too, so every value is checked and repaired), the sample calendar, the
// validation of the default event calendar, and the store's identity helpers for new objects.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QStringList>
#include <QUrl>
#include <functional>

class KMCalCalendarStore;

class KMCalCalendarStoreDefaultCalendars
{
public:
    using ManagedObject = km::ostore::ManagedObject;
    using ObjectList = km::ostore::ObjectList;

    static inline const QString kDefaultCalendarKey = QStringLiteral("KMDefaultCalendarID_URL");
    static inline const QString kDefaultTaskCalendarKey = QStringLiteral("KMDefaultTaskCalendarID_URL");
    static inline const QString kDefaultNotesCalendarKey = QStringLiteral("KMDefaultNotesCalendarID_URL");
    static inline const QString kDefaultProjectKey = QStringLiteral("KMDefaultProjectTasks");
    static inline const QString kRemindersURI = QStringLiteral("reminders://");
    static inline const QString kSampleCalendarColor = QStringLiteral("#4169E1");
    static constexpr double kValidationRetrySeconds = 5;
    static constexpr int kMaximumValidationRetries = 10;

    // The calendar of the setting (a calendar of this store only), else the first editable one.
    static ManagedObject *defaultEventCalendar(KMCalCalendarStore *store);
    // Records a system-calendar mirror by its "kmek" URI, a saved calendar by its object URI.
    static void setDefaultEventCalendar(KMCalCalendarStore *store, ManagedObject *calendar);
    // The calendar of the setting, or the repaired choice (the setting rewritten).
    static ManagedObject *defaultTaskCalendar(KMCalCalendarStore *store);
    static void setDefaultTaskCalendar(KMCalCalendarStore *store, ManagedObject *calendar);
    static ManagedObject *defaultNotesCalendar(KMCalCalendarStore *store);
    static void setDefaultNotesCalendar(KMCalCalendarStore *store, ManagedObject *calendar);
    // Inserts and saves "My Calendar" unless an editable calendar of that title exists.
    static void createSampleCalendars(KMCalCalendarStore *store);
    // The URI of the first editable calendar (the sample calendar made first in a store without any).
    static QUrl _getEditableCalendarURL(KMCalCalendarStore *store);
    // Neither read-only nor the built-in travel calendar.
    static bool canHoldNewEvents(const ManagedObject *calendar);
    // One that can hold new events, none of the internal task or notes calendars, and no
    // system-calendar mirror while the system calendars are off.
    static bool isEditableDefault(KMCalCalendarStore *store, const ManagedObject *calendar);

    // The initial data of a database (an opening step): the built-in task, notes and travel
    // calendars, the sample calendar when there is no other calendar, a valid default calendar.
    static void createInitialData(KMCalCalendarStore *store);
    // Events the user typed into the travel calendar (no zones, no sync record) go to the default
    // event calendar, or the program's own one when the default is mirrored; returns their titles.
    static QStringList moveOwnEventsOutOfTravelCalendar(KMCalCalendarStore *store);

    // Checks the default event calendar (main thread); retried while the bridge resets its cache.
    static void validateDefaultCalendar();
    static void validateDefaultCalendarUsingStore(KMCalCalendarStore *store);
    static void resetDefaultCalendarToEditableCalendarInArray(const ObjectList &calendars,
                                                              KMCalCalendarStore *store);

    // The uid of a new or copied object: the cloud record's (or the travel calendar's record's)
    // uid, else the cloud account's fixed uid, else a new one.
    static QString ObtainUIDForObject(const ManagedObject *object);
    static bool isEKObject(const ManagedObject *object);
    static bool isObjectIDForAnEKCalendar(const QUrl &uri) { return uri.scheme() == QLatin1String("kmek"); }

    // Tests: where delayed validations go (the main queue by default), and the retry count.
    using RetryScheduler = std::function<void(double seconds, std::function<void()> retry)>;
    static void setRetrySchedulerForTesting(RetryScheduler scheduler);
    static void resetForTesting();

private:
    static void chooseDefault(const ObjectList &calendars, KMCalCalendarStore *store, bool mayRepeat);
};
