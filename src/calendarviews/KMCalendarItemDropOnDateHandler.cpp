/*
 * Gives dragged calendar items new dates from the day they were dropped on. A copy groups the
 * items by kind and hands each group to its menu with a block that sets the dates; a move edits
 * the objects in the store. The move asks its questions first (which span of a repeating event,
 * whether attendees are told), so a cancelled drop changes nothing. It then edits and saves item
 * by item, and last handles the attendees of the events that moved. Both paths find an event's
 * target day with targetDayForEvent.
 */
#include "calendarviews/KMCalendarItemDropOnDateHandler.h"

#include "calendarviews/IMeetingRequests.h"
#include "calendarviews/NotifyAttendeesQuestion.h"
#include "editors/KMDCalSpanRequest.h"
#include "eventkit/KMCalEventEK.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXTask.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "platform/objectstore/Model.h"

#include <algorithm>

#include <memory>

using km::ostore::ManagedObject;
using Kind = ICalendarItemMenu::Kind;
using Lookups = KMCalCalendarStoreLookups;

namespace {

KMCalCalendarStore *defaultStore() { return KMCalCalendarStore::defaultCalendarStore(); }

bool isSystemEvent(const ManagedObject *object) { return object && object->isKindOfEntity(u"KMCalEventEK"); }

// A temporary store brings its own span edit, so the store's type picks the implementation.
// Callers that need the event the edit answers with pass result; the move of a single event passes
// null.
bool updateEventForSpanInStore(KMCalCalendarStore *store, ManagedObject *event, int span, ManagedObject **result)
{
    if (auto *temporary = dynamic_cast<KMCalTemporaryCalendarStore *>(store))
        return temporary->updateEventForSpan(event, span, result);
    return KMCalCalendarStoreSpanEdits::updateEventForSpan(store, event, span, result, nullptr);
}

// The menus live in a static array until the program ends. The kind is the index without a bounds
// check, so only values 0 to 2 may come here, not the Kind(-1) that copyItems uses for unknown
// identifiers.
std::unique_ptr<ICalendarItemMenu> &fallbackMenu(Kind kind)
{
    static std::unique_ptr<ICalendarItemMenu> menus[3];
    return menus[int(kind)];
}

// The pointer stays owned by the static array and is null while make() gives no menu for the kind,
// so callers have to check it.
ICalendarItemMenu *sharedMenu(Kind kind)
{
    std::unique_ptr<ICalendarItemMenu> &menu = fallbackMenu(kind);
    // A kind whose area registers later gets its menu at the first drop after that.
    if (!menu)
        menu = ICalendarItemMenu::make(kind);
    return menu.get();
}

} // namespace

KMCalendarItemDropOnDateHandler::KMCalendarItemDropOnDateHandler(const QList<AlmanderID> &calendarItemIDs)
{
    setCalendarItemIDs(calendarItemIDs);
}

// Keeps the given order, drops null identifiers and keeps the first of several equal ones, so that
// one item is not copied or moved twice. Each identifier is compared with all those kept so far,
// because isEqual may match identifiers that differ in form.
void KMCalendarItemDropOnDateHandler::setCalendarItemIDs(const QList<AlmanderID> &ids)
{
    m_ids.clear();
    for (const AlmanderID &id : ids) {
        if (id.isNull())
            continue;
        const bool seen = std::any_of(m_ids.cbegin(), m_ids.cend(), [&](const AlmanderID &o) { return o.isEqual(id); });
        if (!seen)
            m_ids << id;
    }
}

KMCalendarItemDropHandlerDelegate *KMCalendarItemDropOnDateHandler::delegate() const
{
    // The flag is needed because an empty guard alone can't tell "no lifetime object was given"
    // from "the object is gone". Without a lifetime object the raw pointer is returned as it is,
    // and whoever set it must reset it before the delegate dies.
    return m_delegateHasLifetime && !m_delegateLifetime ? nullptr : m_delegate;
}

void KMCalendarItemDropOnDateHandler::setDelegate(KMCalendarItemDropHandlerDelegate *delegate, QObject *lifetime)
{
    m_delegate = delegate;
    m_delegateLifetime = lifetime;
    m_delegateHasLifetime = lifetime != nullptr;
}

ICalendarItemMenu *KMCalendarItemDropOnDateHandler::eventMenuController() { return sharedMenu(Kind::Event); }
ICalendarItemMenu *KMCalendarItemDropOnDateHandler::taskMenuController() { return sharedMenu(Kind::Task); }
ICalendarItemMenu *KMCalendarItemDropOnDateHandler::noteMenuController() { return sharedMenu(Kind::Note); }

// The delegate's own menu goes first; without a delegate, or when it answers null, the shared menu
// is used. The result can still be null.
ICalendarItemMenu *KMCalendarItemDropOnDateHandler::menuFor(Kind kind)
{
    ICalendarItemMenu *menu = nullptr;
    if (KMCalendarItemDropHandlerDelegate *d = delegate()) {
        switch (kind) {
        case Kind::Event:
            menu = d->eventMenuController();
            break;
        case Kind::Task:
            menu = d->taskMenuController();
            break;
        case Kind::Note:
            menu = d->noteMenuController();
            break;
        }
    }
    return menu ? menu : sharedMenu(kind);
}

// ---- the date rules ----

double KMCalendarItemDropOnDateHandler::targetDayForEvent(const km::TimeZone &zone, double dropped, double occurrenceTime,
                                                          double endTime, bool isAllDayOrMultiDay,
                                                          std::optional<double> dragOrigin)
{
    // Only an all-day or multi-day event that really covers more than one day in this zone needs
    // the correction below. For the others, or when the day it was grabbed on is unknown, the
    // dropped day is the start day.
    const bool longItem = isAllDayOrMultiDay && !isSameDayInTimeZone(zone, occurrenceTime, endTime);
    if (!longItem || !dragOrigin || *dragOrigin == km::Date::kDistantFuture)
        return dropped;
    // Keeps the grabbed day under the pointer. An event from Monday to Wednesday grabbed on
    // Tuesday has a shift of -1; dropped on Friday it starts on Thursday, so its Tuesday part
    // lands on Friday.
    const std::int64_t shift = dayNumberInTimeZone(zone, occurrenceTime) - dayNumberInTimeZone(zone, *dragOrigin);
    return timeByAddingDaysInTimeZone(long(shift), zone, dropped);
}

KMCalendarItemDropOnDateHandler::EventTimes
KMCalendarItemDropOnDateHandler::movedEventTimes(const km::TimeZone &zone, double targetDay, double oldStart,
                                                 double oldEnd, bool isAllDay)
{
    EventTimes times;
    // The start takes its day from the target and its time of day from the old start.
    times.start = timeWithTimeOfDayFrom(zone, targetDay, oldStart);
    if (isAllDay) {
        // An all-day length is counted in calendar days, not seconds, so a day of 23 or 25 hours
        // at a clock change doesn't push the end into another day. A timed event keeps its length
        // in seconds instead: 10:00 to 11:30 stays 5400 seconds.
        const std::int64_t days = daysBetweenInTimeZone(zone, oldEnd, oldStart);
        times.end = endOfDayInTimeZone(zone, timeByAddingDaysInTimeZone(long(days), zone, times.start));
    } else {
        times.end = times.start + (oldEnd - oldStart);
    }
    return times;
}

double KMCalendarItemDropOnDateHandler::notePinTime(const km::TimeZone &zone, double dropped, std::optional<double> oldPin)
{
    // A note that was already pinned keeps its time of day on the new date; one without a pin gets
    // noon.
    return oldPin ? timeWithTimeOfDayFrom(zone, dropped, *oldPin) : noonInTimeZone(zone, dropped);
}

// A distant future date stands for "no origin", and is turned into an empty optional here so that
// the day shift is left out.
std::optional<double> KMCalendarItemDropOnDateHandler::originTime() const
{
    if (!m_dragOriginDate || m_dragOriginDate->seconds() == km::Date::kDistantFuture)
        return std::nullopt;
    return m_dragOriginDate->seconds();
}

// ---- the drop ----

bool KMCalendarItemDropOnDateHandler::assignNewDates()
{
    // No items or no dropped date answers false before anything is asked or changed. Every
    // operation other than copy is treated as a move.
    if (m_ids.isEmpty() || !m_droppedDate)
        return false;
    return m_dragOperation == kDragOperationCopy ? copyItems() : moveItems();
}

bool KMCalendarItemDropOnDateHandler::copyItems()
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double dropped = m_droppedDate->seconds();
    const double droppedDayEnd = endOfDayInTimeZone(zone, dropped);
    const std::optional<double> origin = originTime();

    QList<BXIntermediaryObjectPtr> events, tasks, notes;
    for (const AlmanderID &id : m_ids) {
        // An identifier without a kind becomes Kind(-1), which matches no case and so reaches the
        // default branch, where it is logged and skipped while the rest is copied.
        switch (ICalendarItemMenu::kindOfIdentifier(id).value_or(Kind(-1))) {
        case Kind::Event:
            events << BXIntermediaryObject::initWithAlmanderID<BXEvent>(id);
            break;
        case Kind::Task:
            tasks << BXIntermediaryObject::initWithAlmanderID<BXTask>(id);
            break;
        case Kind::Note:
            notes << BXIntermediaryObject::initWithAlmanderID<BXNote>(id);
            break;
        default:
            KM_LOG_INFO(QStringLiteral("Drop copy: skipping an item of type %1").arg(id.objectType()));
        }
    }
    // Each menu is called at most once, with all items of its kind. setItems must come first, as
    // the duplication takes no items of its own. A missing menu is only logged, and the copy still
    // answers true. The blocks passed in hold references to locals of copyItems, so a menu has to
    // run them before duplicateAndApplyAction returns.
    const auto run = [this](Kind kind, const QList<BXIntermediaryObjectPtr> &items, const ICalendarItemMenu::ObjectBlock &block) {
        if (items.isEmpty())
            return;
        ICalendarItemMenu *menu = menuFor(kind);
        if (!menu) {
            KM_LOG_INFO(QStringLiteral("Drop copy: no %1 menu; %2 items not copied")
                            .arg(QString::fromLatin1(ICalendarItemMenu::kindName(kind)))
                            .arg(items.size()));
            return;
        }
        menu->setItems(items);
        menu->duplicateAndApplyAction(block);
    };
    run(Kind::Event, events, [&](ManagedObject *object) {
        auto *event = dynamic_cast<KMCalEvent *>(object);
        if (!event)
            return;
        const double day = targetDayForEvent(zone, dropped, event->occurrenceTime(), event->endTime(),
                                             event->isAllDayOrMultiDay(), origin);
        // Duration and old start are read before the setters run, so the new end is measured from
        // the old length.
        const double duration = event->duration();
        const double start = timeWithTimeOfDayFrom(zone, day, event->occurrenceTime());
        event->setOccurrenceTime(start);
        event->setEndTime(start + duration);
    });
    run(Kind::Task, tasks, [&](ManagedObject *object) {
        if (object)
            KMCalTask::ChangeDueDatesWithDateWithTasks(km::Date(droppedDayEnd), {km::ostore::ObjectRef<>(object)});
    });
    run(Kind::Note, notes, [&](ManagedObject *object) {
        if (object)
            object->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(droppedDayEnd)));
    });
    return true;
}

bool KMCalendarItemDropOnDateHandler::moveItems()
{
    // Both questions come before the first edit, and -1 or kCancelNotifications ends the drop with
    // every item unchanged.
    const qint64 span = _getSpanForRecurringEvents();
    if (span == -1)
        return false;
    const int answer = _getAttendeeNotificationHandling();
    if (answer == kCancelNotifications)
        return false;

    const km::TimeZone zone = cachedDefaultTimeZone();
    const double dropped = m_droppedDate->seconds();
    const double droppedDayEnd = endOfDayInTimeZone(zone, dropped);
    const std::optional<double> origin = originTime();
    // Two flags, because they act differently: an unexpected object clears result and stops the
    // run, while failed lets the run go on and only turns the final answer to false.
    bool result = true;
    // A failed span edit or save: the drop answers NO, the other items still move.
    bool failed = false;
    QList<AlmanderID> moved;

    // Moves one event. The old times are read before any setter, since the shift of the root and
    // the change of the rule are both worked out from them. An event without recurrence is simply
    // set to its new times; a repeating one is edited according to the span chosen for the whole
    // drop.
    const auto moveEvent = [&](KMCalEvent *event, KMCalCalendarStore *store) {
        const double oldStart = event->occurrenceTime();
        const double oldEnd = event->endTime();
        const double day = targetDayForEvent(zone, dropped, oldStart, oldEnd, event->isAllDayOrMultiDay(), origin);
        const EventTimes times = movedEventTimes(zone, day, oldStart, oldEnd, event->isAllDay());
        if (!event->hasRecurrence()) {
            event->setOccurrenceTime(times.start);
            event->setEndTime(times.end);
            if (updateEventForSpanInStore(store, event, int(span), nullptr)) {
                moved << AlmanderID::AlmanderIDFromObject(event);
            } else {
                failed = true;
                KM_LOG_ERROR(QStringLiteral("Drop: moving the event %1 failed").arg(AlmanderID::AlmanderIDFromObject(event).stringValue()));
            }
            return;
        }
        KMCalEvent *target = event;
        // Span 2 edits the root of the series instead of the dragged occurrence. System events
        // find their root through realRootItem, others through the rootItem relation. If neither
        // gives an event, the target stays the dragged one.
        if (span == 2) {
            ManagedObject *root = nullptr;
            if (auto *system = dynamic_cast<KMCalEventEK *>(event))
                root = system->realRootItem();
            else
                root = event->toOne(u"rootItem");
            if (auto *rootEvent = dynamic_cast<KMCalEvent *>(root))
                target = rootEvent;
            const double rootStart = target->occurrenceTime();
            const double rootEnd = target->endTime();
            // The root moves by the same distance as the occurrence, not to the dropped day. If
            // the occurrence goes from Wednesday 10:00 to Thursday 10:00, the shift is one day,
            // and a root on Monday goes to Tuesday. When the target is the dragged event itself,
            // the sum is just times.start.
            target->setOccurrenceTime(rootStart + (times.start - oldStart));
            target->setEndTime(rootEnd + (times.end - oldEnd));
        } else {
            target->setOccurrenceTime(times.start);
            target->setEndTime(times.end);
        }
        // With span 0 the rule is left alone. Otherwise the change is made on a new rule object
        // filled from the old one, and the target is then given that copy. This has to follow the
        // setters above, because the target's new start is passed to the rule.
        if (span != 0) {
            if (KMCalRecurrenceRule *rule = target->recurrenceRule()) {
                auto *copy = dynamic_cast<KMCalRecurrenceRule *>(
                    Lookups::insertNewObjectOfType(store, QStringLiteral("KMCalRecurrenceRule")));
                if (copy) {
                    copy->copyDataFromRecurrenceRule(*rule);
                    copy->updateRuleFromOriginalTimeChangingTo(oldStart, target->occurrenceTime());
                    target->setRecurrenceRuleFixRule(copy, false);
                }
            }
        }
        ManagedObject *resultEvent = nullptr;
        const AlmanderID targetID = AlmanderID::AlmanderIDFromObject(target);
        if (!updateEventForSpanInStore(store, target, int(span), &resultEvent)) {
            failed = true;
            KM_LOG_ERROR(QStringLiteral("Drop: moving the repeating event %1 for span %2 failed")
                             .arg(targetID.stringValue())
                             .arg(span));
            return;
        }
        // Repeating system events are not put on the list for attendee handling.
        if (isSystemEvent(target))
            return;
        if (resultEvent)
            moved << AlmanderID::AlmanderIDFromObject(resultEvent);
        // When the edit answered with a different event than the target, the target's root is
        // listed too, so the attendees of both are handled.
        if (resultEvent && resultEvent != target && span != 0)
            if (const AlmanderID root = AlmanderID::AlmanderIDFromObject(target->toOne(u"rootItem")))
                moved << root;
    };

    // Each object is saved in the store it came from before the next one is handled, so items
    // moved earlier stay moved when a later one fails.
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultStore(), m_ids, [&](ManagedObject *object, KMCalCalendarStore *store, bool &stop) {
        if (auto *event = dynamic_cast<KMCalEvent *>(object)) {
            moveEvent(event, store);
        } else if (dynamic_cast<KMCalTask *>(object)) {
            KMCalTask::ChangeDueDatesWithDateWithTasks(km::Date(droppedDayEnd), {km::ostore::ObjectRef<>(object)});
        } else if (auto *note = dynamic_cast<KMCalNote *>(object)) {
            const std::optional<km::Date> pin = note->dateToPinOnCalendar();
            const double at = notePinTime(zone, dropped, pin ? std::optional<double>(pin->seconds()) : std::nullopt);
            note->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(at)));
        } else {
            KM_LOG_ERROR(QStringLiteral("%1: Unexpected Object Type: %2")
                             .arg(QStringLiteral("assignNewDates"), object && object->entity() ? object->entity()->name() : QStringLiteral("(null)")));
            result = false;
            km::AlertRequest request;
            request.style = km::AlertStyle::Warning;
            request.message = KMLocalizedString(QStringLiteral("Unexpected Item"));
            request.informativeText = KMLocalizedString(QStringLiteral(
                "Almander found an unexpected item in the stuff that you were dragging.  Please contact support to let "
                "them know you encoutered this error."));
            request.buttons << KMLocalizedString(QStringLiteral("OK"));
            km::runModalAlert(request);
            stop = true;
            return;
        }
        if (result) {
            if (const km::Error error = store->saveChanges(); !error.isNull()) {
                failed = true;
                KM_LOG_ERROR(QStringLiteral("Drop: saving failed: %1").arg(error.toString()));
            }
        }
    });
    // Runs even after a failure, with the events that did move; the list holds identifiers because
    // the events are fetched again there.
    _sendMeetingInviteWithAttendeeHandlingForEventIDs(answer, moved);
    return result && !failed;
}

// Answers one span for all dragged events: 0 without asking when none repeats, -1 when moveItems
// should give up. Detached events don't raise the question.
qint64 KMCalendarItemDropOnDateHandler::_getSpanForRecurringEvents()
{
    bool sawSystemEvent = false, sawOccurrence = false, sawRepeating = false;
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultStore(), m_ids, [&](ManagedObject *object, KMCalCalendarStore *, bool &stop) {
        auto *event = dynamic_cast<KMCalEvent *>(object);
        if (!event || !event->hasRecurrence() || event->isDetached())
            return;
        sawRepeating = true;
        if (isSystemEvent(event))
            sawSystemEvent = true;
        else if (!event->isRootEvent())
            sawOccurrence = true;
        // Once both are seen, no further item can change the options chosen below.
        if (sawSystemEvent && sawOccurrence)
            stop = true;
    });
    if (!sawRepeating)
        return 0;
    KMDCalSpanRequest request;
    if (m_ids.size() > 1)
        request.setMultipleEventsSelected(true);
    // One question covers a mixed selection, so the order matters: a system event decides first,
    // then an occurrence, and the root options are used only when all the repeating events are
    // roots.
    request.setSpanOptions(sawSystemEvent  ? KMDCalSpanRequest::SpanOptionsForEKEvents()
                           : sawOccurrence ? KMDCalSpanRequest::SpanOptionsForKMEventOcurrences()
                                           : KMDCalSpanRequest::SpanOptionsForRootKMEvents());
    return request.getSpan();
}

// Asks only if the answer can have an effect. Google events with attendees are enough by
// themselves; other events with attendees count only when meeting requests can be sent. System
// events are ignored. Otherwise the answer is kDontSendNotifications, which lets the move go on.
int KMCalendarItemDropOnDateHandler::_getAttendeeNotificationHandling()
{
    bool hasAttendees = false, hasGoogleAttendees = false;
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultStore(), m_ids, [&](ManagedObject *object, KMCalCalendarStore *, bool &) {
        auto *event = dynamic_cast<KMCalEvent *>(object);
        if (!event || isSystemEvent(event) || !event->hasAttendee())
            return;
        hasAttendees = true;
        hasGoogleAttendees = hasGoogleAttendees || event->isGoogleEvent();
    });
    if (!hasGoogleAttendees && (!hasAttendees || !IMeetingRequests::canSend()))
        return kDontSendNotifications;
    return NotifyAttendeesQuestion::askIfAttendeesShouldBeNotified(1);
}

void KMCalendarItemDropOnDateHandler::_sendMeetingInviteWithAttendeeHandlingForEventIDs(int answer,
                                                                                      const QList<AlmanderID> &eventIDs)
{
    // Any answer other than these two is ignored, as is an empty list.
    if (eventIDs.isEmpty() || (answer != kSendNotifications && answer != kDontSendNotifications))
        return;
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultStore(), eventIDs, [&](ManagedObject *object, KMCalCalendarStore *store, bool &) {
        auto *event = dynamic_cast<KMCalEvent *>(object);
        if (!event || !event->hasAttendee())
            return;
        if (answer == kSendNotifications) {
            if (isSystemEvent(event))
                return;
            // A Google event gets no meeting request from here: the flag is set on it and saved.
            // The other events get an update request, and canSend is checked again because the
            // question may have been raised by a Google event alone.
            if (event->isGoogleEvent()) {
                event->setShouldSendEventNotifications(true);
                store->saveChanges();
            } else if (IMeetingRequests::canSend()) {
                IMeetingRequests::registered()->sendMeetingRequestForType({AlmanderID::AlmanderIDFromObject(event)},
                                                                          IMeetingRequests::kUpdateRequest);
            }
        } else if (event->isGoogleEvent()) {
            // Declining is written to the Google event as well, so a flag set to true by an
            // earlier drop doesn't stay.
            event->setShouldSendEventNotifications(false);
            store->saveChanges();
        }
    });
}
