// The class-side paste of BXMenuController: new events and tasks from the copied items.
#include "app/BXMenuController.h"

#include "app/BXMenuControllerPasteboard.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/AlmanderIDSet.h"

#include <QSet>
#include <cmath>

using km::ostore::ManagedObject;

namespace {

// The finiteness test is needed for NaN, which compares unequal to kDistantFuture and would
// otherwise count as a chosen time.
bool timeWasChosen(double t) { return std::isfinite(t) && t != km::Date::kDistantFuture; }

// The identifiers of the copied items, each once, in their order on the clipboard: the
// snapshots' when there are any, else the bare identifiers.
QList<AlmanderID> pastedIdentifiers()
{
    const QStringList types = BXMenuControllerPasteboard::currentTypes();
    QList<AlmanderID> found;
    // The choice goes by the type alone: when the snapshot type is present but its archive yields
    // nothing, the result is empty even if identifiers are there too.
    if (types.contains(BXCalendarItemTransfer::kCalendarItemType)) {
        for (const BXCalendarItemPtr &item : BXMenuControllerPasteboard::currentItems())
            found.append(item->almanderID());
    } else if (types.contains(AlmanderID::kPasteboardType)) {
        found = BXMenuControllerPasteboard::currentIdentifiers();
    }
    QList<AlmanderID> identifiers;
    AlmanderIDSet seen;
    for (const AlmanderID &identifier : found) {
        // Copied A, null, B, A gives A, B: a repeated item keeps its first place and is pasted
        // once.
        if (!identifier.isNull() && seen.insert(identifier)) {
            identifiers.append(identifier);
        }
    }
    return identifiers;
}

// t moved by as many days as lie between the days of from and to. Dates without a time keep whole
// days: a fixed length in seconds would gain or lose a day where the clocks change.
double timeMovedByDaysBetween(const km::TimeZone &zone, double from, double to, double t)
{
    return timeByAddingDaysInTimeZone(long(daysBetweenInTimeZone(zone, to, from)), zone, t);
}

// A copy of one occurrence stands alone: its rule goes, and the rule row with it when no other
// event uses it.
void dropRecurrence(KMCalEvent *copy)
{
    // Taken before the link is cleared, because the copy no longer leads to its rule afterwards.
    ManagedObject *rule = copy->toOne(u"recurrenceRule");
    copy->setRecurrenceRuleFixRule(nullptr, false);
    // A rule still listed by other events stays, and a row already marked deleted is not deleted a
    // second time.
    if (rule && !rule->isDeleted() && rule->toMany(u"events").isEmpty())
        copy->context()->deleteObject(rule);
}

// The chosen day with the copy's time of day, in the default zone; same length.
void moveEventToDay(KMCalEvent *copy, double selectedTime)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    // The old start, end and length are read before the setters run, since the new end and the
    // rule update are worked out from them.
    const double oldStart = copy->startTime();
    const double oldEnd = copy->endTime();
    const double length = copy->duration();
    const double newStart = timeWithTimeOfDayFrom(zone, selectedTime, oldStart);
    copy->setStartTime(newStart);
    // A timed event from 9:00 to 10:30 keeps its 5400 seconds and ends at newStart + 5400. An
    // all-day event keeps its count of days instead, however many hours those days have.
    copy->setEndTime(copy->isAllDay() ? timeMovedByDaysBetween(zone, oldStart, oldEnd, newStart) : newStart + length);
    if (KMCalRecurrenceRule *rule = copy->recurrenceRule())
        rule->updateRuleFromOriginalTimeChangingTo(oldStart, newStart);
}

KMCalEvent *pastedEvent(KMCalEvent *source, KMCalCalendarStore *store, double selectedTime)
{
    const QString entity = source->isEKMirror() ? QStringLiteral("KMCalEventEK") : QStringLiteral("KMCalEvent");
    auto *copy = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity));
    if (!copy)
        return nullptr;
    copy->copyEventDataFromEvent(source);
    copy->setValue(u"readOnly", false);
    // A detached or non-root event loses the rule; a root event keeps it, so its copy repeats too.
    // This comes before the move, which would otherwise update a rule about to be dropped.
    if (copy->hasRecurrence() && (source->isDetached() || !source->isRootEvent()))
        dropRecurrence(copy);
    if (timeWasChosen(selectedTime))
        moveEventToDay(copy, selectedTime);
    return copy;
}

KMCalTask *pastedTask(KMCalTask *source, KMCalCalendarStore *store, double selectedTime)
{
    auto *copy = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
    if (!copy)
        return nullptr;
    copy->copyTaskDataFromTask(source);
    copy->setValue(u"readOnly", false);
    if (!timeWasChosen(selectedTime))
        return copy;
    const km::TimeZone zone = cachedDefaultTimeZone();
    const bool hasDue = source->dueDate().has_value();
    const bool hasStart = source->startDate().has_value();
    // With a due date, or with neither date, the due time moves to the chosen day; with a start
    // alone, the start moves. A task with neither date thus gains a due date and no start.
    if (hasDue || !hasStart) {
        const double oldStart = copy->startTime();
        const double oldDue = copy->dueTime();
        const double length = copy->duration();
        // A due date with a time keeps that time: due at 17:00 and a choice on the 12th give the
        // 12th at 17:00. Without a time, selectedTime goes in as it is.
        const double due = source->dueDateIncludesTime() ? timeWithTimeOfDayFrom(zone, selectedTime, oldDue) : selectedTime;
        copy->setDueTime(due);
        // For dates without times, a start on the 3rd and a due day on the 5th, pasted to the
        // 12th, give a start on the 10th. The due time is read back from the copy, so the start
        // follows the stored value.
        if (hasStart) {
            // A start without a time keeps its distance in days to the due day.
            copy->setStartTime(source->startDateIncludesTime() ? copy->dueTime() - length
                                                               : timeMovedByDaysBetween(zone, oldDue, oldStart, copy->dueTime()));
        }
    } else {
        copy->setStartTime(source->startDateIncludesTime() ? timeWithTimeOfDayFrom(zone, selectedTime, copy->startTime())
                                                           : selectedTime);
    }
    return copy;
}

// A failed save is logged and the paste goes on with the next item.
void saveAfterPaste(KMCalCalendarStore *store)
{
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Could not save the pasted item: %1").arg(error.toString()));
}

} // namespace

void BXMenuController::pasteBXItemsWithSelectedTime(double selectedTime)
{
    _pasteBXItemsWithSelectedTimeApplyTaskBlockApplyEventBlock(selectedTime, nullptr, nullptr);
}

void BXMenuController::pasteBXTasksWithSelectedTimeApplyBlock(double selectedTime, const TaskBlock &block)
{
    // Events on the clipboard are pasted too; they just get no block.
    _pasteBXItemsWithSelectedTimeApplyTaskBlockApplyEventBlock(selectedTime, block, nullptr);
}

void BXMenuController::pasteBXEventsWithSelectedTimeApplyBlock(double selectedTime, const EventBlock &block)
{
    _pasteBXItemsWithSelectedTimeApplyTaskBlockApplyEventBlock(selectedTime, nullptr, block);
}

void BXMenuController::_pasteBXItemsWithSelectedTimeApplyTaskBlockApplyEventBlock(double selectedTime,
                                                                                 const TaskBlock &taskBlock,
                                                                                 const EventBlock &eventBlock)
{
    // The clipboard supplies just the identifiers. The data comes from the objects in the store at
    // the time of the paste, not from the copied snapshots.
    const QList<AlmanderID> identifiers = pastedIdentifiers();
    if (identifiers.isEmpty())
        return;
    KMCalCalendarStoreLookups::fetchObjectsWithIDsAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), identifiers,
        [&](ManagedObject *object, KMCalCalendarStore *store, bool &) {
            if (auto *event = dynamic_cast<KMCalEvent *>(object)) {
                if (KMCalEvent *copy = pastedEvent(event, store, selectedTime)) {
                    // The block runs before the save, so its changes to the copy are stored with
                    // it.
                    if (eventBlock)
                        eventBlock(copy);
                    saveAfterPaste(store);
                }
            } else if (auto *task = dynamic_cast<KMCalTask *>(object)) {
                if (KMCalTask *copy = pastedTask(task, store, selectedTime)) {
                    if (taskBlock)
                        taskBlock(copy);
                    saveAfterPaste(store);
                }
            } else {
                // Both casts also fail on a null object, hence the test before its entity is read.
                KM_LOG_WARN(QStringLiteral("Tried to paste unknown object type: %1")
                                .arg(object && object->entity() ? object->entity()->name() : QStringLiteral("(null)")));
            }
        });
}
