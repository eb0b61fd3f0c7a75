/*
 * Keeps the default event, task and notes calendars as URIs in the shared settings and replaces a
 * setting that no longer leads to a usable calendar. The getters resolve a URI through
 * calendarForURI() and take another calendar when that gives null; those for tasks and notes write
 * their replacement back at once, the one for events leaves that to the validation. The validation
 * checks the stored event calendar, fetches the calendars in the background and hands them to
 * chooseDefault(), which writes the new default. createInitialData() runs the steps in order:
 * internal calendars, sample calendar, validation, then moving typed events out of the travel
 * calendar. The retry count and the replaceable scheduler are the only state held in memory here.
 */
#include "store/KMCalCalendarStoreDefaultCalendars.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/CallStack.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

#include <atomic>

using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using ManagedObject = km::ostore::ManagedObject;
using Self = KMCalCalendarStoreDefaultCalendars;

namespace
{

// Counts the validations put off while the bridge resets its calendar cache. The count is shared
// by all callers and goes back to 0 only in a validation that gets past the reset and finds the
// store open, or in resetForTesting().
std::atomic<int> g_validationRetries{0};

// Hands out a reference so that the setter can replace the scheduler in place. It starts empty,
// which runLater() takes to mean the main queue.
Self::RetryScheduler &retryScheduler()
{
    static Self::RetryScheduler scheduler;
    return scheduler;
}

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

km::store::IEventKitBridge *bridge()
{
    return km::store::IEventKitBridge::registered();
}

// True only with a registered bridge, so code behind this check calls through bridge() without a
// null test of its own. Elsewhere bridge() may be null and has to be tested first.
bool eventKitEventsOn()
{
    return bridge() && bridge()->enabledEvents();
}

bool isMirror(const ManagedObject *calendar)
{
    return calendar && calendar->isKindOfEntity(u"KMCalCalendarEK");
}

// The calendar a settings URI names; anything else it names (another entity, nothing, a foreign
// URI) gives null.
ManagedObject *calendarForURI(KMCalCalendarStore *store, const QUrl &uri)
{
    if (uri.isEmpty())
        return nullptr;
    ManagedObject *object = KMCalCalendarStoreLookups::objectWithURI(store, uri);
    if (object && !object->isKindOfEntity(u"KMCalCalendar"))
        return nullptr;
    return object;
}

// A mirror's "kmek" URI, any other calendar's object URI.
QUrl objectURIOf(const ManagedObject *calendar)
{
    // Without a bridge a mirror has no URI. The empty QUrl that results is read by
    // calendarForURI() as no calendar.
    if (isMirror(calendar))
        return bridge() ? bridge()->objectURIForMirror(calendar) : QUrl();
    return KMCalCalendarStoreLookups::URIForObject(calendar);
}

ObjectList allCalendars(KMCalCalendarStore *store)
{
    KMFetchRequest request(QStringLiteral("KMCalCalendar"));
    return KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
}

// The built-in calendar, or with at most two internal calendars the last of the sync-account type.
ManagedObject *repairedChoice(ManagedObject *builtIn, const ObjectList &internal)
{
    ManagedObject *candidate = builtIn;
    // With three or more internal calendars the built-in one is returned as it is, even when it is
    // null.
    if (internal.size() > 2)
        return candidate;
    // The loop runs to the end, so the last match wins: with the built-in calendar A and the list
    // A, B, C, where only B is of the sync-account type, B would be returned if the list were
    // short enough to get here, as it is for A, B. A null built-in calendar is first replaced by
    // the head of the list, whatever its type.
    for (const ObjectRef<> &c : internal)
        if (!candidate || c->value(u"type").toString() == CalCalendarTypeInternalForSyncAccount)
            candidate = c.get();
    return candidate;
}

void runLater(double seconds, std::function<void()> fn)
{
    if (retryScheduler())
        retryScheduler()(seconds, std::move(fn));
    else
        km::MainQueue::after(seconds, std::move(fn));
}

} // namespace

// Never rewrites the setting, but the fallback can insert and save the sample calendar when the
// store holds no calendar. The result is null when no calendar is editable, so callers have to
// test it.
ManagedObject *Self::defaultEventCalendar(KMCalCalendarStore *store)
{
    // A stored calendar that cannot take new events (read-only, the travel calendar) is passed
    // over until the validation rewrites the setting.
    if (ManagedObject *calendar = calendarForURI(store, defaults()->URLForKey(kDefaultCalendarKey));
        calendar && canHoldNewEvents(calendar))
        return calendar;
    return calendarForURI(store, _getEditableCalendarURL(store));
}

// Null is ignored, so the event default can be replaced here but not cleared. An unsaved calendar
// is ignored as well: its object ID is still temporary, and a URI built from it could not be
// relied on to find the calendar later.
void Self::setDefaultEventCalendar(KMCalCalendarStore *, ManagedObject *calendar)
{
    if (!calendar)
        return;
    // Mirrors come before the test for a temporary ID because they are recorded by the bridge's
    // URI, which does not depend on that test.
    if (isMirror(calendar)) {
        defaults()->setURLForKey(objectURIOf(calendar), kDefaultCalendarKey);
        return;
    }
    if (!calendar->objectID().isTemporary())
        defaults()->setURLForKey(objectURIOf(calendar), kDefaultCalendarKey);
}

// Reading can write: when the setting leads nowhere, the replacement is stored before it is
// returned, so the next call finds it directly.
ManagedObject *Self::defaultTaskCalendar(KMCalCalendarStore *store)
{
    const QUrl setting = defaults()->URLForKey(kDefaultTaskCalendarKey);
    // The reminders URI is a fixed marker and not the address of an object, so it is compared as
    // text before any lookup. With reminders turned off, control drops to the repair below and the
    // marker is overwritten.
    if (setting.toString() == kRemindersURI) {
        if (bridge() && bridge()->enabledReminders())
            return KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store);
    } else if (ManagedObject *calendar = calendarForURI(store, setting)) {
        return calendar;
    }
    ManagedObject *candidate = repairedChoice(KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store),
                                              KMCalCalendar::internalTaskCalendarsUsingStore(store));
    const QUrl uri = objectURIOf(candidate);
    KM_LOG_WARN(QStringLiteral("CHANGING Default Task Calendar [99] %1  to   %2 \r%3")
                    .arg(setting.toString(), uri.toString(), km::callStackText()));
    defaults()->setURLForKey(uri, kDefaultTaskCalendarKey);
    return candidate;
}

// Sets the task calendar together with the default project that belongs to it. Each path through
// this method either writes both keys or removes both, so it leaves no project behind from the
// previous calendar. The step numbers only tell the paths apart in the log.
void Self::setDefaultTaskCalendar(KMCalCalendarStore *, ManagedObject *calendar)
{
    // Both old values are read before anything changes, because clear() logs the old project after
    // its key has been removed.
    const QString oldProject = defaults()->URLForKey(kDefaultProjectKey).toString();
    const QString oldCalendar = defaults()->URLForKey(kDefaultTaskCalendarKey).toString();
    const auto clear = [&](int step) {
        defaults()->removeObjectForKey(kDefaultTaskCalendarKey);
        defaults()->removeObjectForKey(kDefaultProjectKey);
        KM_LOG_WARN(QStringLiteral("CLEARING Default Project [%1] %2 \r%3")
                        .arg(QString::number(step), oldProject, km::callStackText()));
    };
    // Unlike the setters for events and notes, which leave their setting alone, this one clears
    // both keys for a null or unsaved calendar.
    if (!calendar || calendar->objectID().isTemporary()) {
        clear(4);
        return;
    }
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    const auto record = [&](int step, const QUrl &calendarURI, const ManagedObject *project) {
        const QUrl projectURI = KMCalCalendarStoreLookups::URIForObject(project);
        KM_LOG_WARN(QStringLiteral("CHANGING Default Project [%1] From %2 <%3> to %4 <%5> \r%6")
                        .arg(QString::number(step), oldProject, oldCalendar, projectURI.toString(),
                             calendarURI.toString(), km::callStackText()));
        defaults()->setURLForKey(calendarURI, kDefaultTaskCalendarKey);
        defaults()->setURLForKey(projectURI, kDefaultProjectKey);
    };
    // A mirror is recorded by the reminders marker and not by its own URI; defaultTaskCalendar()
    // turns the marker back into the built-in reminder calendar. Without a bridge, or without a
    // default project from it, both keys are cleared.
    if (isMirror(calendar)) {
        ManagedObject *project = bridge() ? bridge()->defaultEKProjectUsingStore(defaultStore) : nullptr;
        if (project)
            record(5, QUrl(kRemindersURI), project);
        else
            clear(5);
        return;
    }
    const ObjectList accounts = calendar->toMany(u"syncAccounts");
    // Only the first sync account decides. With no account, or an object that is not a
    // KMSyncAccount, the pointer is null, no project is found and the method ends in clear(7).
    const auto *account =
        accounts.isEmpty() ? nullptr : dynamic_cast<const KMSyncAccount *>(accounts.first().get());
    ManagedObject *project = nullptr;
    // The Google test comes first, so such an account uses its own default folder even if it also
    // supports tasks without a project. That folder may be unset, which again ends in clear(7).
    if (account && account->isKindOfEntity(u"KMSyncAccountGoogleTask"))
        project = account->toOne(u"defaultFolder");
    else if (account && account->supportsNilProject())
        project = KMProject::InboxUsingCalendarStore(defaultStore);
    if (project)
        record(6, objectURIOf(calendar), project);
    else
        clear(7);
}

// Takes whatever calendar the setting resolves to, without asking whether it is read-only. Only a
// setting that resolves to none is repaired and rewritten.
ManagedObject *Self::defaultNotesCalendar(KMCalCalendarStore *store)
{
    if (ManagedObject *calendar = calendarForURI(store, defaults()->URLForKey(kDefaultNotesCalendarKey)))
        return calendar;
    ManagedObject *candidate = repairedChoice(KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store),
                                              KMCalCalendar::internalNotesCalendarsUsingStore(store));
    defaults()->setURLForKey(objectURIOf(candidate), kDefaultNotesCalendarKey);
    return candidate;
}

// A null or unsaved calendar leaves the setting as it was.
void Self::setDefaultNotesCalendar(KMCalCalendarStore *, ManagedObject *calendar)
{
    if (calendar && !calendar->objectID().isTemporary())
        defaults()->setURLForKey(objectURIOf(calendar), kDefaultNotesCalendarKey);
}

// Can be called repeatedly: once the sample has been saved, the count below finds it and nothing
// is added. A read-only calendar with the same title does not count, so the sample is still
// created beside it.
void Self::createSampleCalendars(KMCalCalendarStore *store)
{
    const QString title = KMLocalizedString(QStringLiteral("My Calendar"));
    // An exact match: a title holding wildcard characters must not match other calendars.
    KMFetchRequest request(QStringLiteral("KMCalCalendar"));
    request.predicate = km::pred::Predicate::parse(u"title == %@ AND readOnly == 0", {title});
    if (KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &request) > 0) {
        KM_LOG_INFO(QStringLiteral("Not creating sample calendars because we already found one"));
        return;
    }
    auto *calendar = dynamic_cast<KMCalCalendar *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalCalendar")));
    if (!calendar)
        return;
    calendar->setValue(u"title", title);
    calendar->setValue(u"readOnly", false);
    calendar->setColor(km::Color::colorWithKMHexString(kSampleCalendarColor));
    store->saveChanges();
}

bool Self::canHoldNewEvents(const ManagedObject *calendar)
{
    if (!calendar || calendar->value(u"readOnly").toBool())
        return false;
    // isTravelCalendar() belongs to KMCalCalendar. For an object of another class the cast gives
    // null and the read-only flag alone decides.
    const auto *own = dynamic_cast<const KMCalCalendar *>(calendar);
    return !(own && own->isTravelCalendar());
}

bool Self::isEditableDefault(KMCalCalendarStore *store, const ManagedObject *calendar)
{
    if (!canHoldNewEvents(calendar))
        return false;
    // A mirror left while the system calendars are off is about to go with its events.
    if (isMirror(calendar) && !eventKitEventsOn())
        return false;
    // Compares pointers and not IDs, so the calendar has to come from the store that is passed in.
    const auto isIn = [calendar](const ObjectList &list) {
        return std::any_of(list.begin(), list.end(),
                           [calendar](const ObjectRef<> &c) { return c.get() == calendar; });
    };
    return !isIn(KMCalCalendar::internalTaskCalendarsUsingStore(store)) &&
           !isIn(KMCalCalendar::internalNotesCalendarsUsingStore(store));
}

// The sample is made only when the store has no calendar at all. If there are calendars but none
// is editable, the result is an empty URL, which defaultEventCalendar() turns into null.
QUrl Self::_getEditableCalendarURL(KMCalCalendarStore *store)
{
    if (allCalendars(store).isEmpty())
        createSampleCalendars(store);
    QUrl found;
    KMFetchRequest request(QStringLiteral("KMCalCalendar"));
    KMCalCalendarStoreFetching::enumerateObjectsForFetchRequest(
        store, request, [&](ManagedObject *calendar, qsizetype, bool &stop) {
            if (isEditableDefault(store, calendar)) {
                found = objectURIOf(calendar);
                // Ends the enumeration at the first hit, so the order of the fetch decides which
                // calendar is chosen.
                stop = true;
            }
        });
    return found;
}

void Self::createInitialData(KMCalCalendarStore *store)
{
    // The returned lists are dropped: these calls are here so that the internal calendars are in
    // place before the check and the save below.
    KMCalCalendar::internalTaskCalendarsUsingStore(store);
    KMCalCalendar::internalNotesCalendarsUsingStore(store);
    KMCalCalendar::internalTravelCalendarsUsingStore(store);
    const ObjectList calendars = allCalendars(store);
    // all_of is true for an empty list too, so a store without calendars also gets the sample. A
    // single calendar that is not internal is enough to skip it.
    if (std::all_of(calendars.begin(), calendars.end(),
                    [](const ObjectRef<> &c) { return c->isKindOfEntity(u"KMInternalCalendar"); }))
        createSampleCalendars(store);
    if (store->hasChanges())
        store->saveChanges();
    // The validation may finish only later, after its background fetch. The move that follows does
    // not depend on it, since defaultEventCalendar() already passes over a stored calendar that
    // cannot take events.
    validateDefaultCalendarUsingStore(store);
    moveOwnEventsOutOfTravelCalendar(store);
}

QStringList Self::moveOwnEventsOutOfTravelCalendar(KMCalCalendarStore *store)
{
    ManagedObject *travel = KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store);
    if (!travel)
        return {};
    // Travel entries carry their zones and arrive through a sync account; an event with neither
    // was typed by the user while the travel calendar was wrongly the default.
    const auto unset = [](const QVariant &v) { return !v.isValid() || v.isNull(); };
    // Gathered before anything is moved, so a target is looked for only when there is something to
    // move, and without a target every event stays where it is.
    ObjectList typed;
    // All conditions must hold: an event with just one zone set stays, and so does one with a sync
    // record. The entity is asked for the relationship first, so that toMany() is not used on an
    // entity without it; such an event counts as unsynced.
    for (const ObjectRef<> &item : travel->toMany(u"events"))
        if (!item->isKindOfEntity(u"KMCalEventEK") && unset(item->value(u"startDateTimeZone")) &&
            unset(item->value(u"endDateTimeZone")) &&
            (!item->entity()->relationship(u"syncInfo") || item->toMany(u"syncInfo").isEmpty()))
            typed << item;
    if (typed.isEmpty())
        return {};
    // A mirrored calendar takes new items only through its files: those go to the own default.
    ManagedObject *target = defaultEventCalendar(store);
    // The first editable calendar that is not a mirror takes over here, for this move only; the
    // default setting is not touched.
    if (!target || isMirror(target)) {
        target = nullptr;
        for (const ObjectRef<> &c : allCalendars(store))
            if (!isMirror(c.get()) && isEditableDefault(store, c.get())) {
                target = c.get();
                break;
            }
    }
    if (!target) {
        KM_LOG_WARN(QStringLiteral("%1 events of the travel calendar stay there: no calendar of this program "
                                   "takes new events")
                        .arg(typed.size()));
        return {};
    }
    QStringList titles;
    for (const ObjectRef<> &event : typed) {
        event->setToOne(u"calendar", target);
        titles << event->value(u"title").toString();
    }
    store->saveChanges();
    KM_LOG_WARN(QStringLiteral("Moved %1 events from the travel calendar to \"%2\": %3")
                    .arg(QString::number(titles.size()), target->value(u"title").toString(),
                         titles.join(QStringLiteral(", "))));
    return titles;
}

void Self::validateDefaultCalendar()
{
    validateDefaultCalendarUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

// Leaves a usable default untouched and otherwise starts a reset. The tests run in a fixed order:
// a cache that is being reset comes first, because a mirror missing at that moment would look like
// an invalid default and cause a needless change.
void Self::validateDefaultCalendarUsingStore(KMCalCalendarStore *store)
{
    if (eventKitEventsOn() && bridge()->isResettingCalendarCache()) {
        KM_LOG_INFO(QStringLiteral(
            "validateDefaultCalendarUsingStore is bailing out because the EK calendar cache is "
            "being updated and we can't guarantee that the calendar we are checking for exists"));
        // At most ten retries, five seconds apart: if the cache stays busy, the last attempt comes
        // about 50 seconds after the first. Calls from elsewhere during the reset use up the same
        // count.
        if (g_validationRetries < kMaximumValidationRetries) {
            ++g_validationRetries;
            // The closure holds the plain store pointer, so the store has to stay alive until the
            // retry has run.
            runLater(kValidationRetrySeconds, [store] { validateDefaultCalendarUsingStore(store); });
        }
        return;
    }
    if (!KMCalCalendarStore::persistentStoreIsOpen() || !store) {
        KM_LOG_ERROR(QStringLiteral("Can't validate default calendar - the persistent store isn't open"));
        return;
    }
    g_validationRetries = 0;
    const QUrl setting = defaults()->URLForKey(kDefaultCalendarKey);
    ManagedObject *calendar = calendarForURI(store, setting);
    // The scheme of the setting is tested as well, because a mirror that is already gone from the
    // store gives a null calendar although the setting still names it. Until the bridge has
    // finished its authorization check, events that seem off may yet turn on, so the setting is
    // kept.
    if (!eventKitEventsOn() && (isMirror(calendar) || isObjectIDForAnEKCalendar(setting))) {
        if (bridge() && !bridge()->ekEventAuthorizationCheckComplete())
            return;
        KM_LOG_INFO(
            QStringLiteral("EK events are turned off and the default calendar is an EK calendar named %1")
                .arg(calendar ? calendar->value(u"title").toString() : setting.toString()));
        calendar = nullptr;
    }
    if (calendar && isEditableDefault(store, calendar))
        return;
    KM_LOG_INFO(
        QStringLiteral("Default calendar not valid.  Current info:\r%1\r%2")
            .arg(setting.toString(), calendar ? calendar->objectID().uriString() : QStringLiteral("(null)")));
    KM_LOG_INFO(QStringLiteral("Resetting the default now."));
    KMFetchRequest request(QStringLiteral("KMCalCalendar"));
    // The choice is made in the callback, so the old setting may still be in place when this
    // method returns.
    KMCalCalendarStoreFetching::fetchObjectsInBackgroundForFetchRequest(
        store, &request, [store](const ObjectList &calendars) {
            resetDefaultCalendarToEditableCalendarInArray(calendars, store);
        });
}

void Self::resetDefaultCalendarToEditableCalendarInArray(const ObjectList &calendars,
                                                         KMCalCalendarStore *store)
{
    chooseDefault(calendars, store, true);
}

// With system events on and no Google calendar account in the store, the bridge's default calendar
// goes before the list; otherwise the first editable calendar in list order is written. When
// neither gives one, the sample is created and the method calls itself once more with mayRepeat
// false, which ends in an error message instead of an endless loop.
void Self::chooseDefault(const ObjectList &calendars, KMCalCalendarStore *store, bool mayRepeat)
{
    if (eventKitEventsOn()) {
        KMFetchRequest google(QStringLiteral("KMSyncAccountGoogleCalendar"));
        if (KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &google) == 0) {
            if (ManagedObject *ek = bridge()->defaultEKCalendarUsingStore(store)) {
                defaults()->setURLForKey(objectURIOf(ek), kDefaultCalendarKey);
                return;
            }
            KM_LOG_INFO(QStringLiteral("!!!!!! COULD NOT GET EventKit Default Calendar: resetting Cache %1, "
                                       "cacheIsBeingUpdated: %2")
                            .arg(int(bridge()->isResettingCache()))
                            .arg(int(bridge()->cacheIsBeingUpdated())));
        }
    }
    for (const ObjectRef<> &calendar : calendars)
        if (isEditableDefault(store, calendar.get())) {
            defaults()->setURLForKey(objectURIOf(calendar.get()), kDefaultCalendarKey);
            return;
        }
    if (!mayRepeat) {
        KM_LOG_ERROR(
            QStringLiteral("No editable calendar for the default even after creating the sample calendar"));
        return;
    }
    KM_LOG_WARN(QStringLiteral(
        "Warning!  TavrosaAppDelegate failed to find a suitable calendar to use for a default.  "
        "Creating new local calendars."));
    // In a store without calendars this call already creates the sample through
    // _getEditableCalendarURL(); createSampleCalendars() below then finds it by title and adds no
    // second one.
    if (ManagedObject *current = defaultEventCalendar(store))
        defaults()->setURLForKey(objectURIOf(current), kDefaultCalendarKey);
    createSampleCalendars(store);
    // Fetched again because the list passed in was read before the sample existed.
    chooseDefault(allCalendars(store), store, false);
}

// The object must not be null, as its entity is read at once. A record's uid is reused only for a
// cloud account or the travel calendar; with any other account each call returns a fresh UUID, so
// the caller has to keep the result.
QString Self::ObtainUIDForObject(const ManagedObject *object)
{
    const ObjectList records =
        object->entity()->relationship(u"syncInfo") ? object->toMany(u"syncInfo") : ObjectList();
    const ManagedObject *record = records.isEmpty() ? nullptr : records.first().get();
    const auto *account = record ? dynamic_cast<const KMSyncAccount *>(record->toOne(u"account")) : nullptr;
    const bool cloud = account && account->isKindOfEntity(u"KMSyncAccountCloud");
    const bool travel =
        object->isKindOfEntity(u"KMInternalCalendar") && object->value(u"internalID").toLongLong() == 2;
    const QString recordUid = record ? record->value(u"uid").toString() : QString();
    if ((travel || cloud) && !recordUid.isEmpty())
        return recordUid;
    if (cloud) {
        const QString fixed = account->CustomUIDForObject(object);
        if (!fixed.isEmpty())
            return fixed;
    }
    return KMAbstractSyncInfo::generateUuidString();
}

bool Self::isEKObject(const ManagedObject *object)
{
    if (!object)
        return false;
    if (object->isKindOfEntity(u"KMCalEventEK") || object->isKindOfEntity(u"KMProjectEK") ||
        object->isKindOfEntity(u"KMCalCalendarEK"))
        return true;
    // A task counts by its external type and not by its entity. Projects are kept out of this
    // test, so a project counts only as a KMProjectEK, which is tested above.
    return object->isKindOfEntity(u"KMCalTask") && !object->isKindOfEntity(u"KMProject") &&
           object->value(u"externalTypeInteger").toLongLong() == 1;
}

void Self::setRetrySchedulerForTesting(RetryScheduler scheduler)
{
    retryScheduler() = std::move(scheduler);
}

void Self::resetForTesting()
{
    g_validationRetries = 0;
    retryScheduler() = {};
}
