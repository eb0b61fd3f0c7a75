// The event editor's write side: whether the values differ from the stored event, the save with its
// span and attendee questions, moves between the program's own calendars and system calendars,
// and the move of a stored event to another calendar from outside the editor.
#include "editors/KMDEventEditorController.h"

#include "editors/EditorStoredValues.h"
#include "editors/EventEditorMeetings.h"
#include "editors/KMDCalSpanRequest.h"
#include "editors/TimeChooserController.h"
#include "eventkit/EventKitController.h"
#include "intermediary/BXCalendarItem.h"
#include "eventkit/KMCalEventEK.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QWidget>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Every error this file builds itself carries this domain: code -1 for a cancelled save, -2 for a
// refused move that came without its own error, and -3 for an event that has gone.
const QString kEditorDomain = QStringLiteral("KMDCalendarItemEditorDomain");

KMCalCalendarStore *defaultCalendarStore() { return KMCalCalendarStore::defaultCalendarStore(); }

// The cast tells the two kinds of store apart, and null means "not a temporary store". A null
// store also gives null, so callers can test the result without checking first.
KMCalTemporaryCalendarStore *asTemporary(KMCalCalendarStore *store)
{
    return dynamic_cast<KMCalTemporaryCalendarStore *>(store);
}

// An object that has no context belongs to no store and yields null, which callers have to check
// before they save or roll back.
KMCalCalendarStore *storeOf(const ManagedObject *object)
{
    return object && object->context() ? KMCalCalendarStore::storeReferenceForContext(object->context()) : nullptr;
}

// A temporary store that stays valid until invalidated, kept alive for one save.
KMCalTemporaryCalendarStore *newTransferStore(std::shared_ptr<KMCalTemporaryCalendarStore> &holder)
{
    // The shared pointer in the caller's holder owns the store. The raw pointer returned here is
    // good for as long as that holder lives, and callers invalidate the store themselves, since
    // automatic invalidation is switched off.
    holder = KMCalTemporaryCalendarStore::TemporaryStore();
    holder->setAutomaticallyInvalidateStore(false);
    return holder.get();
}

bool isEKCalendarIdentifier(const AlmanderID &identifier) { return !identifier.isNull() && identifier.isIDForEKObject(); }

bool isEKEvent(const ManagedObject *event) { return event && event->isKindOfEntity(u"KMCalEventEK"); }

// A temporary store has its own lookup, while the program's store goes through the shared lookups.
// Null covers both an identifier that is not found and an object that is not an event.
KMCalEvent *fetchEvent(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    if (auto *temp = asTemporary(store))
        return dynamic_cast<KMCalEvent *>(temp->fetchEventWithID(identifier));
    return dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::fetchEventWithID(store, identifier));
}

// The missing store or null identifier is caught here, so callers may pass on an unset calendar.
// They get null for that, just as for an identifier that names something other than a calendar.
KMCalCalendar *fetchCalendar(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    if (!store || identifier.isNull())
        return nullptr;
    return dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier));
}

// Writes the event for a span with whichever call its store offers. A false return can come with a
// null error: nothing is logged then, and `failure` receives that null error, so callers have to
// look at both the return value and the error.
bool updateForSpan(KMCalCalendarStore *store, ManagedObject *event, int span, ManagedObject **result,
                   km::Error *failure = nullptr)
{
    km::Error error;
    const bool ok = asTemporary(store) ? asTemporary(store)->updateEventForSpan(event, span, result, &error)
                                       : KMCalCalendarStoreSpanEdits::updateEventForSpan(store, event, span, result, &error);
    if (!ok && !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Updating the event for span %1 failed: %2").arg(span).arg(error.toString()));
    if (!ok && failure)
        *failure = error;
    return ok;
}

QString externalIdentifierOf(const ManagedObject *object)
{
    return object ? object->value(u"externalIdentifier").toString() : QString();
}

// A system event's identifier once its series' root has moved: the root's new identifier in
// place of its old one (an occurrence keeps its date and its own suffix), on the new calendar.
AlmanderID identifierAfterRootMoved(const AlmanderID &before, const QString &rootBefore, const ManagedObject *movedRoot)
{
    AlmanderID after = AlmanderID::AlmanderIDFromObject(movedRoot);
    if (after.isNull())
        return after;
    const QString rootAfter = externalIdentifierOf(movedRoot);
    const QString mine = before.safeIdentifier();
    // If the old identifier does not begin with the root's, no suffix can be carried over, and the
    // moved root's own identifier stays in place with the occurrence date added below.
    if (!rootBefore.isEmpty() && mine.startsWith(rootBefore))
        after.setSafeIdentifier(rootAfter + mine.mid(rootBefore.size()));
    after.setOccurrenceDate(before.occurrenceDate());
    return after;
}

// Removes the event for a span without saving. The deletion becomes lasting when the caller saves
// the store, and can be rolled back until then.
void deleteForSpan(KMCalCalendarStore *store, ManagedObject *event, int span)
{
    if (auto *temp = asTemporary(store))
        temp->deleteEventForSpan(event, span);
    else
        KMCalCalendarStoreSpanEdits::deleteEventForSpan(store, event, span);
}

void invalidateIfTemporary(KMCalCalendarStore *store)
{
    if (auto *temp = asTemporary(store))
        temp->invalidateStoreReference();
}

// The day an event stands for: its occurrence date where it has one, otherwise its start. The
// comparison with the editor and the write both use this, so they agree on what counts as a
// changed start.
std::optional<km::Date> effectiveStart(const KMCalEvent *event)
{
    if (const std::optional<km::Date> occurrence = event->effectiveOccurrenceDate())
        return occurrence;
    return event->startDate();
}

km::Date toStoreDate(const QDateTime &value) { return km::Date::fromQDateTime(value); }

QString mapIdentifier(const QVariant &value) { return value.toMap().value(QStringLiteral("almanderID")).toString(); }

// A missing object gives an empty string, as does an editor map without "almanderID" in
// mapIdentifier. That lets a stored event without an organizer be compared with an editor that has
// none set.
QString objectIdentifier(const ManagedObject *object)
{
    return object ? AlmanderID::AlmanderIDFromObject(object).stringValue() : QString();
}

// Inserts the attendee into the given store, which has to be the store of the event it will be
// attached to. Returns null if the insert gives no attendee.
KMCalAttendee *newAttendee(KMCalCalendarStore *store, const QVariantMap &map)
{
    auto *attendee = dynamic_cast<KMCalAttendee *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalAttendee")));
    if (!attendee)
        return nullptr;
    attendee->setCommonName(map.value(QStringLiteral("name")).toString());
    attendee->setEmail(map.value(QStringLiteral("email")).toString());
    attendee->setAddress(map.value(QStringLiteral("address")).toString());
    // The status is written only if the editor's map carries one, so a person just added keeps
    // whatever the new object starts with.
    if (const QVariant status = map.value(QStringLiteral("status")); status.isValid())
        attendee->setValue(u"participationStatus", status);
    return attendee;
}

KMDEditorError editorError(const km::Error &error)
{
    return KMDEditorError{error.domain(), int(error.code()), error.userInfo()};
}

// No value stands for a floating time, which is what an empty zone name means in the editor.
std::optional<km::TimeZone> namedZone(const QString &name)
{
    return name.isEmpty() ? std::nullopt : km::TimeZone::named(name);
}

} // namespace

// ---- change detection ----

bool KMDEventEditorController::_editorAttendeesAreSameAsCalendarItemAttendees(const ObjectList &attendees) const
{
    if (m_attendees.size() != attendees.size())
        return false;
    for (const QVariant &mine : m_attendees) {
        const QString identifier = mapIdentifier(mine);
        // An entry without an identifier has not been stored yet, so its presence alone makes the
        // lists differ, even when the sizes match.
        if (identifier.isEmpty())
            return false;
        const bool found = std::any_of(attendees.begin(), attendees.end(),
                                       [&](const ObjectRef<> &a) { return objectIdentifier(a.get()) == identifier; });
        if (!found)
            return false;
    }
    return true;
}

// Compares everything the editor can change, stopping at the first difference. An event that is
// missing or sits in another calendar counts as different straight away.
bool KMDEventEditorController::_editorValuesAreDifferentThanEvent(KMCalEvent *event)
{
    if (!event || !(AlmanderID::AlmanderIDFromObject(event->calendar()) == m_calendarID) || sharedValuesDifferFrom(event))
        return true;
    if (event->isAllDay() != isAllDay() || !sameStoredDate(effectiveStart(event), startDate()) ||
        !sameStoredDate(event->endDate(), endDate()) || event->busyStatus() != busyStatus())
        return true;
    if (!sameEditedText(objectIdentifier(event->toOne(u"organizer")), mapIdentifier(m_organizer)) ||
        !_editorAttendeesAreSameAsCalendarItemAttendees(event->toMany(u"attendees")))
        return true;
    // An event without recurrence is passed as a null rule, so adding a repeat and removing one
    // are both found by the same pattern test.
    return !editorValues().recurrenceHasSamePatternAsRule(event->hasRecurrence() ? event->recurrenceRule() : nullptr);
}

// Answers whether there is anything to ask or save. A stored event is compared with its stored
// state, a new one with the defaults it would have had if the user had touched nothing. The
// questions asked during a save depend on it.
bool KMDEventEditorController::_changesHaveBeenMade()
{
    KMCalCalendarStore *store = defaultCalendarStore();
    if (!store)
        return false;
    if (isNewItem()) {
        std::shared_ptr<KMCalTemporaryCalendarStore> holder;
        // The comparison event is made in a temporary store that is never saved, so it leaves no
        // trace in the program's own store.
        KMCalTemporaryCalendarStore *temp = newTransferStore(holder);
        KMCalEvent *fresh = nullptr;
        // An editor opened from an existing item has that item's start, end, title and all-day
        // flag as its starting point. These are put on the default event, otherwise the untouched
        // editor would already look changed.
        if (m_originalCalendarItem) {
            const std::shared_ptr<BXCalendarItem> &item = m_originalCalendarItem;
            fresh = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, item->startDate().value_or(km::Date::now()).seconds(),
                                                              true, temp);
            if (fresh) {
                fresh->setIsAllDay(item->isAllDay());
                fresh->setEndDate(item->endDate());
                fresh->setTitle(item->title());
            }
        } else {
            fresh = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, m_originalReferenceTime,
                                                              m_originallyRequiredExactTime, temp);
        }
        // The comparison has to be finished before the store is invalidated, because the default
        // event lives in it. If no default event could be made, the editor counts as changed.
        const bool changed = !fresh || _editorValuesAreDifferentThanEvent(fresh);
        temp->invalidateStoreReference();
        return changed;
    }
    if (!objectID())
        return false;
    // Stays false when the identifier finds nothing or finds something that is not an event.
    bool changed = false;
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(store, *objectID(), [&](ManagedObject *object, KMCalCalendarStore *) {
        if (auto *event = dynamic_cast<KMCalEvent *>(object))
            changed = _editorValuesAreDifferentThanEvent(event);
    });
    return changed;
}

// ---- roots and moves ----

KMCalEvent *KMDEventEditorController::getRootEvent(KMCalEvent *event)
{
    if (!event)
        return nullptr;
    if (auto *ek = dynamic_cast<KMCalEventEK *>(event)) {
        KMCalCalendarStore *store = storeOf(ek);
        auto *temp = asTemporary(store);
        if (!temp) {
            KM_LOG_ERROR(QStringLiteral("Well this is embarassing - I somehow managed to get a KMCalEventEK into CAL_STORE.  This shouldn't happen."));
            return nullptr;
        }
        KMCalEventEK *root = ek->rootEKEventUsingTempStore(temp);
        // The root's related data is loaded now, while the temporary store is known to be at hand.
        if (root)
            root->cacheRelatedData();
        return root;
    }
    auto *root = dynamic_cast<KMCalEvent *>(event->toOne(u"rootItem"));
    return root ? root : event;
}

// Replaces a series by one new event in the other kind of store. It copies the root if asked,
// marks the old series deleted and returns the new event. Nothing is saved here: the caller must
// save the target store first and the source store second, or roll back both.
KMCalEvent *KMDEventEditorController::TransitionBetweenKMAndEKForEventToCalendarIDUseTempStoreIfNecessaryCopyAllProperties(
    KMCalEvent *event, const AlmanderID &calendarID, KMCalCalendarStore *store, bool copyAllProperties)
{
    KMCalCalendarStore *own = defaultCalendarStore();
    if (!event || !store || !own)
        return nullptr;
    const bool towardsEK = isEKCalendarIdentifier(calendarID);
    KMCalEvent *root = getRootEvent(event);
    const bool rootRepeats = root && root->hasRecurrence();
    // These values are read before the root is deleted further down, and are put on the new event
    // afterwards.
    const std::optional<km::Date> rootStart = root ? root->startDate() : std::nullopt;
    const std::optional<km::Date> rootOccurrence = root ? root->occurrenceDate() : std::nullopt;
    const double rootDuration = root ? root->duration() : 0;

    // The `store` argument is the system calendar's side in both directions. Moving towards a
    // system calendar it receives the new event, and moving away from one it is where the old
    // series is deleted.
    KMCalCalendarStore *target = towardsEK ? store : own;
    KMCalCalendarStore *source = towardsEK ? own : store;
    auto *made = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(
        target, towardsEK ? QStringLiteral("KMCalEventEK") : QStringLiteral("KMCalEvent")));
    if (!made)
        return nullptr;
    made->setCalendar(fetchCalendar(target, calendarID));
    if (root) {
        // The editor passes false, because its own write steps fill the new event next.
        // SetCalendarIDForEventID passes true, as no editor values exist there and the root is the
        // only source.
        if (copyAllProperties)
            made->copyEventDataFromEvent(root, true);
        deleteForSpan(source, root, 2);
    }
    // A repeating series keeps the root's start, occurrence date and length, whichever occurrence
    // was given. A single event gets no times here unless they were copied.
    if (rootRepeats) {
        made->setStartDate(rootStart);
        made->setOccurrenceDate(rootOccurrence);
        made->setDuration(rootDuration);
    }
    return made;
}

// Moves a stored event, with its series, to another calendar and saves at once. A null error also
// comes back when the event was not found or the user declined the question, so it does not by
// itself prove a move.
km::Error KMDEventEditorController::SetCalendarIDForEventID(const AlmanderID &calendarID, const AlmanderID &eventID)
{
    KMCalCalendarStore *own = defaultCalendarStore();
    if (!own)
        return {};
    const bool targetIsEK = isEKCalendarIdentifier(calendarID);
    km::Error result;
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(own, eventID, [&](ManagedObject *object, KMCalCalendarStore *store) {
        auto *event = dynamic_cast<KMCalEvent *>(object);
        if (!event || !store)
            return;
        // Both sides are of the same kind, so the series can stay in its store and just take the
        // new calendar through its root.
        if (targetIsEK == isEKEvent(event)) {
            if (KMCalCalendar *calendar = fetchCalendar(store, calendarID)) {
                if (KMCalEvent *root = getRootEvent(event)) {
                    root->setCalendar(calendar);
                    updateForSpan(store, root, 2, nullptr);
                }
            } else {
                KM_LOG_ERROR(QStringLiteral("%1 Can't Find Calendar for CalendarID: %2")
                                 .arg(QLatin1String("+[KMDEventEditorController SetCalendarID:forEventID:]"), calendarID.stringValue()));
            }
            // A failed save is rolled back so that the half-made move does not linger in the store
            // and go out with a later save.
            result = store->saveChanges();
            if (!result.isNull())
                store->rollbackChanges();
            return;
        }
        // Crossing between the two kinds moves a series as a whole, which is why a repeating event
        // needs the user's consent first.
        if (event->hasRecurrence() && !KMDCalSpanRequest::confirmChangeCalendar())
            return;
        std::shared_ptr<KMCalTemporaryCalendarStore> holder;
        // An own event needs a fresh temporary store to receive its copy. A system event was
        // already handed over in a store of its own, and that one serves as the system side.
        KMCalCalendarStore *transfer = store == own ? newTransferStore(holder) : store;
        KMCalEvent *made = TransitionBetweenKMAndEKForEventToCalendarIDUseTempStoreIfNecessaryCopyAllProperties(
            event, calendarID, transfer, true);
        KMCalCalendarStore *madeStore = made ? storeOf(made) : nullptr;
        // The old series may already be marked deleted at this point, so both stores are rolled
        // back before leaving.
        if (!madeStore) {
            store->rollbackChanges();
            if (transfer != store)
                transfer->rollbackChanges();
            invalidateIfTemporary(holder.get());
            return;
        }
        // The old series is saved away only once its copy is written.
        result = madeStore->saveChanges();
        if (result.isNull() && madeStore != store)
            result = store->saveChanges();
        if (!result.isNull()) {
            madeStore->rollbackChanges();
            if (madeStore != store)
                store->rollbackChanges();
        }
        invalidateIfTemporary(holder.get());
    });
    if (!result.isNull())
        KM_LOG_ERROR(QStringLiteral("Moving the event to another calendar failed: %1").arg(result.toString()));
    return result;
}

// ---- saving ----

void KMDEventEditorController::_editorWillCloseWithoutSaving()
{
    stopKVOMonitoring();
    KMDCalendarItemEditorController::_editorWillCloseWithoutSaving();
}

// Tells the host how a save ended. A null error is passed on as no value, so the host can take any
// error it receives as a failure or a cancel.
void KMDEventEditorController::sendDidUpdate(KMCalEvent *event, bool changesOccurrences, const km::Error &error)
{
    if (KMDEditorDelegate *host = delegate())
        host->calendarItemEditorDidUpdateToEventChangesOccurencesError(
            this, event, changesOccurrences, error.isNull() ? std::nullopt : std::optional(editorError(error)));
}

// Sends the requests by mail, as an invitation for a new event and an update for a stored one. It
// reads the event's identifier, so it has to run before the stores of the save are released.
void KMDEventEditorController::_notifyAttendeesForEvent(KMCalEvent *event)
{
    IEventEditorMeetings *meetings = IEventEditorMeetings::registered();
    if (!event || m_attendees.isEmpty() || !meetings || !meetings->canSendMeetingRequest())
        return;
    meetings->sendMeetingRequestForType(AlmanderID::AlmanderIDFromObject(event),
                                        isNewItem() ? IEventEditorMeetings::kInvitation : IEventEditorMeetings::kUpdate);
}

// What one save holds from step to step.
struct KMDEventEditorController::SaveRun {
    // The span as it was before the save, put back on cancel or failure. Without that, a span
    // chosen in the abandoned attempt would keep the next attempt from asking.
    qint64 spanAtStart = -1;
    KMCalCalendarStore *own = nullptr;
    // The store the values are written into (a temporary one for a system calendar's event).
    KMCalCalendarStore *store = nullptr;
    // After a move between own and system calendars, the store the event left: saved last.
    KMCalCalendarStore *secondStore = nullptr;
    // These own the temporary stores for the length of the save; `store` and `secondStore` are
    // plain pointers that may point into them.
    std::shared_ptr<KMCalTemporaryCalendarStore> tempHolder, transferHolder;
    KMCalEvent *event = nullptr;
    // What the values go into: the event, or its series' root when a new end moves the whole series.
    KMCalEvent *target = nullptr;
    // The event the host is told about.
    KMCalEvent *reported = nullptr;
    bool isNew = false;
    bool targetIsEK = false;
    // Describes the event as it was opened and is not updated by a move. A difference from
    // `targetIsEK` therefore still shows, when the event is stored, that it crossed between the
    // two kinds.
    bool eventIsEK = false;
    bool repeatedOriginally = false;
    // Set only for a move between an own and a system calendar, not for one within the same kind.
    bool moved = false;
    // Without this, storeEventChanges writes nothing, unless `rootUpdated` asks for a plain save.
    bool changed = false;
    bool rootUpdated = false;
    // The answer to send by mail is only remembered here, and acted on once the save has
    // succeeded.
    bool notifyByMail = false;
    bool changesOccurrences = false;
    // Set when a new repeat end has already settled `changesOccurrences`, so that the general rule
    // does not overwrite it.
    bool occurrencesDecided = false;
    // After a system event's series moved to another system calendar: the event's new identifier.
    std::optional<AlmanderID> movedID;
    // Why the move to the selected calendar failed; the save fails with it.
    km::Error moveError;
    // The bridge refused the event before any commit: nobody told the user yet.
    bool refusedBeforeCommit = false;
};

// Runs the whole save in a fixed order: open the event, move it, ask the questions, write the
// values, store. Questions come before the writes so that a cancel has little to undo, and nothing
// is told to the host as done until the stores have been saved. Returns false when the editor is
// to stay open.
bool KMDEventEditorController::saveEditorChanges()
{
    const auto timesCanBeStored = [this] {
        // An editor without a time chooser is judged by its date range alone.
        auto *time = dynamic_cast<TimeChooserController *>(timeChooserController());
        return editorValues().isDateRangeValid() && (!time || time->canSaveCurrentTime());
    };
    if (const std::optional<bool> answer = answerWithoutWriting(timesCanBeStored, [this] { stopKVOMonitoring(); }))
        return *answer;
    beginSaving();
    stopKVOMonitoring();

    SaveRun save;
    save.spanAtStart = m_spanOfChanges;
    if (!openEventToSave(save))
        return abandonSave(save, QStringLiteral("found no event to save"), false);
    // A stored event is announced before the move touches it. A new one is announced further down,
    // once its values are filled in.
    if (!save.isNew)
        tellHostWillUpdate(save.event);
    moveEventToSelectedCalendar(save);
    if (!save.moveError.isNull())
        return failSave(save, save.moveError, true);
    // After a cancelled span question the lookup and the attendee question are both skipped
    // through short-circuit evaluation, so the user does not get a second question.
    bool cancelled = !askSpanOfChanges(save);
    if (!cancelled && !findEventAgainAfterQuestion(save))
        return failSave(save, km::Error::make(kEditorDomain, -3, KMLocalizedString(QStringLiteral("The event is no longer there."))),
                        true);
    cancelled = cancelled || !askWhetherToNotifyAttendees(save);
    if (cancelled)
        return cancelSave(save);

    // The times come first because a new end can switch `save.target` from the occurrence to the
    // series' root, and the later steps must write into that same target. It can also shift the
    // editor's repeat, which the recurrence step then compares.
    writeEventTimes(save);
    writeEventTimeZones(save);
    writeEventDetails(save);
    writeEventPeople(save);
    writeEventRecurrence(save);
    decideWhetherOccurrencesChange(save);
    if (save.isNew)
        tellHostWillUpdate(save.target);
    if (const km::Error error = storeEventChanges(save); !error.isNull())
        return failSave(save, error, save.refusedBeforeCommit);
    return finishEventSave(save);
}

void KMDEventEditorController::tellHostWillUpdate(KMCalEvent *event)
{
    if (KMDEditorDelegate *host = delegate())
        host->calendarItemEditorWillUpdateEvent(this, event);
}

// A stored event is fetched (from a temporary store for a system calendar's); a new one is made.
bool KMDEventEditorController::openEventToSave(SaveRun &save)
{
    save.own = save.store = defaultCalendarStore();
    save.isNew = isNewItem();
    if (!save.isNew) {
        if (objectID() && objectID()->isIDForEKObject())
            save.store = newTransferStore(save.tempHolder);
        save.event = save.store && objectID() ? fetchEvent(save.store, *objectID()) : nullptr;
    } else {
        // A new event has no identifier to tell its kind by, so the account type decides whether
        // it is made in a temporary store.
        if (accountType() == 1)
            save.store = newTransferStore(save.tempHolder);
        if (save.store)
            save.event = KMCalEvent::eventWithDefaultsUsingCalendar(fetchCalendar(save.store, m_calendarID),
                                                                    toStoreDate(startDate()).seconds(), true, save.store);
    }
    if (!save.event || !save.store)
        return false;
    // Both flags are fixed before any move, as later steps compare them to see whether the event
    // crosses kinds.
    save.targetIsEK = isEKCalendarIdentifier(m_calendarID);
    save.eventIsEK = isEKEvent(save.event);
    save.repeatedOriginally = m_eventOriginallyHadRecurrence;
    save.reported = save.event;
    return true;
}

// Without an event to write the editor closes as after a save.
bool KMDEventEditorController::abandonSave(SaveRun &save, const QString &why, bool rollBack)
{
    KM_LOG_ERROR(QStringLiteral("%1 %2").arg(QLatin1String(Q_FUNC_INFO), why));
    // Callers that ask for a rollback need a store to be set; the call for an event that could not
    // be opened passes false, since there may be none.
    if (rollBack)
        save.store->rollbackChanges();
    invalidateIfTemporary(save.tempHolder.get());
    invalidateIfTemporary(save.transferHolder.get());
    setIsSaving(false);
    return KMDCalendarItemEditorController::saveEditorChanges();
}

void KMDEventEditorController::moveEventToSelectedCalendar(SaveRun &save)
{
    if (!(AlmanderID::AlmanderIDFromObject(save.event->calendar()) == m_calendarID)) {
        if (save.targetIsEK == save.eventIsEK)
            moveEventWithinItsKind(save);
        else
            moveEventAcrossKinds(save);
    }
    // Set only after the move, because a move across kinds puts a new event in place of the old
    // one.
    save.target = save.event;
}

// Between two own calendars, or two system ones: a detached occurrence or a system event takes its
// series along at once; a whole own series moves with the save of all its occurrences.
void KMDEventEditorController::moveEventWithinItsKind(SaveRun &save)
{
    KMCalCalendar *calendar = fetchCalendar(save.store, m_calendarID);
    save.event->setCalendar(calendar);
    if (save.event->isDetached() || save.targetIsEK) {
        if (KMCalEvent *root = getRootEvent(save.event)) {
            // Read before the update, as a system root can get a new identifier when it changes
            // calendar, and the old one is needed to cut the occurrence's suffix.
            const QString rootBefore = externalIdentifierOf(root);
            root->setCalendar(calendar);
            ManagedObject *moved = nullptr;
            km::Error refused;
            if (!updateForSpan(save.store, root, 2, &moved, &refused) && save.targetIsEK) {
                // saveEditorChanges recognises a failed move by a non-null `moveError`, so a
                // refusal without an error gets one here.
                save.moveError = refused.isNull()
                                     ? km::Error::make(kEditorDomain, -2, KMLocalizedString(QStringLiteral("The event could not be written.")))
                                     : refused;
                return;
            }
            // A system event is known by its calendar: it is found again under its new identifier.
            if (save.targetIsEK && objectID())
                save.movedID = identifierAfterRootMoved(*objectID(), rootBefore, moved ? moved : root);
        }
        save.rootUpdated = true;
    } else if (m_spanOfChanges == -1 || m_spanOfChanges == 0) {
        // With the span settled as the whole series, askSpanOfChanges does not ask, and
        // storeEventChanges carries every occurrence to the new calendar. A span chosen earlier is
        // left alone.
        m_spanOfChanges = 2;
    }
    save.changed = true;
}

// Between an own and a system calendar: a new event in the other store in place of the series.
void KMDEventEditorController::moveEventAcrossKinds(SaveRun &save)
{
    // An event from the own store needs a new temporary store to go to; a system event is already
    // in one, which is passed on as the system side.
    KMCalCalendarStore *transfer = save.store == save.own ? newTransferStore(save.transferHolder) : save.store;
    const bool repeated = save.event->hasRecurrence();
    KMCalEvent *made = TransitionBetweenKMAndEKForEventToCalendarIDUseTempStoreIfNecessaryCopyAllProperties(
        save.event, m_calendarID, transfer, false);
    if (!made)
        return;
    // A series moves whole: the editor takes the new event's times.
    if (repeated) {
        // Suppose a weekly series began on 1 March and the editor shows 15 March. Without this,
        // the writing of times would put 15 March on the new event; so the editor takes 1 March
        // and its end instead.
        setStartDate(effectiveStart(made).value_or(km::Date()).toQDateTime());
        setEndDate(made->endDate().value_or(km::Date()).toQDateTime());
    }
    // The old store is remembered before `store` is replaced. It still holds the unsaved deletion
    // of the old series, which is committed last.
    save.secondStore = save.store;
    save.store = storeOf(made) ? storeOf(made) : transfer;
    save.event = save.reported = made;
    save.moved = true;
    save.changed = true;
}

// False when the question was cancelled.
bool KMDEventEditorController::askSpanOfChanges(SaveRun &save)
{
    // Asks only when the event already repeated, is no exception, has no span yet and really
    // differs. The comparison stands last because it is the costly test: it fetches the stored
    // event again.
    if (!save.repeatedOriginally || m_isException || m_spanOfChanges != -1 || !_changesHaveBeenMade())
        return true;
    KMDCalSpanRequest::SpanSet offer;
    if (save.eventIsEK || save.targetIsEK)
        offer = KMDCalSpanRequest::SpanOptionsForEKEvents();
    else if (save.event->isRootEvent())
        offer = KMDCalSpanRequest::SpanOptionsForRootKMEvents();
    else
        offer = KMDCalSpanRequest::SpanOptionsForKMEventOcurrences();
    // An occurrence moved off its date cannot take the whole series along.
    if (!save.event->isRootEvent() && !sameStoredDate(save.event->effectiveOccurrenceDate(), startDate()))
        offer.remove(2);
    KMDCalSpanRequest request;
    request.setSpanOptions(offer);
    // -1 means the user cancelled. It is not stored, and the save ends with the editor still open.
    const qint64 span = request.getSpan();
    if (span == -1)
        return false;
    m_spanOfChanges = span;
    return true;
}

// The question ran a nested event loop: a stored event is fetched again; false when it is gone.
bool KMDEventEditorController::findEventAgainAfterQuestion(SaveRun &save)
{
    // A new event has no stored state to fetch, and a moved one exists so far only as an unsaved
    // object, so both keep their pointers.
    if (save.isNew || save.moved || !objectID())
        return true;
    // All three pointers are replaced together, so that no later step works on the object from
    // before the question. An event that changed system calendar is looked up by its new
    // identifier.
    save.target = save.event = save.reported = fetchEvent(save.store, save.movedID ? *save.movedID : *objectID());
    return save.event != nullptr;
}

// False when the question was cancelled.
bool KMDEventEditorController::askWhetherToNotifyAttendees(SaveRun &save)
{
    const auto *selected = fetchCalendar(save.own, m_calendarID);
    const bool google = selected && selected->isGoogleCalendar();
    IEventEditorMeetings *meetings = IEventEditorMeetings::registered();
    // Having had attendees before is enough to ask, so removing the last one still lets the user
    // tell them. For a Google calendar the answer goes onto the event as a flag; otherwise it
    // leads to mail after the save.
    if (!meetings || !(google || meetings->canSendMeetingRequest()) || save.targetIsEK ||
        !(m_eventOriginallyHadAttendees || !m_attendees.isEmpty()) || !_changesHaveBeenMade())
        return true;
    const int answer = meetings->askIfAttendeesShouldBeNotified(0);
    if (answer == IEventEditorMeetings::kSend) {
        if (google)
            save.event->setShouldSendEventNotifications(true);
        else
            save.notifyByMail = true;
    } else if (answer == IEventEditorMeetings::kDontSend) {
        // A declined mail needs nothing more, since `notifyByMail` starts as false.
        if (google)
            save.event->setShouldSendEventNotifications(false);
    } else {
        return false;
    }
    return true;
}

// Drops the unsaved edits in the working store and, after a move across kinds, also the pending
// deletion in the store the event left.
void KMDEventEditorController::rollBackSave(SaveRun &save)
{
    save.store->rollbackChanges();
    if (save.secondStore)
        save.secondStore->rollbackChanges();
}

void KMDEventEditorController::releaseSaveStores(SaveRun &save, bool workingStoresToo)
{
    // The working stores are reached through plain pointers and skipped if they are not temporary,
    // so the program's own store is never invalidated here. The holders are dealt with in either
    // case.
    if (workingStoresToo) {
        invalidateIfTemporary(save.store);
        invalidateIfTemporary(save.secondStore);
    }
    invalidateIfTemporary(save.tempHolder.get());
    invalidateIfTemporary(save.transferHolder.get());
}

// A cancelled question keeps the editor open with its values; nothing of this save stays.
bool KMDEventEditorController::cancelSave(SaveRun &save)
{
    setIsSaving(false);
    rollBackSave(save);
    setFocus(Qt::OtherFocusReason);
    // The host receives the event while its store is still valid, so the release has to come after
    // this call.
    sendDidUpdate(save.event, false, km::Error(kEditorDomain, -1, {{QStringLiteral("Save Cancelled"), QStringLiteral("Save Cancelled")}}));
    releaseSaveStores(save, true);
    m_spanOfChanges = save.spanAtStart;
    return false;
}

void KMDEventEditorController::writeEventTimes(SaveRun &save)
{
    KMCalEvent *target = save.target;
    if (target->isAllDay() != isAllDay()) {
        target->setIsAllDay(isAllDay());
        save.changed = true;
    }
    if (!sameStoredDate(effectiveStart(target), startDate())) {
        const std::optional<km::Date> editorStart = storedDateOf(startDate());
        // The occurrence date takes the new start in every case. The start date itself follows
        // only for an event that is neither a root nor repeating.
        target->setOccurrenceDate(editorStart);
        if (!target->isRootEvent() && !target->hasRecurrence())
            target->setStartDate(editorStart);
        save.changed = true;
    }
    if (!sameStoredDate(target->endDate(), endDate()))
        writeEventEnd(save);
}

// A new end of a whole series sets its root's end by the duration; a repeat whose pattern follows
// the old end follows the new one.
void KMDEventEditorController::writeEventEnd(SaveRun &save)
{
    // Kept before the end is overwritten, because the repeat is shifted from the old end to the
    // new one below.
    const std::optional<km::Date> oldEnd = save.target->endDate();
    if (save.repeatedOriginally && !m_isException && m_spanOfChanges == 2 && !save.moved) {
        if (KMCalEvent *root = getRootEvent(save.target)) {
            // Example: the editor shows Wednesday 14:00 to 15:30, which is 5400 seconds. A root
            // starting on Monday at 09:00 then ends on Monday at 10:30, not on Wednesday.
            const double duration = toStoreDate(endDate()).seconds() - toStoreDate(startDate()).seconds();
            root->setEndDate(km::Date(root->startTime() + duration));
            // From here on the remaining steps write into the root instead of the occurrence.
            save.target = root;
        }
    } else {
        save.target->setEndDate(storedDateOf(endDate()));
    }
    KMCalEvent *target = save.target;
    // Only a repeat the user has not altered is shifted; one already edited by hand is left as it
    // was chosen. The shift changes the editor's values, and writeEventRecurrence puts them into
    // the rule if the pattern then differs.
    if ((m_spanOfChanges == 2 || m_spanOfChanges == 1) && target->hasRecurrence() && hasRecurrence() &&
        editorValues().recurrenceHasSamePatternAsRule(target->recurrenceRule()) && oldEnd && target->endDate())
        editorValues().updateRecurrenceToMatchNewDate(target->endDate()->toQDateTime(), oldEnd->toQDateTime());
    save.changed = true;
}

// No zones for a floating event; one zone for both ends unless they differ; none where it is the
// calendar's own zone.
void KMDEventEditorController::writeEventTimeZones(SaveRun &save)
{
    KMCalEvent *target = save.target;
    const KMCalCalendar *calendar = dynamic_cast<KMCalCalendar *>(target->calendar());
    const std::optional<km::TimeZone> start = namedZone(m_startZone);
    // An empty end zone means the same zone as the start. With Paris as start and no end zone,
    // both ends are Paris; if the calendar's own zone is Paris too, both fields are cleared.
    const std::optional<km::TimeZone> end = m_endZone.isEmpty() ? start : namedZone(m_endZone);
    const auto setZones = [&](const QVariant &startZone, const QVariant &endZone) {
        target->setValue(u"startDateTimeZone", startZone);
        target->setValue(u"endDateTimeZone", endZone);
    };
    if (!start)
        setZones(QVariant(), QVariant());
    else if (end && start->name() != end->name())
        setZones(QVariant::fromValue(*start), QVariant::fromValue(*end));
    else if (calendar && calendar->value(u"timeZone").isValid() && calendar->effectiveTimeZone().name() == start->name())
        setZones(QVariant(), QVariant());
    else
        setZones(QVariant::fromValue(*start), QVariant::fromValue(*start));
}

void KMDEventEditorController::writeEventDetails(SaveRun &save)
{
    KMCalEvent *target = save.target;
    bool &changed = save.changed;
    // The compound `|=` runs its right side each time, whereas `||` would skip the remaining
    // writes after the first change.
    changed |= writeTitle(target);
    // Runs after the title was written, so a title emptied in the editor is replaced by the
    // default before storing.
    if (target->title().isEmpty()) {
        target->setTitle(KMCalEvent::DefaultTitle());
        changed = true;
    }
    changed |= writeLocation(target, save.store);
    changed |= writeIcon(target);
    changed |= writeItemColor(target);
    changed |= writeNotes(target);
    changed |= writeURL(target);
    changed |= writeTags(target, save.store);
}

// The organizer, the attendees (the stored ones kept by "almanderID"), alarms, busy status and
// sensitivity. A new organizer alone does not count as a change.
void KMDEventEditorController::writeEventPeople(SaveRun &save)
{
    KMCalEvent *target = save.target;
    KMCalCalendarStore *store = save.store;
    // An editor without an organizer leaves the stored one in place; a different one is added as a
    // new attendee object.
    if (!sameEditedText(objectIdentifier(target->toOne(u"organizer")), mapIdentifier(m_organizer)) && m_organizer.isValid())
        target->setToOne(u"organizer", newAttendee(store, m_organizer.toMap()));
    if (!_editorAttendeesAreSameAsCalendarItemAttendees(target->toMany(u"attendees"))) {
        const ObjectList stored = target->toMany(u"attendees");
        ObjectList attendees;
        attendees.reserve(m_attendees.size());
        for (const QVariant &mine : m_attendees) {
            const QString identifier = mapIdentifier(mine);
            auto match = std::find_if(stored.begin(), stored.end(),
                                      [&](const ObjectRef<> &a) { return objectIdentifier(a.get()) == identifier; });
            // Example: a and b are stored, and the editor lists b and a new person. The stored b
            // is reused with all its data, the new person gets an object, and a drops out of the
            // list.
            if (!identifier.isEmpty() && match != stored.end())
                attendees << *match;
            else if (KMCalAttendee *made = newAttendee(store, mine.toMap()))
                attendees << ObjectRef<>(made);
        }
        target->setToMany(u"attendees", attendees);
        save.changed = true;
    }
    save.changed |= writeAlarms(target, store);
    save.changed |= writeWhenDifferent(target->busyStatus(), busyStatus(), [&] { target->setBusyStatus(busyStatus()); });
    save.changed |= writeSensitivity(target);
}

// A new pattern replaces the rule (an exception keeps its series' rule); a new end alone is written
// into the rule of the span the change applies to.
void KMDEventEditorController::writeEventRecurrence(SaveRun &save)
{
    KMCalEvent *target = save.target;
    const KMCalRecurrenceRule *targetRule = target->hasRecurrence() ? target->recurrenceRule() : nullptr;
    if (!m_isException && !editorValues().recurrenceHasSamePatternAsRule(targetRule)) {
        ObjectRef<KMCalRecurrenceRule> rule = editorValues().generateRecurrenceRuleUsingStore(save.store);
        if (rule)
            if (const auto *calendar = dynamic_cast<KMCalCalendar *>(target->calendar()))
                rule->setCreationTimeZone(calendar->effectiveTimeZone());
        // A rule may be null here, and it is passed on as such. The rule takes the calendar's time
        // zone only when there is one.
        target->setRecurrenceRuleFixRule(rule.get(), true);
        // A first repeat concerns the whole event, so the span becomes 2. For an event that
        // already repeated, a new pattern cannot apply to a single occurrence, so 0 or -1 is
        // raised to 1, while 1 and 2 stay.
        if (!save.repeatedOriginally)
            m_spanOfChanges = 2;
        else if (m_spanOfChanges == 0 || m_spanOfChanges == -1)
            m_spanOfChanges = 1;
        save.changed = true;
    } else if (KMCalRecurrenceRule *rule = target->hasRecurrence() ? target->recurrenceRule() : nullptr) {
        if (!sameRecurrenceEnd(editorValues().recurrenceEnd, rule))
            writeEventRecurrenceEnd(save, rule);
    }
}

// The end of this occurrence's rule, or of the series' root; a system series is written at once, and
// with no other change an own root is saved on its own.
void KMDEventEditorController::writeEventRecurrenceEnd(SaveRun &save, KMCalRecurrenceRule *rule)
{
    const std::optional<KMCalRecurrenceEnd> &mine = editorValues().recurrenceEnd;
    if (m_spanOfChanges == 1) {
        // With this span the target's own rule takes the end, and the root's rule is not touched.
        rule->setRecurrenceEnd(mine);
    } else if (KMCalEvent *root = getRootEvent(save.target)) {
        if (KMCalRecurrenceRule *rootRule = root->recurrenceRule())
            rootRule->setRecurrenceEnd(mine);
        if (isEKEvent(root)) {
            ManagedObject *result = nullptr;
            // The update may hand back another object for the root, and the host is then told
            // about that one.
            if (updateForSpan(save.store, root, 2, &result) && dynamic_cast<KMCalEvent *>(result))
                save.reported = static_cast<KMCalEvent *>(result);
            if (!save.changed)
                if (EventKitController *eventKit = EventKitController::registeredController())
                    eventKit->startCacheUpdate();
        } else if (!save.changed) {
            // Makes storeEventChanges save the store even though nothing else counts as changed.
            save.rootUpdated = true;
        }
    }
    save.changesOccurrences = true;
    save.occurrencesDecided = true;
}

void KMDEventEditorController::decideWhetherOccurrencesChange(SaveRun &save)
{
    if (save.occurrencesDecided)
        return;
    const bool repeatsNow = save.target->hasRecurrence();
    // Occurrences change if the root was updated, if a new event repeats, or if a repeat was added
    // or removed. Otherwise a repeating event counts unless the span is 0.
    if (save.rootUpdated || (save.isNew && repeatsNow) || save.repeatedOriginally != repeatsNow)
        save.changesOccurrences = true;
    else
        save.changesOccurrences = repeatsNow && m_spanOfChanges != 0;
}

// A repeating event, or any system event, is written for its span first; the store the event was
// moved out of is saved only after the new one is written.
km::Error KMDEventEditorController::storeEventChanges(SaveRun &save)
{
    if (!save.changed)
        return save.rootUpdated ? save.store->saveChanges() : km::Error();
    // An event that crossed kinds fails both tests, as does a new event without an earlier repeat.
    // Those are complete new objects and need just the plain save below.
    if ((save.targetIsEK == save.eventIsEK && save.repeatedOriginally) || (save.targetIsEK && save.eventIsEK && !save.isNew)) {
        if (m_spanOfChanges == -1) {
            if (!save.targetIsEK)
                KM_LOG_WARN(QStringLiteral("%1 called for a repeating event and we still haven't asked about the span of the change yet.")
                                .arg(QLatin1String(Q_FUNC_INFO)));
            // An undecided span falls back to 0, so -1 is never passed on to the store.
            m_spanOfChanges = 0;
        }
        ManagedObject *result = nullptr;
        km::Error refused;
        if (!updateForSpan(save.store, save.target, int(m_spanOfChanges), &result, &refused) && !refused.isNull() &&
            asTemporary(save.store)) {
            // Nothing has been committed yet, so failSave is told to inform the user itself.
            save.refusedBeforeCommit = true;
            return refused;
        }
        if (dynamic_cast<KMCalEvent *>(result))
            save.reported = static_cast<KMCalEvent *>(result);
    }
    km::Error error = save.store->saveChanges();
    // If the first save fails, the second store is not saved, and the old series survives because
    // its deletion was never committed.
    if (error.isNull() && save.secondStore)
        error = save.secondStore->saveChanges();
    return error;
}

// Kept open with the values: nothing of this save stays in the stores. A failed commit of a system
// calendar's store was told by the bridge; anything else is told here.
bool KMDEventEditorController::failSave(SaveRun &save, const km::Error &error, bool beforeCommit)
{
    KM_LOG_ERROR(QStringLiteral("Saving the event failed: %1").arg(error.toString()));
    rollBackSave(save);
    // The host is told while the stores are still valid; they are released after the alert.
    sendDidUpdate(save.reported, save.changesOccurrences, error);
    if (beforeCommit || !asTemporary(save.store))
        alertSaveFailed(KMLocalizedString(QStringLiteral("The event could not be saved.")), error);
    releaseSaveStores(save, false);
    setIsSaving(false);
    // The next attempt starts from the span this one started with, and asks again if that was
    // undecided.
    m_spanOfChanges = save.spanAtStart;
    return false;
}

bool KMDEventEditorController::finishEventSave(SaveRun &save)
{
    // Host and attendees are dealt with before the release, as both calls use events that live in
    // the stores of this save.
    sendDidUpdate(save.reported, save.changesOccurrences, km::Error());
    if (save.notifyByMail)
        _notifyAttendeesForEvent(save.target);
    releaseSaveStores(save, true);
    return completeSave();
}
