// The event editor's write side: whether the values differ from the stored event, the save with its
// span and attendee questions, moves between the program's own calendars and system calendars,
// and the move of a stored event to another calendar from outside the editor.
#include "editors/KMDEventEditorController.h"

#include "editors/EventEditorMeetings.h"
#include "editors/KMDCalSpanRequest.h"
#include "editors/TimeChooserController.h"
#include "eventkit/EventKitController.h"
#include "intermediary/BXCalendarItem.h"
#include "eventkit/KMCalEventEK.h"
#include "foundation/NSAlertBlocks.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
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

const QString kEditorDomain = QStringLiteral("KMDCalendarItemEditorDomain");

KMCalCalendarStore *defaultCalendarStore() { return KMCalCalendarStore::defaultCalendarStore(); }

KMCalTemporaryCalendarStore *asTemporary(KMCalCalendarStore *store)
{
    return dynamic_cast<KMCalTemporaryCalendarStore *>(store);
}

KMCalCalendarStore *storeOf(const ManagedObject *object)
{
    return object && object->context() ? KMCalCalendarStore::storeReferenceForContext(object->context()) : nullptr;
}

// A temporary store that stays valid until invalidated, kept alive for one save.
KMCalTemporaryCalendarStore *newTransferStore(std::shared_ptr<KMCalTemporaryCalendarStore> &holder)
{
    holder = KMCalTemporaryCalendarStore::TemporaryStore();
    holder->setAutomaticallyInvalidateStore(false);
    return holder.get();
}

bool isEKCalendarIdentifier(const AlmanderID &identifier) { return !identifier.isNull() && identifier.isIDForEKObject(); }

bool isEKEvent(const ManagedObject *event) { return event && event->isKindOfEntity(u"KMCalEventEK"); }

KMCalEvent *fetchEvent(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    if (auto *temp = asTemporary(store))
        return dynamic_cast<KMCalEvent *>(temp->fetchEventWithID(identifier));
    return dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::fetchEventWithID(store, identifier));
}

KMCalCalendar *fetchCalendar(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    if (!store || identifier.isNull())
        return nullptr;
    return dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier));
}

bool updateForSpan(KMCalCalendarStore *store, ManagedObject *event, int span, ManagedObject **result)
{
    km::Error error;
    const bool ok = asTemporary(store) ? asTemporary(store)->updateEventForSpan(event, span, result, &error)
                                       : KMCalCalendarStoreSpanEdits::updateEventForSpan(store, event, span, result, &error);
    if (!ok && !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Updating the event for span %1 failed: %2").arg(span).arg(error.toString()));
    return ok;
}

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

std::optional<km::Date> effectiveStart(const KMCalEvent *event)
{
    if (const std::optional<km::Date> occurrence = event->effectiveOccurrenceDate())
        return occurrence;
    return event->startDate();
}

km::Date toStoreDate(const QDateTime &value) { return km::Date::fromQDateTime(value); }

bool sameStoredDate(const std::optional<km::Date> &stored, const QDateTime &editor)
{
    if (!stored)
        return !editor.isValid();
    return editor.isValid() && stored->seconds() == toStoreDate(editor).seconds();
}

// Missing equals missing; an empty text counts as missing.
bool sameEditedText(const QString &a, const QString &b) { return (a.isEmpty() && b.isEmpty()) || a == b; }

bool sameStoredColor(const std::optional<km::Color> &stored, const QColor &editor)
{
    if (!stored)
        return !editor.isValid();
    return editor.isValid() && stored->toQColor() == editor;
}

QString mapIdentifier(const QVariant &value) { return value.toMap().value(QStringLiteral("almanderID")).toString(); }

QString objectIdentifier(const ManagedObject *object)
{
    return object ? AlmanderID::AlmanderIDFromObject(object).stringValue() : QString();
}

QList<ManagedObject *> rawObjects(const ObjectList &objects)
{
    QList<ManagedObject *> out;
    for (const auto &o : objects)
        out << o.get();
    return out;
}

KMCalAttendee *newAttendee(KMCalCalendarStore *store, const QVariantMap &map)
{
    auto *attendee = dynamic_cast<KMCalAttendee *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalAttendee")));
    if (!attendee)
        return nullptr;
    attendee->setCommonName(map.value(QStringLiteral("name")).toString());
    attendee->setEmail(map.value(QStringLiteral("email")).toString());
    attendee->setAddress(map.value(QStringLiteral("address")).toString());
    if (const QVariant status = map.value(QStringLiteral("status")); status.isValid())
        attendee->setValue(u"participationStatus", status);
    return attendee;
}

KMDEditorError editorError(const km::Error &error)
{
    return KMDEditorError{error.domain(), int(error.code()), error.userInfo()};
}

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
        if (identifier.isEmpty())
            return false;
        const bool found = std::any_of(attendees.begin(), attendees.end(),
                                       [&](const ObjectRef<> &a) { return objectIdentifier(a.get()) == identifier; });
        if (!found)
            return false;
    }
    return true;
}

bool KMDEventEditorController::_editorValuesAreDifferentThanEvent(KMCalEvent *event)
{
    if (!event)
        return true;
    if (!(AlmanderID::AlmanderIDFromObject(event->calendar()) == m_calendarID))
        return true;
    if (!sameEditedText(event->title(), itemTitle()))
        return true;
    if (!sameEditedText(event->icon(), icon()))
        return true;
    if (!sameStoredColor(event->itemColor(), itemColor()))
        return true;
    if (event->isAllDay() != isAllDay())
        return true;
    if (!sameStoredDate(effectiveStart(event), startDate()))
        return true;
    if (!sameStoredDate(event->endDate(), endDate()))
        return true;
    if (event->busyStatus() != busyStatus())
        return true;
    if (event->sensitivity() != sensitivity())
        return true;
    if (event->hasHTMLNotes() != notesAreRichText())
        return true;
    if (!sameEditedText(event->notes(), editorValues().rawNotesString()))
        return true;
    if (!sameEditedText(event->value(u"url").toString(), URL()))
        return true;
    if (!editorValues().tagsAreSameAsCalendarItemTags(rawObjects(event->tags())))
        return true;
    if (!_editorLocationIsSameAsItemLocation(event->toMany(u"locations")))
        return true;
    if (!sameEditedText(objectIdentifier(event->toOne(u"organizer")), mapIdentifier(m_organizer)))
        return true;
    if (!_editorAttendeesAreSameAsCalendarItemAttendees(event->toMany(u"attendees")))
        return true;
    if (!editorValues().alarmsAreSameAsCalendarItemAlarms(rawObjects(event->orderedAlarms())))
        return true;
    if (!editorValues().recurrenceHasSamePatternAsRule(event->hasRecurrence() ? event->recurrenceRule() : nullptr))
        return true;
    return false;
}

bool KMDEventEditorController::_changesHaveBeenMade()
{
    KMCalCalendarStore *store = defaultCalendarStore();
    if (!store)
        return false;
    if (isNewItem()) {
        std::shared_ptr<KMCalTemporaryCalendarStore> holder;
        KMCalTemporaryCalendarStore *temp = newTransferStore(holder);
        KMCalEvent *fresh = nullptr;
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
        const bool changed = !fresh || _editorValuesAreDifferentThanEvent(fresh);
        temp->invalidateStoreReference();
        return changed;
    }
    if (!objectID())
        return false;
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
        if (root)
            root->cacheRelatedData();
        return root;
    }
    auto *root = dynamic_cast<KMCalEvent *>(event->toOne(u"rootItem"));
    return root ? root : event;
}

KMCalEvent *KMDEventEditorController::TransitionBetweenKMAndEKForEventToCalendarIDUseTempStoreIfNecessaryCopyAllProperties(
    KMCalEvent *event, const AlmanderID &calendarID, KMCalCalendarStore *store, bool copyAllProperties)
{
    KMCalCalendarStore *own = defaultCalendarStore();
    if (!event || !store || !own)
        return nullptr;
    const bool towardsEK = isEKCalendarIdentifier(calendarID);
    KMCalEvent *root = getRootEvent(event);
    const bool rootRepeats = root && root->hasRecurrence();
    const std::optional<km::Date> rootStart = root ? root->startDate() : std::nullopt;
    const std::optional<km::Date> rootOccurrence = root ? root->occurrenceDate() : std::nullopt;
    const double rootDuration = root ? root->duration() : 0;

    KMCalCalendarStore *target = towardsEK ? store : own;
    KMCalCalendarStore *source = towardsEK ? own : store;
    auto *made = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(
        target, towardsEK ? QStringLiteral("KMCalEventEK") : QStringLiteral("KMCalEvent")));
    if (!made)
        return nullptr;
    made->setCalendar(fetchCalendar(target, calendarID));
    if (root) {
        if (copyAllProperties)
            made->copyEventDataFromEvent(root, true);
        deleteForSpan(source, root, 2);
    }
    if (rootRepeats) {
        made->setStartDate(rootStart);
        made->setOccurrenceDate(rootOccurrence);
        made->setDuration(rootDuration);
    }
    return made;
}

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
            result = store->saveChanges();
            if (!result.isNull())
                store->rollbackChanges();
            return;
        }
        if (event->hasRecurrence() && !KMDCalSpanRequest::confirmChangeCalendar())
            return;
        std::shared_ptr<KMCalTemporaryCalendarStore> holder;
        KMCalCalendarStore *transfer = store == own ? newTransferStore(holder) : store;
        KMCalEvent *made = TransitionBetweenKMAndEKForEventToCalendarIDUseTempStoreIfNecessaryCopyAllProperties(
            event, calendarID, transfer, true);
        KMCalCalendarStore *madeStore = made ? storeOf(made) : nullptr;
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

void KMDEventEditorController::sendDidUpdate(KMCalEvent *event, bool changesOccurrences, const km::Error &error)
{
    if (KMDEditorDelegate *host = delegate())
        host->calendarItemEditorDidUpdateToEventChangesOccurencesError(
            this, event, changesOccurrences, error.isNull() ? std::nullopt : std::optional(editorError(error)));
}

void KMDEventEditorController::_notifyAttendeesForEvent(KMCalEvent *event)
{
    IEventEditorMeetings *meetings = IEventEditorMeetings::registered();
    if (!event || m_attendees.isEmpty() || !meetings || !meetings->canSendMeetingRequest())
        return;
    meetings->sendMeetingRequestForType(AlmanderID::AlmanderIDFromObject(event),
                                        isNewItem() ? IEventEditorMeetings::kInvitation : IEventEditorMeetings::kUpdate);
}

bool KMDEventEditorController::saveEditorChanges()
{
    // 1.
    if (discardChanges() || userCanceledEditor()) {
        stopKVOMonitoring();
        return KMDCalendarItemEditorController::saveEditorChanges();
    }
    // 2. A completed save answers YES again: its hosts ask once more as they close.
    if (isSaving())
        return m_saveCompleted;
    // 3.
    auto *time = dynamic_cast<TimeChooserController *>(timeChooserController());
    if (!editorValues().isDateRangeValid() || (time && !time->canSaveCurrentTime())) {
        km::beep();
        return false;
    }
    // 4.
    setIsSaving(true);
    if (QWidget *w = window())
        if (QWidget *focus = w->focusWidget())
            focus->clearFocus();
    stopKVOMonitoring();

    const qint64 spanAtStart = m_spanOfChanges;
    // 5.
    KMCalCalendarStore *own = defaultCalendarStore();
    std::shared_ptr<KMCalTemporaryCalendarStore> tempHolder, transferHolder;
    KMCalCalendarStore *store = own;
    KMCalEvent *event = nullptr;
    const bool isNew = isNewItem();
    if (!isNew) {
        if (objectID() && objectID()->isIDForEKObject())
            store = newTransferStore(tempHolder);
        event = store && objectID() ? fetchEvent(store, *objectID()) : nullptr;
    } else {
        if (accountType() == 1)
            store = newTransferStore(tempHolder);
        if (store)
            event = KMCalEvent::eventWithDefaultsUsingCalendar(fetchCalendar(store, m_calendarID),
                                                               toStoreDate(startDate()).seconds(), true, store);
    }
    if (!event || !store) {
        KM_LOG_ERROR(QStringLiteral("%1 found no event to save").arg(QLatin1String(Q_FUNC_INFO)));
        invalidateIfTemporary(tempHolder.get());
        setIsSaving(false);
        return KMDCalendarItemEditorController::saveEditorChanges();
    }
    if (!isNew)
        if (KMDEditorDelegate *host = delegate())
            host->calendarItemEditorWillUpdateEvent(this, event);

    // 6.
    const bool targetIsEK = isEKCalendarIdentifier(m_calendarID);
    const bool eventIsEK = isEKEvent(event);
    const bool repeatedOriginally = m_eventOriginallyHadRecurrence;
    bool cancelled = false, rootUpdated = false, changed = false, notifyByMail = false;
    bool moved = false;
    KMCalCalendarStore *secondStore = nullptr;
    KMCalEvent *reported = event;

    // 7. Calendar move.
    if (!(AlmanderID::AlmanderIDFromObject(event->calendar()) == m_calendarID)) {
        if (targetIsEK == eventIsEK) {
            KMCalCalendar *calendar = fetchCalendar(store, m_calendarID);
            event->setCalendar(calendar);
            if (event->isDetached() || targetIsEK) {
                if (KMCalEvent *root = getRootEvent(event)) {
                    root->setCalendar(calendar);
                    updateForSpan(store, root, 2, nullptr);
                }
                rootUpdated = true;
            } else if (m_spanOfChanges == -1 || m_spanOfChanges == 0) {
                m_spanOfChanges = 2;
            }
            changed = true;
        } else {
            KMCalCalendarStore *transfer = store == own ? newTransferStore(transferHolder) : store;
            const bool repeated = event->hasRecurrence();
            KMCalEvent *made = TransitionBetweenKMAndEKForEventToCalendarIDUseTempStoreIfNecessaryCopyAllProperties(
                event, m_calendarID, transfer, false);
            if (made) {
                if (repeated) {
                    setStartDate(effectiveStart(made).value_or(km::Date()).toQDateTime());
                    setEndDate(made->endDate().value_or(km::Date()).toQDateTime());
                }
                secondStore = store;
                store = storeOf(made) ? storeOf(made) : transfer;
                event = reported = made;
                moved = true;
                changed = true;
            }
        }
    }
    KMCalEvent *target = event;

    // 8. Span question.
    if (repeatedOriginally && !m_isException && m_spanOfChanges == -1 && _changesHaveBeenMade()) {
        KMDCalSpanRequest::SpanSet offer;
        if (eventIsEK || targetIsEK)
            offer = KMDCalSpanRequest::SpanOptionsForEKEvents();
        else if (event->isRootEvent())
            offer = KMDCalSpanRequest::SpanOptionsForRootKMEvents();
        else
            offer = KMDCalSpanRequest::SpanOptionsForKMEventOcurrences();
        if (!event->isRootEvent() && !sameStoredDate(event->effectiveOccurrenceDate(), startDate()))
            offer.remove(2);
        KMDCalSpanRequest request;
        request.setSpanOptions(offer);
        const qint64 span = request.getSpan();
        if (span == -1)
            cancelled = true;
        else
            m_spanOfChanges = span;
    }

    // The question ran a nested event loop: the event is found again.
    if (!cancelled && !isNew && !moved && objectID()) {
        target = event = reported = fetchEvent(store, *objectID());
        if (!event) {
            KM_LOG_ERROR(QStringLiteral("%1 event not found").arg(QLatin1String(Q_FUNC_INFO)));
            store->rollbackChanges();
            invalidateIfTemporary(tempHolder.get());
            invalidateIfTemporary(transferHolder.get());
            setIsSaving(false);
            return KMDCalendarItemEditorController::saveEditorChanges();
        }
    }

    // 9. Attendee question.
    const auto *selected = fetchCalendar(own, m_calendarID);
    const bool google = selected && selected->isGoogleCalendar();
    IEventEditorMeetings *meetings = IEventEditorMeetings::registered();
    if (!cancelled && meetings && (google || meetings->canSendMeetingRequest()) && !targetIsEK &&
        (m_eventOriginallyHadAttendees || !m_attendees.isEmpty()) && _changesHaveBeenMade()) {
        const int answer = meetings->askIfAttendeesShouldBeNotified(0);
        if (answer == IEventEditorMeetings::kSend) {
            if (google)
                event->setShouldSendEventNotifications(true);
            else
                notifyByMail = true;
        } else if (answer == IEventEditorMeetings::kDontSend) {
            if (google)
                event->setShouldSendEventNotifications(false);
        } else {
            cancelled = true;
        }
    }

    // 10.
    if (cancelled) {
        setIsSaving(false);
        store->rollbackChanges();
        if (secondStore)
            secondStore->rollbackChanges();
        setFocus(Qt::OtherFocusReason);
        sendDidUpdate(event, false, km::Error(kEditorDomain, -1, {{QStringLiteral("Save Cancelled"), QStringLiteral("Save Cancelled")}}));
        invalidateIfTemporary(store);
        invalidateIfTemporary(secondStore);
        invalidateIfTemporary(tempHolder.get());
        invalidateIfTemporary(transferHolder.get());
        m_spanOfChanges = spanAtStart;
        return false;
    }

    // 11. Write the values.
    const std::optional<km::Date> editorStart = startDate().isValid() ? std::optional(toStoreDate(startDate())) : std::nullopt;
    const std::optional<km::Date> editorEnd = endDate().isValid() ? std::optional(toStoreDate(endDate())) : std::nullopt;
    bool skipOccurrenceRule = false;
    bool changesOccurrences = false;
    if (target->isAllDay() != isAllDay()) {
        target->setIsAllDay(isAllDay());
        changed = true;
    }
    if (!sameStoredDate(effectiveStart(target), startDate())) {
        target->setOccurrenceDate(editorStart);
        if (!target->isRootEvent() && !target->hasRecurrence())
            target->setStartDate(editorStart);
        changed = true;
    }
    if (!sameStoredDate(target->endDate(), endDate())) {
        const std::optional<km::Date> oldEnd = target->endDate();
        if (repeatedOriginally && !m_isException && m_spanOfChanges == 2 && !moved) {
            if (KMCalEvent *root = getRootEvent(target)) {
                const double duration = toStoreDate(endDate()).seconds() - toStoreDate(startDate()).seconds();
                root->setEndDate(km::Date(root->startTime() + duration));
                target = root;
            }
        } else {
            target->setEndDate(editorEnd);
        }
        if ((m_spanOfChanges == 2 || m_spanOfChanges == 1) && target->hasRecurrence() && hasRecurrence() &&
            editorValues().recurrenceHasSamePatternAsRule(target->recurrenceRule()) && oldEnd && target->endDate())
            editorValues().updateRecurrenceToMatchNewDate(target->endDate()->toQDateTime(), oldEnd->toQDateTime());
        changed = true;
    }
    {
        const KMCalCalendar *calendar = dynamic_cast<KMCalCalendar *>(target->calendar());
        const std::optional<km::TimeZone> start = namedZone(m_startZone);
        const std::optional<km::TimeZone> end = m_endZone.isEmpty() ? start : namedZone(m_endZone);
        const auto clear = [&] {
            target->setValue(u"startDateTimeZone", QVariant());
            target->setValue(u"endDateTimeZone", QVariant());
        };
        if (!start) {
            clear();
        } else if (end && start->name() != end->name()) {
            target->setValue(u"startDateTimeZone", QVariant::fromValue(*start));
            target->setValue(u"endDateTimeZone", QVariant::fromValue(*end));
        } else if (calendar && calendar->value(u"timeZone").isValid() && calendar->effectiveTimeZone().name() == start->name()) {
            clear();
        } else {
            target->setValue(u"startDateTimeZone", QVariant::fromValue(*start));
            target->setValue(u"endDateTimeZone", QVariant::fromValue(*start));
        }
    }
    if (!sameEditedText(target->title(), itemTitle())) {
        target->setTitle(itemTitle());
        changed = true;
    }
    if (target->title().isEmpty()) {
        target->setTitle(KMCalEvent::DefaultTitle());
        changed = true;
    }
    if (!_editorLocationIsSameAsItemLocation(target->toMany(u"locations"))) {
        _applyEditorLocationToCalendarItemUsingStore(target, store);
        changed = true;
    }
    if (!sameEditedText(target->icon(), icon())) {
        target->setValue(u"icon", icon().isEmpty() ? QVariant() : QVariant(icon()));
        changed = true;
    }
    if (!sameStoredColor(target->itemColor(), itemColor())) {
        target->setValue(u"itemColor", itemColor().isValid() ? QVariant::fromValue(km::Color::deviceRGB(itemColor().redF(), itemColor().greenF(), itemColor().blueF(), itemColor().alphaF())) : QVariant());
        changed = true;
    }
    if (target->hasHTMLNotes() != notesAreRichText() || !sameEditedText(target->notes(), editorValues().rawNotesString())) {
        target->setNotes(editorValues().rawNotesString());
        changed = true;
    }
    if (!sameEditedText(target->value(u"url").toString(), URL())) {
        target->setValue(u"url", URL().isEmpty() ? QVariant() : QVariant(URL()));
        changed = true;
    }
    if (!editorValues().tagsAreSameAsCalendarItemTags(rawObjects(target->tags()))) {
        ObjectList tags;
        for (KMTag *tag : editorValues().tagSetFetchUsingStore(store))
            tags << ObjectRef<>(tag);
        target->setToMany(u"tags", tags);
        changed = true;
    }
    if (const QString mine = mapIdentifier(m_organizer); !sameEditedText(objectIdentifier(target->toOne(u"organizer")), mine) &&
                                                          m_organizer.isValid()) {
        target->setToOne(u"organizer", newAttendee(store, m_organizer.toMap()));
    }
    if (!_editorAttendeesAreSameAsCalendarItemAttendees(target->toMany(u"attendees"))) {
        const ObjectList stored = target->toMany(u"attendees");
        ObjectList attendees;
        attendees.reserve(m_attendees.size());
        for (const QVariant &mine : m_attendees) {
            const QString identifier = mapIdentifier(mine);
            auto match = std::find_if(stored.begin(), stored.end(),
                                      [&](const ObjectRef<> &a) { return objectIdentifier(a.get()) == identifier; });
            if (!identifier.isEmpty() && match != stored.end())
                attendees << *match;
            else if (KMCalAttendee *made = newAttendee(store, mine.toMap()))
                attendees << ObjectRef<>(made);
        }
        target->setToMany(u"attendees", attendees);
        changed = true;
    }
    if (!editorValues().alarmsAreSameAsCalendarItemAlarms(rawObjects(target->orderedAlarms()))) {
        target->setToMany(u"alarms", editorValues().generateAlarmsUsingStore(store));
        changed = true;
    }
    if (target->busyStatus() != busyStatus()) {
        target->setBusyStatus(busyStatus());
        changed = true;
    }
    if (target->sensitivity() != sensitivity()) {
        target->setSensitivity(sensitivity());
        changed = true;
    }
    const KMCalRecurrenceRule *targetRule = target->hasRecurrence() ? target->recurrenceRule() : nullptr;
    if (!m_isException && !editorValues().recurrenceHasSamePatternAsRule(targetRule)) {
        ObjectRef<KMCalRecurrenceRule> rule = editorValues().generateRecurrenceRuleUsingStore(store);
        if (rule)
            if (const auto *calendar = dynamic_cast<KMCalCalendar *>(target->calendar()))
                rule->setCreationTimeZone(calendar->effectiveTimeZone());
        target->setRecurrenceRuleFixRule(rule.get(), true);
        if (!repeatedOriginally)
            m_spanOfChanges = 2;
        else if (m_spanOfChanges == 0 || m_spanOfChanges == -1)
            m_spanOfChanges = 1;
        changed = true;
    } else if (KMCalRecurrenceRule *rule = target->hasRecurrence() ? target->recurrenceRule() : nullptr) {
        const std::optional<KMCalRecurrenceEnd> &mine = editorValues().recurrenceEnd;
        const std::optional<KMCalRecurrenceEnd> theirs = rule->recurrenceEnd();
        const bool same = (!mine && !theirs) || (mine && theirs && mine->isEqualToRecurrenceEnd(*theirs));
        if (!same) {
            if (m_spanOfChanges == 1) {
                rule->setRecurrenceEnd(mine);
            } else if (KMCalEvent *root = getRootEvent(target)) {
                if (KMCalRecurrenceRule *rootRule = root->recurrenceRule())
                    rootRule->setRecurrenceEnd(mine);
                if (isEKEvent(root)) {
                    ManagedObject *result = nullptr;
                    if (updateForSpan(store, root, 2, &result) && dynamic_cast<KMCalEvent *>(result))
                        reported = static_cast<KMCalEvent *>(result);
                    if (!changed)
                        if (EventKitController *eventKit = EventKitController::registeredController())
                            eventKit->startCacheUpdate();
                } else if (!changed) {
                    rootUpdated = true;
                }
            }
            changesOccurrences = true;
            skipOccurrenceRule = true;
        }
    }

    // 12.
    if (!skipOccurrenceRule) {
        const bool repeatsNow = target->hasRecurrence();
        if (rootUpdated)
            changesOccurrences = true;
        else if (isNew && repeatsNow)
            changesOccurrences = true;
        else if (repeatedOriginally != repeatsNow)
            changesOccurrences = true;
        else
            changesOccurrences = repeatsNow && m_spanOfChanges != 0;
    }
    // 13.
    if (isNew)
        if (KMDEditorDelegate *host = delegate())
            host->calendarItemEditorWillUpdateEvent(this, target);

    km::Error error;
    if (changed) {
        // 14.1
        if ((targetIsEK == eventIsEK && repeatedOriginally) || (targetIsEK && eventIsEK && !isNew)) {
            if (m_spanOfChanges == -1) {
                if (!targetIsEK)
                    KM_LOG_WARN(QStringLiteral("%1 called for a repeating event and we still haven't asked about the span of the change yet.")
                                    .arg(QLatin1String(Q_FUNC_INFO)));
                m_spanOfChanges = 0;
            }
            ManagedObject *result = nullptr;
            if (updateForSpan(store, target, int(m_spanOfChanges), &result) && dynamic_cast<KMCalEvent *>(result))
                reported = static_cast<KMCalEvent *>(result);
        }
        // 14.2; the store the event was moved out of is saved only after the new one is written.
        error = store->saveChanges();
        if (error.isNull() && secondStore)
            error = secondStore->saveChanges();
    } else if (rootUpdated) {
        error = store->saveChanges();
    }
    if (!error.isNull()) {
        // Kept open with the values: nothing of this save stays in the stores.
        KM_LOG_ERROR(QStringLiteral("Saving the event failed: %1").arg(error.toString()));
        store->rollbackChanges();
        if (secondStore)
            secondStore->rollbackChanges();
        sendDidUpdate(reported, changesOccurrences, error);
        if (!asTemporary(store)) {
            km::AlertRequest request;
            request.window = window();
            request.style = km::AlertStyle::Warning;
            request.message = KMLocalizedString(QStringLiteral("The event could not be saved."));
            request.informativeText = error.localizedDescription();
            request.buttons = {KMLocalizedString(QStringLiteral("OK"))};
            km::runModalAlert(request);
        }
        invalidateIfTemporary(tempHolder.get());
        invalidateIfTemporary(transferHolder.get());
        setIsSaving(false);
        m_spanOfChanges = spanAtStart;
        return false;
    }
    sendDidUpdate(reported, changesOccurrences, error);
    if (notifyByMail)
        _notifyAttendeesForEvent(target);
    invalidateIfTemporary(store);
    invalidateIfTemporary(secondStore);
    invalidateIfTemporary(tempHolder.get());
    invalidateIfTemporary(transferHolder.get());
    m_saveCompleted = true;
    return KMDCalendarItemEditorController::saveEditorChanges();
}
