// Events left under a mirrored calendar without a file: written to the calendar's folder, or moved
// to the program's own default event calendar when the folder does not take them, so that nothing
// typed stays as a row that no view shows.
#include "eventkit/EventKitController.h"

#include "eventkit/KMCalEventEK.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMCalEvent.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

bool isOwnEventCalendar(KMCalCalendarStore *store, ManagedObject *calendar)
{
    const auto *own = dynamic_cast<KMCalCalendar *>(calendar);
    return own && !own->isDeleted() && !own->isKindOfEntity(u"KMCalCalendarEK") && !own->isTravelCalendar() &&
           KMCalCalendarStoreDefaultCalendars::isEditableDefault(store, own);
}

// The default event calendar when it is one of the program's own, else the first own calendar
// that can take events (the sample calendar made when there is none).
ManagedObject *ownDefaultEventCalendar(KMCalCalendarStore *store)
{
    using Defaults = KMCalCalendarStoreDefaultCalendars;
    if (ManagedObject *calendar = Defaults::defaultEventCalendar(store); isOwnEventCalendar(store, calendar))
        return calendar;
    const auto first = [store]() -> ManagedObject * {
        KMFetchRequest request(QStringLiteral("KMCalCalendar"));
        for (const ObjectRef<> &calendar : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request))
            if (isOwnEventCalendar(store, calendar.get()))
                return calendar.get();
        return nullptr;
    };
    if (ManagedObject *calendar = first())
        return calendar;
    Defaults::createSampleCalendars(store);
    return first();
}

} // namespace

ManagedObject *EventKitController::moveStrandedEventToOwnCalendar(ManagedObject *row, KMCalCalendarStore *store)
{
    auto *event = dynamic_cast<KMCalEvent *>(row);
    km::ostore::Context *context = store ? store->managedObjectContext() : nullptr;
    ManagedObject *calendar = context && event ? ownDefaultEventCalendar(store) : nullptr;
    if (!calendar)
        return nullptr;
    ObjectRef<KMCalEvent> copy = context->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    if (!copy)
        return nullptr;
    copy->copyEventDataFromEvent(event, true);
    copy->setToOne(u"calendar", calendar);
    copy->setToOne(u"rootItem", copy.get());
    context->deleteObject(event);
    return copy.get();
}

QString EventKitController::movedEventsText(const QStringList &titles, const QString &calendarTitle)
{
    if (titles.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &title : titles)
        quoted << QStringLiteral("\u201C%1\u201D").arg(title);
    return KMLocalizedString(QStringLiteral("Kept in %1: %2"))
        .arg(QStringLiteral("\u201C%1\u201D").arg(calendarTitle), quoted.join(QStringLiteral(", ")));
}

QStringList EventKitController::moveStrandedEventsToOwnCalendar(const ObjectList &rows, KMCalCalendarStore *store,
                                                                QString *calendarTitle)
{
    QStringList moved;
    if (!store)
        return moved;
    // The copies are the program's own events: saved as any other edit, for sync too.
    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(false);
    for (const ObjectRef<> &row : rows) {
        if (!row || row->isDeleted())
            continue;
        const QString title = row->value(u"title").toString();
        ManagedObject *copy = moveStrandedEventToOwnCalendar(row.get(), store);
        if (!copy) {
            KM_LOG_ERROR(QStringLiteral("EventKitController: the event \u201C%1\u201D has no calendar to go to").arg(title));
            continue;
        }
        moved << title;
        if (calendarTitle)
            *calendarTitle = copy->toOne(u"calendar")->value(u"title").toString();
    }
    if (!moved.isEmpty())
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("EventKitController: the moved events could not be saved: %1").arg(error.toString()));
    store->setIsEventKitControllerOperation(wasMarked);
    return moved;
}

EventKitController::StrandedRepair EventKitController::repairStrandedItemsUsingStore(KMCalCalendarStore *store)
{
    StrandedRepair result;
    if (!store || !m_eventKitStore || !enabledEvents())
        return result;
    KMFetchRequest request(QStringLiteral("KMCalEventEK"));
    request.predicate = km::pred::Predicate::parse(u"externalIdentifier == nil OR externalIdentifier == ''", {});
    const ObjectList rows = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    if (rows.isEmpty())
        return result;

    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(true);
    ObjectList refused;
    for (const ObjectRef<> &ref : rows) {
        auto *event = dynamic_cast<KMCalEventEK *>(ref.get());
        if (!event || event->isDeleted())
            continue;
        auto *mirror = dynamic_cast<KMCalCalendarEK *>(event->toOne(u"calendar"));
        km::Error error;
        if (mirror && mirror->ekCalendar() &&
            event->saveChangesToEKStoreSpanCommit(m_eventKitStore.get(), km::syscal::EKSpanFutureEvents, true, &error) &&
            !event->externalIdentifier().isEmpty()) {
            KM_LOG_INFO(QStringLiteral("EventKitController: wrote the stranded event \u201C%1\u201D to %2")
                            .arg(event->title(), mirror->title()));
            ++result.written;
            continue;
        }
        KM_LOG_WARN(QStringLiteral("EventKitController: the stranded event \u201C%1\u201D could not be written: %2")
                        .arg(event->title(), error.isNull() ? QStringLiteral("its calendar is gone") : error.toString()));
        refused << ref;
    }
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("EventKitController: the repaired events could not be saved: %1").arg(error.toString()));
    store->setIsEventKitControllerOperation(wasMarked);
    QString movedTo;
    const QStringList moved = moveStrandedEventsToOwnCalendar(refused, store, &movedTo);
    result.moved = int(moved.size());
    if (!moved.isEmpty()) {
        km::unotify::UserNotification alert;
        alert.identifier = kStrandedItemsMovedAlertIdentifier;
        alert.title = KMLocalizedString(QStringLiteral("Events could not be written to their system calendar"));
        alert.informativeText = movedEventsText(moved, movedTo);
        KM_LOG_WARN(QStringLiteral("EventKitController: %1: %2").arg(alert.title, alert.informativeText));
        if (auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter())
            center->deliverNotification(alert);
    }
    return result;
}
