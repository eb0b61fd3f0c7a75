// Calendar lists, the default calendar for new events, the system calendars a fetch may search and
// which system events belong in results.
#include "eventkit/EventKitController.h"

#include "foundation/NSAlertBlocks.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"

using km::ostore::ObjectList;

namespace {

const QString kFilterFunction = QStringLiteral("-[EventKitController _effectiveEKFilterWithKMCalCalendarFilter:]");

// The privacy alert: never inside the store call that noticed the problem (a nested event loop
// there could re-enter the store), but once, later, from the main queue.
void showPrivacyAlertLater()
{
    km::MainQueue::async([] {
        km::AlertRequest request;
        request.message = KMLocalizedString(QStringLiteral("Apple Calendar Privacy Settings"));
        request.informativeText =
            KMLocalizedString(QStringLiteral("Please go to System Preferences and toggle all Privacy options for "
                                             "Almander.\n\nAlmander has access to Apple Calendar, but is not getting any data"));
        request.buttons = {KMLocalizedString(QStringLiteral("OK"))};
        // The alert has a single button, so there is no choice to handle.
        km::alertPrompter()->present(request, [](int) {});
    });
}

} // namespace

// The store argument is not used. Sorting ignores case, so "banana" falls between "Apple" and
// "Cherry" instead of being separated from them by its small letter.
KMFetchRequest EventKitController::fetchRequestForCalendarEKForStore(KMCalCalendarStore *)
{
    KMFetchRequest request(QStringLiteral("KMCalCalendarEK"));
    request.includesSubentities = false;
    request.sortDescriptors = {{QStringLiteral("title"), true, km::ostore::Comparator::CaseInsensitive}};
    return request;
}

// No value means that events are disabled, while an empty list means they are enabled but no
// mirrors exist. Callers need to keep the two apart.
std::optional<ObjectList> EventKitController::calendars()
{
    if (!enabledEvents())
        return std::nullopt;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const KMFetchRequest request = fetchRequestForCalendarEKForStore(store);
    return KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
}

// Unlike calendars(), this never returns an empty list: disabled events and a lack of writable
// calendars both give no value.
std::optional<ObjectList> EventKitController::editableCalendars()
{
    const std::optional<ObjectList> all = calendars();
    if (!all)
        return std::nullopt;
    ObjectList editable;
    // A row with no readOnly value converts to false and so counts as editable.
    for (const auto &calendar : *all)
        if (!calendar->value(u"readOnly").toBool())
            editable << calendar;
    if (editable.isEmpty())
        return std::nullopt;
    return editable;
}

void EventKitController::calendarsUsingStoreFinishUsingBlock(KMCalCalendarStore *store,
                                                             std::function<void(const ObjectList &)> block)
{
    // Here the block runs synchronously, before this method returns, whereas the other path hands
    // it to a background fetch. Callers must cope with both timings.
    if (!enabledEvents() || !store) {
        block({});
        return;
    }
    // This request has no sort descriptors, so the order that calendars() provides must not be
    // expected here.
    KMFetchRequest request(QStringLiteral("KMCalCalendarEK"));
    request.includesSubentities = false;
    KMCalCalendarStoreFetching::fetchObjectsInBackgroundForFetchRequest(store, &request, std::move(block));
}

// This is the system's list as it stands; the ignore list is not applied, which is why the filter
// and the reconciling pass can both start from it.
EventKitController::EKCalendarList EventKitController::allEventEKCalendars() const
{
    return m_eventKitStore->calendarsForEntityType(km::syscal::EKEntityTypeEvent);
}

km::ostore::ManagedObject *EventKitController::defaultEKCalendarUsingStore(KMCalCalendarStore *store)
{
    const EKCalendarPtr calendar = m_eventKitStore->defaultCalendarForNewEvents();
    // Having no default calendar is not alarming by itself. The alert needs all three signs
    // together: no default, access granted, and not a single event calendar returned.
    if (!calendar &&
        currentAuthorizationStatusForEntityType(km::syscal::EKEntityTypeEvent) == km::syscal::EKAuthorizationStatusAuthorized &&
        allEventEKCalendars().isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("defaultEKCalendarUsingStore is getting a nil calendar"));
        // The exchange returns the old value, so even when several threads arrive together only
        // the first one shows the alert.
        if (!m_privacyAlertShown.exchange(true))
            showPrivacyAlertLater();
    }
    return kmCalCalendarWithEKCalendarUsingStore(calendar, store);
}

// Turns a choice of mirrors into the system calendars to search, then narrows it by the global
// filter. No value means every calendar, while an empty list means none. If the choice is B and C
// and the global filter holds A and B, the result is B.
EventKitController::EKCalendarList
EventKitController::_effectiveEKFilterWithKMCalCalendarFilter(const std::optional<ObjectList> &filter)
{
    if (!filter)
        KM_LOG_VERBOSE(QStringLiteral("%1 was handed a nil calendar array").arg(kFilterFunction));
    else
        KM_LOG_VERBOSE(QStringLiteral("%1 will process %2 calendars").arg(kFilterFunction).arg(filter->size()));
    // The global filter may not have been computed yet, for instance before the first reconciling
    // pass, so it is built here on demand.
    if (!ekCalendarsFilter())
        _updateEKCalendarsFilterWithEventKitCalendars(allEventEKCalendars());

    EKCalendarList candidates;
    if (!filter) {
        candidates = allEventEKCalendars();
    } else if (filter->isEmpty()) {
        KM_LOG_WARN(QStringLiteral("%1 is returning an empty array because the user has turned off ALL calendars in the "
                                   "calendar filter")
                        .arg(kFilterFunction));
        return {};
    } else {
        for (const auto &object : *filter) {
            auto *mirror = dynamic_cast<KMCalCalendarEK *>(object.get());
            if (!mirror)
                continue;
            // A mirror can outlast its system calendar; such a row is logged and skipped, and the
            // others still count.
            if (const EKCalendarPtr calendar = mirror->ekCalendar())
                candidates << calendar;
            else
                KM_LOG_WARN(QStringLiteral("%1 can't find ekCalendar: %2").arg(kFilterFunction, mirror->title()));
        }
        // This has to return here: the choice was not empty but none of it maps to a system
        // calendar, which must not be mistaken for a request without a filter.
        if (candidates.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("%1 is returning an empty array because the user has turned off all EK calendars "
                                       "in the calendar filter")
                            .arg(kFilterFunction));
            return {};
        }
    }

    const EKCalendarList global = ekCalendarsFilter().value_or(EKCalendarList());
    // An empty global filter means that nothing is ignored. Applying it as a list would remove
    // every candidate.
    if (!global.isEmpty()) {
        // Compares the calendars themselves and not the pointers, because the two lists can come
        // from separate queries to the system.
        const auto inGlobal = [&global](const EKCalendarPtr &c) {
            return std::any_of(global.cbegin(), global.cend(), [&c](const EKCalendarPtr &g) { return *g == *c; });
        };
        candidates.removeIf([&](const EKCalendarPtr &c) { return !inGlobal(c); });
        if (candidates.isEmpty())
            KM_LOG_WARN(QStringLiteral("%1 returning empty calendar filter.  The EKCalendar ids have possibly changed since "
                                       "the user set their 'calendars to use'.  Global Filter Count: %2, Calendars Count: %3")
                            .arg(kFilterFunction)
                            .arg(global.size())
                            .arg(filter ? filter->size() : 0));
    }
    return candidates;
}

// Leaves out cancelled events and those the current user has declined. A refusal by another
// attendee does not matter, so a meeting that only a colleague declined is still shown.
bool EventKitController::_includeEventInResults(const km::syscal::EKEvent &event)
{
    if (event.status() == km::syscal::EKEventStatusCanceled)
        return false;
    for (const km::syscal::EKParticipant &attendee : event.attendees())
        if (attendee.isCurrentUser && attendee.participantStatus == km::syscal::EKParticipantStatusDeclined)
            return false;
    return true;
}

// Signals both settings changes first, then passes through the EventKit queue to the main queue.
// Callers cannot count on the default calendar being set when this returns.
void EventKitController::refreshSettingsAndEnableDefaultCalendars()
{
    ekSettingsChanged();
    ekReminderSettingsChanged();
    auto self = m_self;
    m_mainEventKitQueue->addOperation([self] {
        km::MainQueue::async([self] {
            EventKitController *c = self->load();
            // Checked when the block runs and not when it was queued, since the controller may be
            // gone or events switched off by then.
            if (!c || !c->enabledEvents())
                return;
            KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
            const EKCalendarPtr calendar = c->m_eventKitStore->defaultCalendarForNewEvents();
            // Without a system default, or without a mirror for it, the store's current default is
            // left alone. The notification below is posted either way.
            if (KMCalCalendarEK *mirror = c->kmCalCalendarWithEKCalendarUsingStore(calendar, store))
                KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(store, mirror);
            km::NotificationCenter::defaultCenter().post(KMEventKitRefreshNotification, c);
        });
    });
}
