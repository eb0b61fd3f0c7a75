/*
 * Shows, enables and carries out the context menu commands of selected events. The selection
 * arrives as rows or as items, each replacing the other, and is reduced to identifiers; a command
 * resolves these in their stores when it runs, so no event pointer is held between steps. Before
 * each showing menuNeedsUpdate visits the events, records whether a travel event is among them,
 * and then sets the items through isActionEnabled. A click goes through trigger to the method.
 * Paste is left to the delegate, and moving to a calendar to a mover shared by all controllers.
 */
#include "calendarviews/EventRowMenuController.h"

#include "app/IDesktopOpener.h"
#include "calendarviews/IMeetingRequests.h"
#include "calendarviews/NotifyAttendeesQuestion.h"
#include "editors/KMDCalSpanRequest.h"
#include "foundation/NSAlertBlocks.h"
#include "intermediary/BXCalendarItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMTemplate.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "store/LVCalendarItemConversion.h"

#include <QAction>
#include <QMenu>
#include <QUrlQuery>

#include <algorithm>

#include <cmath>
#include <limits>

using km::ostore::ManagedObject;
using Lookups = KMCalCalendarStoreLookups;

namespace {

// These texts are the identity of the menu items: buildMenu stores them as data, isActionEnabled
// and trigger compare them. A text without a branch in trigger does nothing when clicked.
const QString kCopy = QStringLiteral("copy:");
const QString kCut = QStringLiteral("cut:");
const QString kPaste = QStringLiteral("paste:");
const QString kDelete = QStringLiteral("delete:");
const QString kDuplicate = QStringLiteral("duplicate:");
const QString kConvertToTask = QStringLiteral("convertToTask:");
const QString kMakeTrigger = QStringLiteral("makeTrigger:");
const QString kMapLocation = QStringLiteral("mapLocation:");
const QString kShare = QStringLiteral("share:");

// One mover serves the whole process. As a local static it exists from its first use, whatever the
// order in which global objects are set up.
EventRowMenuController::CalendarMover &calendarMover()
{
    static EventRowMenuController::CalendarMover mover;
    return mover;
}

KMCalCalendarStore *defaultCalendarStore() { return KMCalCalendarStore::defaultCalendarStore(); }

// Runs fn with each identifier's event in its store, in order; others are skipped.
void visitEvents(const QList<AlmanderID> &ids, const std::function<void(KMCalEvent *, KMCalCalendarStore *, bool &)> &fn)
{
    // The callback's stop is the lookup's own flag, so a visitor ends the walk by setting it.
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultCalendarStore(), ids,
                                                [&](ManagedObject *object, KMCalCalendarStore *store, bool &stop) {
                                                    if (auto *event = dynamic_cast<KMCalEvent *>(object))
                                                        fn(event, store, stop);
                                                });
}

// The event of one identifier in its store; false when it resolves to none.
bool withEvent(const AlmanderID &id, const std::function<void(KMCalEvent *, KMCalCalendarStore *)> &fn)
{
    bool found = false;
    Lookups::fetchObjectWithIDAndPerformBlock(defaultCalendarStore(), id, [&](ManagedObject *object, KMCalCalendarStore *store) {
        if (auto *event = dynamic_cast<KMCalEvent *>(object)) {
            found = true;
            fn(event, store);
        }
    });
    return found;
}

// The temporary store is itself a calendar store with its own way to delete, so it must be tested
// first. Callers save afterwards and decide what a failed save means.
void deleteEventForSpanInStore(KMCalCalendarStore *store, KMCalEvent *event, int span)
{
    if (auto *temporary = dynamic_cast<KMCalTemporaryCalendarStore *>(store))
        temporary->deleteEventForSpan(event, span);
    else
        KMCalCalendarStoreSpanEdits::deleteEventForSpan(store, event, span);
}

// Travel events count as read-only here even when they report themselves editable.
// EventRow::isEditable does not include this, which is why the menu tracks travel events
// separately.
bool isEditableEvent(const KMCalEvent *event) { return event->isEditable() && !event->isTravelEvent(); }

int runAlert(const QString &message, const QString &informative, const QStringList &buttons, km::AlertStyle style)
{
    km::AlertRequest request;
    request.style = style;
    request.message = message;
    request.informativeText = informative;
    request.buttons = buttons;
    // The answer is the index in buttons, so 0 is the first one. The call runs a nested event
    // loop, and a caller must expect its own object to be gone afterwards.
    return km::runModalAlert(request);
}

// The integer at the start of text, after white space, as the platform's intValue reads it.
qint64 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // At most one sign is read: "-5" gives -5, while "+-5" and "abc" give 0 because no digit
    // follows.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Stops before a further digit could leave the 32-bit range. The limit is 214748363, and
        // 214748363 x 10 + 9 = 2147483639 still fits. Longer numbers are cut off: ten nines give
        // 999999999.
        if (value > (std::numeric_limits<qint32>::max() - 9) / 10)
            break;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace

// An empty function takes the mover away again; the next menuNeedsUpdate then hides the calendar
// submenu.
void EventRowMenuController::setCalendarMover(CalendarMover mover) { calendarMover() = std::move(mover); }
bool EventRowMenuController::hasCalendarMover() { return bool(calendarMover()); }

EventRowMenuController::EventRowMenuController() : BXMenuController(QStringLiteral("EventRowMenuController")) {}
EventRowMenuController::~EventRowMenuController() = default;

// ---- selection ----

void EventRowMenuController::setEventRows(const QList<EventRow> &rows)
{
    // Exactly one of the two selections is set after this. Both flags belong to the old selection
    // and are cleared, so a caller that knows of other selected items must say so after this call.
    // The travel flag also depends on this reset, as menuNeedsUpdate only ever raises it.
    m_eventRows = rows;
    m_eventItems.reset();
    m_otherItemsAreSelected = false;
    m_containsTravelItem = false;
}

void EventRowMenuController::setEventItems(const QList<BXIntermediaryObjectPtr> &items)
{
    // The counterpart of setEventRows: the rows must go, since selection() looks at them first and
    // would ignore these items.
    m_eventItems = items;
    m_eventRows.reset();
    m_otherItemsAreSelected = false;
    m_containsTravelItem = false;
}

EventRowMenuControllerDelegate *EventRowMenuController::delegate() const
{
    // Once the lifetime object is destroyed the plain pointer must not be used, so callers get
    // null. A delegate set without a lifetime object is returned unchecked and has to outlive its
    // use here or be replaced.
    if (m_delegateHasLifetime && !m_delegateLifetime)
        return nullptr;
    return m_delegate;
}

void EventRowMenuController::setDelegate(EventRowMenuControllerDelegate *delegate, QObject *lifetime)
{
    m_delegate = delegate;
    m_delegateLifetime = lifetime;
    m_delegateHasLifetime = lifetime != nullptr;
}

QList<EventRowMenuController::Element> EventRowMenuController::selection() const
{
    // Stays empty when neither kind of selection was set.
    QList<Element> elements;
    if (m_eventRows) {
        // For rows the editable flag is the one recorded when the row was built, not the event's
        // present state; deleteItems therefore checks the event again.
        for (const EventRow &row : *m_eventRows)
            elements.append({row.almanderID, row.isEditable});
    } else if (m_eventItems) {
        for (const BXIntermediaryObjectPtr &item : *m_eventItems) {
            if (!item)
                continue;
            // Items that are not calendar items have no flag to ask and count as editable.
            const auto *calendarItem = dynamic_cast<const BXCalendarItem *>(item.get());
            elements.append({item->almanderID(), calendarItem ? calendarItem->isEditable() : true});
        }
    }
    return elements;
}

QList<AlmanderID> EventRowMenuController::selectedIdentifiers() const
{
    // Elements with a null identifier are left out here but still count in the summary, so this
    // list can be shorter than the summary's count.
    QList<AlmanderID> ids;
    for (const Element &e : selection())
        if (!e.almanderID.isNull())
            ids.append(e.almanderID);
    return ids;
}

bool EventRowMenuController::_selectionContainsReadOnlyItems() const
{
    const QList<Element> elements = selection();
    return std::any_of(elements.begin(), elements.end(), [](const Element &e) { return !e.isEditable; });
}

bool EventRowMenuController::_selectionCanBeMapped() const
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    bool mapped = false;
    // The first identifier alone decides, as mapLocation also opens only the first event's place.
    // If it resolves to no event the answer is false.
    if (!ids.isEmpty())
        withEvent(ids.first(), [&](KMCalEvent *event, KMCalCalendarStore *) { mapped = event->hasLocation(); });
    return mapped;
}

EventRowMenuController::SelectionSummary EventRowMenuController::selectionSummary() const
{
    SelectionSummary s;
    s.count = int(selection().size());
    // This is what the last menuNeedsUpdate found, so it stays false for a new selection until the
    // menu is about to show.
    s.containsTravelItem = m_containsTravelItem;
    s.hasReadOnlyItems = _selectionContainsReadOnlyItems();
    s.canPasteEvent = BXMenuController::canPasteType(QStringLiteral("KMCalEvent"));
    // The travel flag comes first and spares the store lookup. The lookup makes a summary costly,
    // so menuNeedsUpdate takes one for all its items.
    s.canBeMapped = !m_containsTravelItem && _selectionCanBeMapped();
    return s;
}

// ---- enabling ----

bool EventRowMenuController::_menuItemRequiresSelection(const QString &action)
{
    // The other commands need no entry: converting and making a template want a count of exactly
    // 1, and mapping is off when there is no event to ask.
    return action == kDuplicate || action == kDelete || action == kCut || action == kCopy;
}

bool EventRowMenuController::isActionEnabled(const QString &action, const SelectionSummary &s)
{
    if (s.count == 0 && _menuItemRequiresSelection(action))
        return false;
    // Decided ahead of the travel test because pasting depends on the clipboard and not on what is
    // selected.
    if (action == kPaste)
        return s.canPasteEvent;
    // From here on one travel event turns off every remaining command, copying included. Without
    // one, two selected events of which one is read-only leave copy and duplicate on, and delete,
    // convert and template off.
    if (s.containsTravelItem)
        return false;
    if (action == kMakeTrigger || action == kConvertToTask)
        return s.count == 1;
    if (action == kShare || action == kCut)
        return false;
    if (action == kDelete)
        return !s.hasReadOnlyItems;
    if (action == kMapLocation)
        return s.canBeMapped;
    // Copy and duplicate arrive here, and so does any text the rules above do not name.
    return true;
}

bool EventRowMenuController::validateMenuItem(const QAction *item) const
{
    if (!item)
        return false;
    return isActionEnabled(item->data().toString(), selectionSummary());
}

// ---- menu ----

std::unique_ptr<QMenu> EventRowMenuController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    auto add = [&](const char *title, const QString &action, bool visible = true) {
        QAction *item = menu->addAction(KMLocalizedString(QString::fromUtf8(title)));
        item->setData(action);
        item->setVisible(visible);
        // With this controller as the context, the connection ends when the controller is
        // destroyed, so the lambda does not run on a dead object.
        connect(item, &QAction::triggered, this, [this, item] { trigger(item); });
        return item;
    };
    add("Copy", kCopy);
    add("Cut", kCut, false);
    add("Paste", kPaste);
    menu->addSeparator();
    add("Delete", kDelete);
    add("Duplicate", kDuplicate);
    menu->addSeparator();
    add("Convert to Task", kConvertToTask);
    add("Make Template", kMakeTrigger);
    add("Show Location", kMapLocation);
    add("Share", kShare, false);
    menu->addSeparator();
    QMenu *calendars = menu->addMenu(KMLocalizedString(QStringLiteral("Move to Calendar")));
    calendars->setObjectName(QStringLiteral("EventRowMenuControllerCalendars"));
    // The submenu's item carries a number where the others carry a text. moveToCalendarItem finds
    // it by that, and the enabling loop passes over it.
    calendars->menuAction()->setData(kMoveToCalendarTag);
    return menu;
}

void EventRowMenuController::menuDidLoad()
{
    // The state is worked out afresh at each showing, because clipboard, calendars and events may
    // have changed since the last one.
    if (QMenu *m = menu())
        connect(m, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
}

QAction *EventRowMenuController::moveToCalendarItem() const
{
    // Asking for the menu is not a const operation, hence the cast.
    QMenu *m = const_cast<EventRowMenuController *>(this)->menu();
    if (!m)
        return nullptr;
    // The type is tested before the value because toInt turns a selector text into 0 instead of
    // failing.
    for (QAction *item : m->actions())
        if (item->menu() && item->data().typeId() == QMetaType::Int && item->data().toInt() == kMoveToCalendarTag)
            return item;
    return nullptr;
}

void EventRowMenuController::menuNeedsUpdate()
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    // Starts from the earlier finding, so repeated showings of one selection cannot lower the
    // flag.
    bool travel = m_containsTravelItem;
    bool mixed = false;
    std::optional<AlmanderID> commonCalendar;
    visitEvents(ids, [&](KMCalEvent *event, KMCalCalendarStore *, bool &stop) {
        const AlmanderID calendar = AlmanderID::AlmanderIDFromObject(event->calendar());
        // The first event sets the calendar to compare with. For calendars A, A, B the third event
        // makes the selection mixed, and no calendar is then handed on as the common one.
        if (!commonCalendar)
            commonCalendar = calendar;
        else if (!(calendar == *commonCalendar))
            mixed = true;
        if (event->isTravelEvent())
            travel = true;
        // Stops only when both facts are settled; with just one of them the remaining events still
        // matter.
        stop = travel && mixed;
    });
    // Stored before the submenu and the summary below, which both read the member.
    m_containsTravelItem = travel;

    if (QAction *item = moveToCalendarItem()) {
        // The entries and selector of the last showing are removed first, so the new selector is
        // given an empty submenu.
        item->menu()->clear();
        m_calendarSelector.reset();
        // Without the event editor's move there is nothing to offer.
        item->setVisible(hasCalendarMover());
        // One read-only or travel event blocks the move for the whole selection; there is no
        // partial move.
        if (m_containsTravelItem || _selectionContainsReadOnlyItems() || !hasCalendarMover()) {
            item->setEnabled(false);
        } else {
            item->setEnabled(true);
            // A null identifier stands for no common calendar: the events lie in several, or none
            // of them could be resolved.
            m_calendarSelector = std::make_unique<KMDCalendarSelector>(
                item->menu(), mixed || !commonCalendar ? AlmanderID() : *commonCalendar);
            m_calendarSelector->setDelegate(this);
        }
    }
    if (QMenu *m = menu()) {
        // Taken once after the visit, so that all items are judged by the same facts.
        const SelectionSummary summary = selectionSummary();
        for (QAction *item : m->actions())
            if (item->data().typeId() == QMetaType::QString)
                item->setEnabled(isActionEnabled(item->data().toString(), summary));
    }
}

void EventRowMenuController::trigger(QAction *item)
{
    const QString action = item->data().toString();
    if (action == kCopy)
        copy();
    else if (action == kCut)
        cut(item);
    else if (action == kPaste)
        paste(item);
    else if (action == kDelete)
        deleteItems();
    else if (action == kDuplicate)
        duplicate(item);
    else if (action == kConvertToTask)
        convertToTask();
    else if (action == kMakeTrigger)
        makeTrigger();
    else if (action == kMapLocation)
        mapLocation();
}

// ---- copy and paste ----

void EventRowMenuController::copy()
{
    if (m_eventRows) {
        // Rows hold only identifiers and a display record, so the identifiers are what gets
        // copied.
        BXMenuController::copyItemRows(selectedIdentifiers());
        return;
    }
    if (m_eventItems) {
        BXMenuController::copyItemRows({});
        BXMenuController::copyBXItems(*m_eventItems);
    }
}

void EventRowMenuController::cut(QObject *) { copy(); }

void EventRowMenuController::paste(QObject *sender)
{
    // The delegate receives null when the sender is not a menu item. Without a delegate the
    // command does nothing.
    if (EventRowMenuControllerDelegate *d = delegate())
        d->paste(qobject_cast<QAction *>(sender));
}

// ---- delete ----

std::optional<QList<AlmanderID>> EventRowMenuController::deleteItems()
{
    // The identifiers are fixed before any question, so a selection changed meanwhile does not
    // alter what is deleted. An empty result means that there was nothing to delete or nothing
    // could be deleted; nullopt means that the deletion was refused or cancelled, or that this
    // controller vanished during a question.
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return QList<AlmanderID>();
    // The questions run nested event loops: the owner may drop this controller meanwhile.
    QPointer<EventRowMenuController> self(this);
    // Read now because it is needed after questions during which the member could change.
    const bool otherItems = m_otherItemsAreSelected;

    // Facts of the first visit; no store object is kept past it.
    bool readOnly = false;
    // Empty means that no visited event needs the question of how much of a series to delete.
    std::optional<KMDCalSpanRequest::SpanSet> spanOptions;
    visitEvents(ids, [&](KMCalEvent *event, KMCalCalendarStore *, bool &stop) {
        // One read-only event refuses the whole request before anything is changed.
        if (!isEditableEvent(event)) {
            readOnly = true;
            stop = true;
        } else if (event->hasRecurrence() && !event->isDetached()) {
            // The first repeating event chooses the options for the entire selection: mirrored
            // events, root events and single occurrences each have their own set. Detached events
            // are treated like single ones and raise no question.
            spanOptions = event->isEKMirror()      ? KMDCalSpanRequest::SpanOptionsForEKEvents()
                          : event->isRootEvent() ? KMDCalSpanRequest::SpanOptionsForRootKMEvents()
                                                 : KMDCalSpanRequest::SpanOptionsForKMEventOcurrences();
            // Events after this one are not looked at, so a read-only one among them is caught
            // only in the deleting loop.
            stop = true;
        }
    });
    if (readOnly) {
        runAlert(KMLocalizedString(QStringLiteral("Read Only")),
                 KMLocalizedString(QStringLiteral("Cannot Delete Read Only Items")),
                 {KMLocalizedString(QStringLiteral("OK"))}, km::AlertStyle::Warning);
        return std::nullopt;
    }
    // Remains 0 when no event asks for a span, and that value is then passed to the deletion and
    // the delegate.
    qint64 span = 0;
    if (spanOptions) {
        KMDCalSpanRequest request;
        request.setIsDeleteRequest(true);
        request.setMultipleEventsSelected(ids.size() > 1 || otherItems);
        request.setSpanOptions(*spanOptions);
        span = request.getSpan();
        // The controller is tested first, since no member may be touched once it is gone; -1 is
        // the cancelled question.
        if (!self || span == -1)
            return std::nullopt;
    }

    bool hasAttendees = false, hasGoogleAttendees = false;
    // A separate visit over all events, as the first one may have stopped early and the store may
    // have changed during the question.
    visitEvents(ids, [&](KMCalEvent *event, KMCalCalendarStore *, bool &) {
        if (event->hasAttendee() && !event->isEKMirror()) {
            hasAttendees = true;
            hasGoogleAttendees = hasGoogleAttendees || event->isGoogleEvent();
        }
    });
    bool askedAttendees = false;
    // Google events raise the question even when no meeting request can be sent from here, because
    // their notice is a flag on the event. For others it needs a registered sender; without one
    // the plain confirmation further down is used.
    if (hasGoogleAttendees || (hasAttendees && IMeetingRequests::canSend())) {
        askedAttendees = true;
        const int answer = NotifyAttendeesQuestion::askIfAttendeesShouldBeNotified(NotifyAttendeesQuestion::kDeletion);
        if (!self || answer == NotifyAttendeesQuestion::kCancel)
            return std::nullopt;
        // Declining to send does not end the deletion; only the cancel answer does.
        const bool send = answer == NotifyAttendeesQuestion::kSend;
        // Runs before anything is deleted, while the identifiers still resolve and the attendees
        // can be read.
        for (const AlmanderID &id : ids) {
            withEvent(id, [&](KMCalEvent *event, KMCalCalendarStore *store) {
                if (!event->hasAttendee() || event->isEKMirror())
                    return;
                const bool repeating = event->hasRecurrence();
                // For a repeating event the notice concerns the series, so the root item is used;
                // an event without one stands in for itself.
                auto *target = repeating ? dynamic_cast<KMCalEvent *>(event->toOne(u"rootItem")) : event;
                if (!target)
                    target = event;
                if (event->isGoogleEvent()) {
                    // The choice is saved on the event ahead of the deletion, and for a refusal
                    // too, so an earlier setting cannot remain.
                    target->setShouldSendEventNotifications(send);
                    store->saveChanges();
                } else if (send && IMeetingRequests::canSend()) {
                    IMeetingRequests::registered()->sendMeetingRequestForType(
                        {AlmanderID::AlmanderIDFromObject(target)},
                        repeating ? IMeetingRequests::kUpdateRequest : IMeetingRequests::kCancelRequest);
                }
            });
        }
    }

    // Either earlier question already let the user cancel, so this one is asked only when neither
    // appeared.
    if (!askedAttendees && !spanOptions) {
        // One event together with other selected items also counts as several, so the text does
        // not speak of a single event.
        const bool several = otherItems || ids.size() >= 2;
        const int answer = runAlert(
            KMLocalizedString(several ? QStringLiteral("Delete Items") : QStringLiteral("Delete Event")),
            KMLocalizedString(several ? QStringLiteral("Delete Items Text")
                                      : QStringLiteral("Are you sure you want to delete this event?")),
            {KMLocalizedString(QStringLiteral("OK")), KMLocalizedString(QStringLiteral("Cancel"))},
            km::AlertStyle::Warning);
        if (!self || answer != 0)
            return std::nullopt;
    }

    // Only what was deleted is reported: an element that no longer resolves, a read-only one the
    // first visit did not reach and a removal refused by its calendar or its save stay out.
    QList<AlmanderID> deleted;
    // Each identifier is looked up again. If an earlier deletion in this loop took a later event
    // with it, that identifier resolves to nothing and is skipped.
    for (const AlmanderID &id : ids) {
        withEvent(id, [&](KMCalEvent *event, KMCalCalendarStore *store) {
            if (!isEditableEvent(event)) {
                KM_LOG_INFO(QStringLiteral("Not deleting the read-only event %1").arg(id.stringValue()));
                return;
            }
            // Read before the deletion changes the event. A series edit may remove one occurrence
            // and leave the visited object in place, so isDeleted() is asked only of the others:
            // single events and mirrored ones.
            const bool seriesEdit = event->hasRecurrence() && !event->isEKMirror();
            deleteEventForSpanInStore(store, event, int(span));
            if (!seriesEdit && !event->isDeleted())
                return;
            // Each event is saved by itself. A failure is logged and keeps that identifier out of
            // the result, but the loop goes on with the next.
            if (const km::Error error = store->saveChanges(); !error.isNull()) {
                KM_LOG_ERROR(QStringLiteral("Deleting %1 failed: %2").arg(id.stringValue(), error.toString()));
                return;
            }
            deleted.append(id);
        });
    }
    // Called even when the list is empty, though not after a refusal or cancellation. Nothing but
    // a local is used afterwards, so the delegate may drop this controller in the call.
    if (EventRowMenuControllerDelegate *d = delegate())
        d->eventRowMenuControllerDidDeleteEventsWithSpan(this, deleted, span);
    return deleted;
}

// ---- duplicate, convert, template ----

void EventRowMenuController::duplicate(QObject *) { duplicateAndApplyAction({}); }

void EventRowMenuController::duplicateAndApplyAction(const EventBlock &block)
{
    // Every copy is made and saved in the store its original came from.
    visitEvents(selectedIdentifiers(), [&](KMCalEvent *event, KMCalCalendarStore *store, bool &) {
        KMCalEvent *copy = event->duplicateEventUsingStore(store);
        if (!copy)
            return;
        // Runs before the save, so that what the block changes is stored together with the copy.
        if (block)
            block(copy);
        store->saveChanges();
    });
}

void EventRowMenuController::convertToTask()
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    // Only the first event is converted; the menu offers the command for exactly one.
    const AlmanderID id = ids.first();
    bool editable = false;
    bool converted = false;
    withEvent(id, [&](KMCalEvent *event, KMCalCalendarStore *) {
        converted = bool(LVCalendarItemConversion::ConvertEventToTaskUsingStore(event, defaultCalendarStore()));
        // Noted during the visit because the event is not kept past it.
        editable = isEditableEvent(event);
    });
    if (!converted)
        return;
    // A read-only or travel original cannot be removed, so the question is skipped and the new
    // task is simply saved.
    if (!editable) {
        defaultCalendarStore()->saveChanges();
        return;
    }
    const QString kind = KMLocalizedString(QStringLiteral("Event"));
    const QString message = KMLocalizedString(QStringLiteral("Delete Original %@")).replace(QStringLiteral("%@"), kind);
    const QString informative =
        KMLocalizedString(QStringLiteral("DeleteAfterConversionQuestion")).replace(QStringLiteral("%@"), kind);
    const QStringList buttons{KMLocalizedString(QStringLiteral("Delete")), KMLocalizedString(QStringLiteral("Keep"))};
    // Captures the identifier by value and not this controller, because with a window the answer
    // may come after this method has returned. The event is then looked up anew, and if it is gone
    // nothing happens.
    auto deleteOriginal = [id](int button) {
        if (button != 0)
            return;
        withEvent(id, [](KMCalEvent *event, KMCalCalendarStore *store) {
            deleteEventForSpanInStore(store, event, 2);
            store->saveChanges();
        });
    };
    EventRowMenuControllerDelegate *d = delegate();
    if (QWidget *window = d ? d->delegateWindow() : nullptr) {
        km::AlertRequest request;
        request.window = window;
        request.style = km::AlertStyle::Warning;
        request.message = message;
        request.informativeText = informative;
        request.buttons = buttons;
        km::alertPrompter()->present(request, deleteOriginal);
        // The new task is saved whichever button is chosen; the answer concerns only the original.
        defaultCalendarStore()->saveChanges();
        return;
    }
    // Without a window the question is modal, so the original is handled before the final save.
    const int answer = runAlert(message, informative, buttons, km::AlertStyle::Warning);
    deleteOriginal(answer);
    defaultCalendarStore()->saveChanges();
}

void EventRowMenuController::makeTrigger()
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    withEvent(ids.first(), [](KMCalEvent *event, KMCalCalendarStore *store) { makeTemplateFromItemInStore(event, store); });
}

void EventRowMenuController::makeTemplateFromItemInStore(KMCalCalendarItem *item, KMCalCalendarStore *store)
{
    if (!item || !store)
        return;
    const QString title = item->title();
    // The highest number in use: 0 when no template begins with this title, 1 when one does
    // without a number.
    qint64 m = 0;
    if (!title.isEmpty()) {
        for (const km::ostore::ObjectRef<> &object :
             store->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMTemplate")))) {
            // For the title "Lunch" and the templates "Lunch" and "Lunch - 3", the first raises m
            // to 1. The second is 9 characters long, more than 5 + 3, and the text from position 8
            // gives 3, so the new suffix is " - 4".
            const QString other = object->value(u"title").toString();
            if (!other.startsWith(title))
                continue;
            m = std::max<qint64>(m, 1);
            if (other.contains(QStringLiteral(" - ")) && other.size() > title.size() + 3)
                m = std::max(m, leadingInteger(QStringView(other).mid(title.size() + 3)));
        }
    }
    // Created only after the count, so the new template does not find its own title among the
    // others.
    km::ostore::ObjectRef<KMTemplate> made = KMTemplate::createTemplate(item);
    if (!made)
        return;
    // Numbering starts at 2: with a single unnumbered namesake m is 1. Without a namesake the
    // title stays as it was made.
    if (m > 0)
        made->setTitle(QStringLiteral("%1 - %2").arg(made->title()).arg(m + 1));
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Saving the new template failed: %1").arg(error.toString()));
}

// ---- map ----

QUrl EventRowMenuController::mapURLForLocation(double latitude, double longitude, const QString &title,
                                               const QString &address)
{
    // Without an address there is no link, even when coordinates are known.
    if (address.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.openstreetmap.org"));
    QUrlQuery query;
    // Both values being 0 means that no position is stored; a place on the equator with a
    // longitude of 9.5 still counts as one. NaN differs from 0, so it enters this branch and is
    // refused by the next test.
    if (latitude != 0 || longitude != 0) {
        if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
            return {};
        url.setPath(QStringLiteral("/"));
        // Fixed notation with six decimals avoids exponents, and the decimal point does not follow
        // the user's locale: 52.5 becomes 52.500000.
        query.addQueryItem(QStringLiteral("mlat"), QString::number(latitude, 'f', 6));
        query.addQueryItem(QStringLiteral("mlon"), QString::number(longitude, 'f', 6));
    } else {
        // No geocoder here: the map service searches for the place itself.
        url.setPath(QStringLiteral("/search"));
        query.addQueryItem(QStringLiteral("query"), QStringLiteral("%1, %2").arg(title, address));
    }
    url.setQuery(query);
    return url;
}

void EventRowMenuController::mapLocation()
{
    const QList<AlmanderID> ids = selectedIdentifiers();
    if (ids.isEmpty())
        return;
    // Filled during the visit but opened after it, so no event is in use while the desktop handles
    // the link. It stays empty when the event, its location or a usable address is missing.
    QUrl url;
    withEvent(ids.first(), [&](KMCalEvent *event, KMCalCalendarStore *) {
        const km::ostore::ObjectList locations = event->toMany(u"locations");
        if (locations.isEmpty())
            return;
        // Further locations of the event are ignored.
        const auto *location = dynamic_cast<const KMLocation *>(locations.first().get());
        if (!location)
            return;
        QString address = location->value(u"locationDescription").toString();
        QString title = location->value(u"title").toString();
        // When no address was entered it is parsed from the title. The title is replaced in the
        // same step, so the search text takes both parts from one source.
        if (address.isEmpty() && location->canParseAddress()) {
            address = location->parsedAddressFromLocationTitle();
            title = location->parsedTitleFromLocationTitle();
        }
        const KMLocation::Coordinates c = location->locationCoordinates();
        url = mapURLForLocation(c.latitude, c.longitude, title, address);
    });
    // Covers all the cases above that produced no link, and lets nothing but https reach the
    // desktop.
    if (url.isEmpty() || url.scheme() != u"https")
        return;
    IDesktopOpener::openIfAllowed(url);
}

// ---- move to calendar ----

void EventRowMenuController::calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *, const AlmanderID &calendarID)
{
    // Asked again at the click, as the mover may have been removed since the menu was filled.
    if (!hasCalendarMover())
        return;
    // Copied: the mover may ask a question, in which the selection can change.
    const CalendarMover mover = calendarMover();
    // The list of identifiers is built once, before the first move, so a selection that changes
    // during a question does not affect the remaining moves.
    for (const AlmanderID &id : selectedIdentifiers())
        mover(calendarID, id);
}
