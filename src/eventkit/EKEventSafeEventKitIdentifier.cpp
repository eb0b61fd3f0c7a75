/*
 * Gives each event a stable identifier and finds the system event again from it. The identifier is
 * worked out once and kept on the item, and its form depends on the calendar's source kind. The
 * lookup from a stored row follows the same split by kind, so the two must change together.
 */
#include "eventkit/EKEventSafeEventKitIdentifier.h"

#include "eventkit/EKMirrorHost.h"
#include "model/KMCalCalendarEK.h"
#include "platform/base/Log.h"

using namespace km::syscal;

namespace km::eventkit {

// An item with no calendar, or whose calendar has no source, counts as local.
int sourceKindOf(const EKCalendarItem &item)
{
    const EKCalendarPtr calendar = item.calendar();
    return (calendar && calendar->source()) ? calendar->source()->sourceType() : EKSourceTypeLocal;
}

// Runs the callback only when no identifier is kept yet, and falls back to the external identifier
// if it gives nothing. An empty result is not kept, so the next call tries again.
QString keptSafeIdentifier(const EKCalendarItem &item, const std::function<QString()> &computed)
{
    const QString kept = item.associatedValue(kEKCacheIdentifierKey).toString();
    if (!kept.isEmpty())
        return kept;
    QString identifier = computed();
    if (identifier.isEmpty()) {
        if (km::log::topicMask() != 0)
            KM_LOG_WARN(QStringLiteral("safeExternalCalendarIdentifier got a nil identifier.  Using "
                                       "calendarItemExternalIdentifier instead"));
        identifier = item.calendarItemExternalIdentifier();
        if (identifier.isEmpty()) {
            KM_LOG_ERROR(QStringLiteral("safeExternalCalendarIdentifier got nil calendarItemExternalIdentifier!"));
            return QString();
        }
    }
    // Keeping the identifier writes to an item received as const, so the item itself must not have
    // been created const.
    const_cast<EKCalendarItem &>(item).setAssociatedValue(kEKCacheIdentifierKey, identifier);
    return identifier;
}

QString safeExternalCalendarIdentifier(const EKEvent &event)
{
    return keptSafeIdentifier(event, [&event] {
        const int kind = sourceKindOf(event);
        if (kind == EKSourceTypeLocal || kind == EKSourceTypeBirthdays)
            return event.eventIdentifier();
        const QString external = event.calendarItemExternalIdentifier();
        return external.isEmpty() ? event.eventIdentifier() : external;
    });
}

std::shared_ptr<EKCalendarItem> _matchingEKEventUsingEKStoreEventExternalIdentifierAndCalendarIdentifier(
    const EKEventStore *store, const QString &eventExternalIdentifier, const QString &calendarIdentifier)
{
    if (!store || eventExternalIdentifier.isEmpty())
        return nullptr;
    const QList<std::shared_ptr<EKCalendarItem>> candidates =
        store->calendarItemsWithExternalIdentifier(eventExternalIdentifier);
    // A single candidate is returned without checking its calendar. With several, the first in the
    // wanted calendar wins, and if none is there the last one is used.
    if (candidates.size() > 1)
        for (const auto &candidate : candidates)
            if (candidate->calendar() && candidate->calendar()->calendarIdentifier() == calendarIdentifier)
                return candidate;
    return candidates.isEmpty() ? nullptr : candidates.last();
}

EKEventPtr EKEventForKMCalEventEK(const km::ostore::ManagedObject *row)
{
    EKMirrorHost *controller = EKMirrorHost::registered();
    if (!row || !controller)
        return nullptr;
    const QString identifier = row->value(u"externalIdentifier").toString();
    km::ostore::ObjectRef<> calendar = row->value(u"calendar").value<km::ostore::ObjectRef<>>();
    // An unsaved move has not reached the committed row: an event moved from calendar A to B is
    // still looked up through A. A row with a temporary ID has never been saved and so uses its
    // current calendar.
    if (row->hasChanges() && !row->objectID().isTemporary()) {
        const auto committed = row->committedValue(u"calendar").value<km::ostore::ObjectRef<>>();
        if (dynamic_cast<KMCalCalendarEK *>(committed.get())) {
            calendar = committed;
        } else {
            KM_LOG_WARN(QStringLiteral("EKEventFromStore:forKMCalEventEK got an unexpected result getting the committed "
                                       "calendar.  Reverting to old behavior and getting current calendar.  Has Changes: "
                                       "%1 | evtIdentifier: %2  |  Committed Cal: %3")
                            .arg(int(row->hasChanges()))
                            .arg(identifier, committed ? committed->value(u"title").toString() : QString()));
            KM_LOG_WARN(QStringLiteral("Now trying calendar: %1").arg(calendar ? calendar->value(u"title").toString() : QString()));
        }
    }
    auto *mirror = dynamic_cast<KMCalCalendarEK *>(calendar.get());
    const EKEventStore *store = controller->eventKitStore();
    EKEventPtr result;
    // A row without a usable calendar is treated as local, and the fallback below then gets an
    // empty calendar identifier.
    const int kind = mirror ? mirror->calendarSourceType() : EKSourceTypeLocal;
    if (kind == EKSourceTypeLocal || kind == EKSourceTypeBirthdays) {
        result = store->eventWithIdentifier(identifier);
        if (!result)
            KM_LOG_WARN(QStringLiteral("EKEventFromStore:forKMCalEventEK: got a nil result from eventWithIdentifier.  "
                                       "Attempting calendarItemWithExternalIdentifier."));
    }
    // The external lookup can return any kind of calendar item; the cast turns one that is not an
    // event into null.
    if (!result)
        result = std::dynamic_pointer_cast<EKEvent>(_matchingEKEventUsingEKStoreEventExternalIdentifierAndCalendarIdentifier(
            store, identifier, mirror ? mirror->externalIdentifier() : QString()));
    if (!result)
        KM_LOG_WARN(QStringLiteral("EKEventFromStore:forKMCalEventEK: will be returning a nil returnEvent!  Identifier: %1")
                        .arg(identifier));
    return result;
}

} // namespace km::eventkit
