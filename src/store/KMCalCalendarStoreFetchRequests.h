// The store's request builders. Each returns a new, unexecuted request for one entity (entity names
// are the class names) with its predicate and flags set, or a bare predicate over snapshot property
// names. Dates are compared twice: as given for timed items, and in their GMT form for all-day
// items, which store wall-clock times as if they were GMT.
// Sources: KMCalCalendarStoreFetchRequests.cpp (general, tag, event, search),
// KMCalCalendarStoreTaskFetchRequests.cpp (tasks), KMCalCalendarStoreOtherFetchRequests.cpp (notes,
// alarm notifications, templates, locations, contexts, projects, sync info).
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/KMFetchRequest.h"

#include <QStringList>
#include <limits>
#include <memory>
#include <optional>

class KMCalCalendarStore;

class KMCalCalendarStoreFetchRequests
{
public:
    using Date = km::Date;
    using ManagedObject = km::ostore::ManagedObject;
    using ObjectList = km::ostore::ObjectList;
    // A calendars collection; nullopt adds no condition.
    using Calendars = std::optional<ObjectList>;

    // ---- general and tags ----
    // Nullopt for a class outside the store protocol.
    static std::optional<KMFetchRequest> fetchRequestForAllObjectsOfType(const QString &className,
                                                                         bool withSubEntities = false);
    static KMFetchRequest
    fetchRequestForAllObjectsOfTypeHavingATagIncludingCompleted(const QString &className,
                                                                bool includingCompleted);
    static KMFetchRequest fetchRequestWithAllObjectsOfTypeInTagIncludingCompleted(const QString &className,
                                                                                  const ManagedObject *tag,
                                                                                  bool includingCompleted);
    // Whether instances of the class take part in the store's save pass.
    static bool conformsToCalendarStoreObject(const QString &className);
    // Whether the class registered for the entity of that name adopts P.
    template <class P> static bool classAdopts(const QString &className)
    {
        std::unique_ptr<ManagedObject> instance = prototypeOfClass(className);
        return dynamic_cast<P *>(instance.get()) != nullptr;
    }
    // An unattached instance of the class registered for the entity (null: no such entity).
    static std::unique_ptr<ManagedObject> prototypeOfClass(const QString &className);

    // ---- events, occurrences, exceptions, system-calendar mirrors ----
    static KMFetchRequest eventFetchRequestWithStartDateEndDate(Date start, Date end);
    static KMFetchRequest eventsWithAlarmsFetchRequestWithStartDateEndDate(Date start, Date end);
    static KMFetchRequest eventFetchRequestWithEventsInCalendars(const Calendars &calendars);
    static KMFetchRequest
    eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars(Date start, Date end,
                                                                  const Calendars &calendars);
    // The series above less those an expansion of the window would add nothing from: a timed
    // series whose stored occurrence rows cover the window, none of them in it, with no
    // exceptions, itself outside the window. Read against the stored rows: for a context without
    // unsaved changes.
    static KMFetchRequest
    eventFetchRequestWithOccurrencesToReadBetweenAndInCalendars(Date start, Date end,
                                                                const Calendars &calendars);
    static KMFetchRequest eventOccurrenceFetchRequestForEventStartDateEndDate(const ManagedObject *event,
                                                                              Date start, Date end);
    static KMFetchRequest eventOccurrencesFetchRequestForEventsStartDateEndDate(const ObjectList &events,
                                                                                Date start, Date end);
    static KMFetchRequest
    cachedEventOccurrenceFetchRequestForEventWithOccurrenceDate(const ManagedObject *event, Date date);
    // Nullopt for a null event.
    static std::optional<KMFetchRequest>
    eventExceptionFetchRequestForEventOnOrAfterOriginalStartDateOf(const ManagedObject *event, Date date);
    static std::optional<KMFetchRequest>
    eventExceptionFetchRequestForEventOriginalStartDate(const ManagedObject *event, Date date);
    static KMFetchRequest eventExceptionFetchRequestForEventsInCalendars(const Calendars &calendars);
    static KMFetchRequest cachedEKEventWithsafeExternalCalendarIdentifier(const QString &identifier);
    static KMFetchRequest cachedEKCalendarFetchRequestWithCalendarIdentifier(const QString &identifier);
    static km::pred::Predicate bxEventPredicateWithStartDateEndDate(Date start, Date end);

    // ---- search ----
    // The word pattern of a search text: escaped, after a word boundary, both quote forms accepted.
    static QString RegExForSearchString(const QString &text);
    static void _updatePredicateForEventFetchRequestToIncludeSearchStringIncludeComments(
        KMFetchRequest &request, const QString &text, bool includeComments);
    // A missing bound leaves the range predicate comparing against nil (nothing matches).
    static KMFetchRequest eventFetchRequestWithSearchStringInDateRangeIncludeComments(
        const QString &text, std::optional<Date> fromDate, std::optional<Date> toDate, bool includeComments);
    static KMFetchRequest eventFetchRequestWithSearchString(const QString &text);
    static KMFetchRequest taskFetchRequestWithSearchStringIncludeCommentsIncludeCompletedTasks(
        const QString &text, bool includeComments, bool includeCompleted);
    static KMFetchRequest taskFetchRequestWithSearchString(const QString &text);
    static KMFetchRequest notesFetchRequestWithSearchString(const QString &text);
    // The date range of the saved search options ("KMSearchViewOptions" "DateRange"); both ends
    // missing, with a warning, for an unknown value.
    static std::pair<std::optional<Date>, std::optional<Date>> savedSearchDateRange();

    // ---- tasks ----
    static km::pred::Predicate predicateAddedForChecklistWithPredicate(const km::pred::Predicate &predicate);
    static KMFetchRequest taskFetchRequestWithTasksInCalendarsIncludingCompleted(const Calendars &calendars,
                                                                                 bool includingCompleted);
    static KMFetchRequest
    taskFetchRequestWithTasksDueBeforeIncludingCompletedCalendars(Date date, bool includingCompleted,
                                                                  const Calendars &calendars);
    static KMFetchRequest taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(
        Date start, Date end, bool includingCompleted, const Calendars &calendars);
    static KMFetchRequest
    taskFetchRequestWithTasksUndatedWithCalendarsIncludingCompleted(const Calendars &calendars,
                                                                    bool includingCompleted);
    static KMFetchRequest taskFetchRequestWithTasksStartingBetweenAndCalendars(Date start, Date end,
                                                                               const Calendars &calendars);
    static KMFetchRequest taskFetchRequestWithTasksInProgressBetweenEndDateIncludingCompletedCalendars(
        Date start, Date end, bool includingCompleted, const Calendars &calendars);
    static KMFetchRequest
    taskFetchRequestWithTasksInProgressOnDateIncludingCompletedCalendars(Date date, bool includingCompleted,
                                                                         const Calendars &calendars);
    static KMFetchRequest taskFetchRequestWithTasksCompletedSinceCalendars(Date date,
                                                                           const Calendars &calendars);
    static KMFetchRequest taskFetchRequestWithTasksCompletedBetweenAndCalendars(Date start, Date end,
                                                                                const Calendars &calendars);
    static KMFetchRequest taskFetchRequestForAllTasksInSeries(const ManagedObject *task);
    // The Inbox builders look the Inbox up in store (run where store may be used).
    static KMFetchRequest taskFetchRequestWithTasksInInboxIncludingCompleted(KMCalCalendarStore *store,
                                                                             bool includingCompleted);
    static KMFetchRequest taskFetchRequestForTasksHavingAProjectIncludingCompleted(KMCalCalendarStore *store,
                                                                                   bool includingCompleted);
    static KMFetchRequest taskFetchRequestForTasksHavingAContextIncludingCompleted(bool includingCompleted);
    static KMFetchRequest taskFetchRequestWithTasksInProjectIncludingCompleted(const ManagedObject *project,
                                                                               bool includingCompleted);
    static KMFetchRequest taskFetchRequestWithTasksInContextIncludingCompletedInProgressOnly(
        const ManagedObject *context, bool includingCompleted, bool inProgressOnly);
    static KMFetchRequest taskFetchRequestWithStarredIncludingCompleted(bool includingCompleted);
    static KMFetchRequest taskFetchRequestWithActionIncludingCompleted(int action, bool includingCompleted);
    static KMFetchRequest taskFetchRequestForFilter(const std::optional<ObjectList> &filter);
    static KMFetchRequest taskFetchRequestWithParentIncludeCompletedChildren(const ManagedObject *task,
                                                                             bool includeCompleted);
    static KMFetchRequest taskFetchRequestWithParent(const ManagedObject *task);
    static KMFetchRequest taskFetchRequestWithExternalIdentifier(const QString &identifier);
    static KMFetchRequest taskFetchRequestForAllReminders();
    static KMFetchRequest taskFetchRequestForCalendarViewsShowingTasksBetweenAnd(Date start, Date end);
    // Calendars or tags of a filter (calendars win; the no-tag tag adds items without tags).
    static void setUpTaskOrNoteFetchRequestForFilter(KMFetchRequest &request,
                                                     const std::optional<ObjectList> &filter);

    static km::pred::Predicate
    bxTaskPredicateWithTasksDueBeforeIncludingCompletedCalendars(Date date, bool includingCompleted,
                                                                 const Calendars &calendars);
    static km::pred::Predicate bxTaskPredicateWithTasksDueBetweenAndIncludingCompletedCalendars(
        Date start, Date end, bool includingCompleted, const Calendars &calendars);
    static km::pred::Predicate
    bxTaskPredicateWithTasksInProgressOnDateIncludingCompletedCalendars(Date date, bool includingCompleted,
                                                                        const Calendars &calendars);
    static km::pred::Predicate bxTaskPredicateForCalendarViewsShowingTasksBetweenEndDate(Date start,
                                                                                         Date end);
    static km::pred::Predicate taskPredicateWithTasksStartingBetweenAndCalendars(Date start, Date end,
                                                                                 const Calendars &calendars);
    static km::pred::Predicate taskPredicateWithTasksCompletedSinceCalendars(Date date,
                                                                             const Calendars &calendars);
    static km::pred::Predicate taskPredicateWithTasksCompletedBetweenAndCalendars(Date start, Date end,
                                                                                  const Calendars &calendars);
    static km::pred::Predicate taskPredicateWithStarredIncludingCompleted(bool includingCompleted);
    static km::pred::Predicate taskPredicatetWithActionIncludingCompleted(int action,
                                                                          bool includingCompleted);

    // ---- notes ----
    static KMFetchRequest noteFetchRequestForFilter(const std::optional<ObjectList> &filter);
    static KMFetchRequest noteFetchRequestWithNotesInProject(const ManagedObject *project);
    static KMFetchRequest noteFetchRequestHavingAProject(KMCalCalendarStore *store);
    static KMFetchRequest noteFetchRequestWithStarred();
    static KMFetchRequest noteFetchRequestWithNotesPinnedOnDateBetweenAnd(Date start, Date end);
    static KMFetchRequest noteFetchRequestWithNotesDatedBetweenAnd(Date start, Date end);
    static km::pred::Predicate bxNotePredicateWithNotesPinnedOnDateBetweenAnd(Date start, Date end);
    static km::pred::Predicate bxNotePredicateWithNotesDatedBetweenAnd(Date start, Date end);

    // ---- alarm notifications ----
    static constexpr qint64 kNoFetchLimit = std::numeric_limits<qint64>::max();
    static KMFetchRequest alarmNotificationFetchRequestForDayIncludePastAlarms(Date day,
                                                                               bool includePastAlarms);
    static KMFetchRequest alarmNotificationFetchRequestForItemLimitToFuture(const ManagedObject *item,
                                                                            bool limitToFuture);
    static KMFetchRequest alarmNotificationFetchRequestForAlarmLimitToFuture(const ManagedObject *alarm,
                                                                             bool limitToFuture);
    // An item that is neither task, note nor event matches nothing (with a warning).
    static KMFetchRequest alarmNotificationFetchRequestForAlarmAndCalendarItem(const ManagedObject *alarm,
                                                                               const ManagedObject *item);
    static KMFetchRequest
    alarmNotificationFetchRequestWithAlarmsNeedingToBeSyncedWithMaxAvailable(qint64 maximum);
    static KMFetchRequest alarmNotificationFetchRequestWithAlarmsBetweenAnd(Date start, Date end);

    // ---- locations, contexts, templates, projects ----
    static KMFetchRequest locationAlarmsFetchRequestNeedingToBeCreated();
    static KMFetchRequest locationAlarmsFetchRequest();
    static KMFetchRequest locationFetchRequestForSavedFilters();
    // Contexts that have no location.
    static KMFetchRequest contextFetchRequestForContextsWithLocation();
    static KMFetchRequest eventTriggerFetchRequestOnlyShowingTriggersForNewMenu(bool onlyNewMenu);
    static KMFetchRequest taskTriggerFetchRequestOnlyShowingTriggersForNewMenu(bool onlyNewMenu);
    static KMFetchRequest projectFetchRequestIncludingClosedProjects(bool includingClosed);
    static KMFetchRequest unsyncedProjectFetchRequestIncludingClosedProjects(bool includingClosed);
    static KMFetchRequest projectEKFetchRequestWithExternalIdentifier(const QString &identifier);

    // ---- sync info (item classes by name) ----
    static QString syncInfoClassForClass(const QString &className);
    static KMFetchRequest syncInfoFetchRequestForAccount(const ManagedObject *account);
    static KMFetchRequest syncInfoFetchRequestForAccountUidClassType(const ManagedObject *account,
                                                                     const QString &uid,
                                                                     const QString &className);
    static KMFetchRequest syncInfoFetchRequestForChangedObjectsOfTypeAccount(const QString &className,
                                                                             const ManagedObject *account);
    static std::optional<KMFetchRequest>
    syncInfoFetchRequestForChangedObjectsOfTypesAccount(const QStringList &classNames,
                                                        const ManagedObject *account);
    static std::optional<KMFetchRequest>
    syncInfoFetchRequestForNewObjectsOfTypeAccount(const QString &className, const ManagedObject *account);
    static KMFetchRequest syncInfoFetchRequestForPendingObjectsOnAccount(const ManagedObject *account);
    static KMFetchRequest syncInfoFetchRequestForObjectsOfTypeAccount(const QString &className,
                                                                      const ManagedObject *account);
    static KMFetchRequest syncInfoFetchRequestForDeletedObjectsOfTypeAccount(const QString &className,
                                                                             const ManagedObject *account);
    static std::optional<KMFetchRequest>
    syncInfoFetchRequestForDeletedObjectsOfTypesAccount(const QStringList &classNames,
                                                        const ManagedObject *account);

    // ---- shared steps of the builders ----
    // A request for the entity with sub-entities off.
    static KMFetchRequest requestFor(const QString &entity, const km::pred::Predicate &predicate = {});
    static km::pred::Predicate parse(QStringView format, const QVariantList &arguments = {});
    static km::pred::Predicate andWith(const km::pred::Predicate &built, const km::pred::Predicate &x);
    static km::pred::Predicate orWith(const km::pred::Predicate &built, const km::pred::Predicate &x);
    // AND "completedDate == nil" unless completed items are included.
    static km::pred::Predicate completedRule(const km::pred::Predicate &built, bool includingCompleted);
    // AND "calendar in %@" for a given collection.
    static km::pred::Predicate calendarsRule(const km::pred::Predicate &built, const Calendars &calendars);
    // The GMT form of a date bound for all-day items (distant future unchanged).
    static Date gmt(Date d);
    static QVariant object(const ManagedObject *object);
    static QVariant objects(const ObjectList &objects);
    static QVariant date(std::optional<Date> d);
    // The Inbox project of the store, or nil.
    static QVariant inboxOf(KMCalCalendarStore *store);
};
