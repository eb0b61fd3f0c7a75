// Cloud records of folders (projects) and tasks, both ways.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "sync/SyncOperation.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QJsonDocument>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using namespace km::cloudfields;

namespace {

// Converts projects, tasks and task templates between store objects and cloud records. Tasks and
// templates share one block per direction, in which isTemplate picks the differing fields and
// defaults. Incoming blocks hold the sync operation weakly and lock it per call to reach the
// account and the objects named by UID; outgoing ones start from outgoingFrame and return an empty
// object when no record can be made. Completion follows the completion date, so percentages are
// derived from it or corrected by it, except for templates.
std::optional<km::Date> readDate(const QJsonObject &record, const char *key, bool inDefaultZone)
{
    return KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
        record.value(QLatin1String(key)), inDefaultZone ? std::optional(::cachedDefaultTimeZone()) : std::nullopt,
        std::nullopt);
}

// "completedDate": the record's, else the model's default.
void setCompletedDate(ManagedObject *object, const QJsonObject &record)
{
    // The fallback comes from the model and not from the object's present value, so a record
    // without compDate resets an earlier completion to the default.
    const std::optional<km::Date> fallback = dateOf(modelDefault(object, "completedDate"));
    const std::optional<km::Date> date = KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
        record.value(u"compDate"), std::nullopt, fallback);
    object->setValue(u"completedDate", KMCalCalendarItem::dateValue(date));
}

} // namespace

// ---- folders ----

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::projectAttributeUpdateBlock() const
{
    return [weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                    KMCalCalendarStore *store) {
        auto *project = dynamic_cast<KMProject *>(object);
        if (!project)
            return true;
        setText(object, record, "title", "title");
        setColorOrNone(object, record, "color", "itemColor");
        setNumber(object, record, "type", "typeInteger");
        // A record without contentType takes the model's default, or 0 if the model has none. The
        // outgoing record leaves the field out for 0.
        const QVariant contentDefault = modelDefault(object, "externalTypeInteger");
        object->setValue(u"externalTypeInteger",
                         qlonglong(jsonToIntWithDefault(record.value(u"contentType"),
                                                        isSet(contentDefault) ? contentDefault.toInt() : 0)));
        setNumber(object, record, "seq", "sequence");
        const std::shared_ptr<SyncOperation> op = weak.lock();
        // Without a live operation there is no account either, and the template lookup receives
        // null for both.
        ManagedObject *account = op ? op->syncAccountWithStore(store) : nullptr;
        object->setToOne(u"defaultKMTemplate",
                         jsonToTemplateWithUidFolderSyncAccountSyncOperationUsingStoreWithDefault(
                             record.value(u"defaultKMTemplate"), object, account, op.get(), store, nullptr));
        project->setDueDate(jsonToDateUsingTimeZoneWithDefault(record.value(u"dueDate"), std::nullopt,
                                                              dateOf(modelDefault(object, "endDate"))));
        setNumber(object, record, "autoComp", "automaticallyCompleteProjectWithLastTask");
        // Has to run before isCompleted() is asked, because a project's percentage is not read
        // from the record: it is 100 when completed and 0 otherwise.
        setCompletedDate(object, record);
        object->setValue(u"percentComplete", qlonglong(project->isCompleted() ? 100 : 0));
        setCreatedDateWhenMissing(object, record);
        return true;
    };
}

// Sends no percentage, as projectAttributeUpdateBlock derives one from the completion. An empty
// object means there is no record to send, either because the frame is empty or because the item
// is not a project.
KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingProject() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingProject", item, account);
        auto *project = dynamic_cast<KMProject *>(item);
        if (out.isEmpty() || !project)
            return QJsonObject();
        putDate(out, "createdDate", dateOf(item->value(u"createdDate")));
        putText(out, "title", item, "title");
        putNumber(out, "type", item, "typeInteger");
        putNumber(out, "seq", item, "sequence");
        if (const qint64 content = item->value(u"externalTypeInteger").toLongLong(); content != 0)
            out.insert(u"contentType", content);
        putReference(out, "defaultKMTemplate", item->toOne(u"defaultKMTemplate"), account);
        putDate(out, "dueDate", project->dueDate());
        // Three states are kept apart: unset leaves the field out, false is sent as 0 and true as
        // 1.
        if (const QVariant autoComp = item->value(u"automaticallyCompleteProjectWithLastTask"); isSet(autoComp))
            out.insert(u"autoComp", autoComp.toBool() ? 1 : 0);
        putDate(out, "compDate", dateOf(item->value(u"completedDate")));
        putColor(out, "color", item, "itemColor");
        return out;
    };
}

// ---- tasks ----

// Task templates (isTemplate) read the task record with their own defaults: no Inbox, no
// completion rule, notes and identifiers as they are, no colour.
KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::taskAttributeUpdateBlock() const
{
    return taskRecordUpdateBlock(false);
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::taskTemplateAttributeUpdateBlock() const
{
    return taskRecordUpdateBlock(true);
}

// Applies one task or template record, with isTemplate fixed when the block is made. The block
// keeps a bare this, so it must not run after the transformer is gone; the operation is held
// weakly. It returns false only at the start, before anything is written to the object.
KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::taskRecordUpdateBlock(bool isTemplate) const
{
    return [this, isTemplate, weak = m_syncOperation](ManagedObject *object, ManagedObject *, const QJsonObject &record,
                                                      KMCalCalendarStore *store) {
        auto *task = dynamic_cast<KMCalTask *>(object);
        const std::shared_ptr<SyncOperation> op = weak.lock();
        KMSyncAccount *account = op ? op->syncAccountWithStore(store) : nullptr;
        // Each step tolerates a null before it, so an ended operation, a missing account and a
        // missing calendar all reach the check below as a null calendar.
        ManagedObject *calendar = account ? account->toOne(u"defaultTaskCalendar") : nullptr;
        if (!task || !calendar) {
            KM_LOG_ERROR(
                QStringLiteral("[KMOnlineObjectTransformer %1]  Unable to find Default Task Calendar.  "
                               "Unable to create %2 from object dict: %3")
                    .arg(isTemplate ? u"taskTemplateAttributeUpdateBlock"_qs : u"taskAttributeUpdateBlock"_qs,
                         isTemplate ? u"Task Template"_qs : u"Task"_qs, compactJSON(record)));
            return false;
        }
        task->setCalendar(calendar);
        if (isTemplate)
            setText(object, record, "templateTitle", "templateTitle");
        setText(object, record, "title", "title");

        // A task whose record lacks startDateHasTime counts as having no start time, while a
        // template asks its model's default.
        const int startDefault = isTemplate ? modelDefault(object, "startDateIncludesTimeInteger").toInt() : 0;
        const bool startHasTime = jsonToIntWithDefault(record.value(u"startDateHasTime"), startDefault) != 0;
        task->setValue(u"startDateIncludesTimeInteger", startHasTime);
        // A start without a time is read in the default time zone, as it stands for a day there;
        // one with a time is read with no zone given. With startDateHasTime 1 the last argument is
        // therefore false.
        task->setStartDate(readDate(record, "startDate", !startHasTime));
        const QJsonValue dueHasTime = record.value(u"dueDateHasTime");
        // The record says whether there is a time and the task whether there is none, hence the
        // reversal: 1 gives allDay false and 0 gives true. A missing value gives true for a task,
        // through the default 0, but the model's isAllDay for a template. The result also picks
        // the zone for the due date.
        const bool allDay = isTemplate && (dueHasTime.isUndefined() || dueHasTime.isNull())
                                ? modelDefault(object, "isAllDay").toBool()
                                : jsonToIntWithDefault(dueHasTime, 0) == 0;
        task->setIsAllDay(allDay);
        task->setEndDate(readDate(record, "dueDate", allDay));

        setNumber(object, record, "recurrenceType", "recurrenceTypeInteger");
        object->setToOne(u"context", jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
                                         record.value(u"context"), QStringLiteral("KMContext"), op.get(), store, nullptr));
        ManagedObject *project = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
            record.value(u"project"), QStringLiteral("KMProject"), op.get(), store, nullptr);
        // A missing or unknown project puts a task into the Inbox, while a template stays without
        // one. A SyncOperationKMOnline supplies the Inbox through pageInbox; with another
        // operation, or none, it is looked up in the store.
        if (!project && !isTemplate) {
            const auto *online = dynamic_cast<const SyncOperationKMOnline *>(op.get());
            project = online ? online->pageInbox(store) : KMProject::InboxUsingCalendarStore(store);
        }
        object->setToOne(u"project", project);
        // With the empty default, a record without tags clears the ones the task had.
        object->setToMany(u"tags", jsonToOrderedSetWithUidsOfTypeSyncOperationUsingStoreWithDefault(
                                       record.value(u"tags"), QStringLiteral("KMTag"), op.get(), store, {}));
        setNumber(object, record, "seq", "sequence");
        setNumber(object, record, "type", "typeInteger");
        if (!isTemplate)
            setText(object, record, "externalIdentifier", "externalIdentifier");
        setNumber(object, record, "action", "actionInteger");
        setNumber(object, record, "flagged", "flaggedInteger");
        setNumber(object, record, "priority", "priorityInteger");
        // An absent fcPriority clears the value; the model's default is not consulted.
        const std::optional<QString> fc = jsonToStringWithDefault(record.value(u"fcPriority"), std::nullopt);
        object->setValue(u"FCPriority", fc ? QVariant::fromValue(KMCalFCPriority::fromString(*fc)) : QVariant());
        setNumber(object, record, "sensitivity", "sensitivity");
        QString note = textOrModelDefault(record, "note", object, "notes");
        // Line ends of a task's note are reduced to a line feed, so "a\r\nb" is stored as "a\nb".
        // A template keeps its text unchanged.
        if (!isTemplate)
            note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        task->setNotes(note);
        if (!isTemplate)
            setColorOrNone(object, record, "color", "itemColor");
        setIcon(object, record);
        setText(object, record, "url", "url");
        if (isTemplate)
            setNumber(object, record, "showInMenu", "showInMenu");
        // The else branch is needed for a task that has moved to the top level: without it the old
        // parent would stay.
        if (ManagedObject *parent = jsonToParentTaskWithUidChildTaskSyncOperationUsingStoreWithDefault(
                record.value(u"parent"), object, op.get(), store, nullptr))
            task->setParentTask(dynamic_cast<KMCalTask *>(parent));
        else
            task->setParentTask(nullptr);

        // The completion follows the record's date; percentages and alarms are set directly, so
        // that no completion logic (a repeating task's next occurrence) runs for a received state.
        const QVariant read = jsonToIntegerWithDefault(record.value(u"complete"), modelDefault(object, "percentComplete"));
        // A template takes the percentage as it stands and returns before the completion rules, so
        // it gets no completion date here and a percentage of 100 is kept.
        if (isTemplate) {
            object->setValue(u"percentComplete", qlonglong(read.toLongLong()));
            transformRecurrenceForItemUsingJsonWithStore(object, record.value(u"recurrence"), store);
            setCreatedDateWhenMissing(object, record);
            return true;
        }
        setCompletedDate(object, record);
        // Relies on the date set just before. A completed task gets 100 whatever percentage the
        // record holds, and its future notifications are cleared.
        if (task->isCompleted()) {
            object->setValue(u"percentComplete", qlonglong(100));
            task->clearFutureNotificationsUsingStore(store);
        } else {
            // For a task that is not completed, 100 would contradict the open state and becomes 0;
            // 40 stays 40.
            const qint64 percent = read.toLongLong();
            object->setValue(u"percentComplete", qlonglong(percent == 100 ? 0 : percent));
        }
        transformRecurrenceForItemUsingJsonWithStore(object, record.value(u"recurrence"), store);
        setCreatedDateWhenMissing(object, record);
        return true;
    };
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingTask() const
{
    return transformOutgoingTaskRecord(false);
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingTaskTemplate() const
{
    return transformOutgoingTaskRecord(true);
}

// Builds a task or template record from the item. The block captures isTemplate alone, so it does
// not depend on the transformer's lifetime. Empty tags, notes, URLs and a missing recurrence rule
// produce no field at all.
KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingTaskRecord(bool isTemplate)
{
    return [isTemplate](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        const char *operation = isTemplate ? "transformOutgoingTaskTemplate:" : "transformOutgoingTask";
        QJsonObject out = outgoingFrame(operation, item, account);
        auto *task = dynamic_cast<KMCalTask *>(item);
        if (out.isEmpty() || !task)
            return QJsonObject();
        putDate(out, "createdDate", dateOf(item->value(u"createdDate")));
        const ManagedObject *calendar = task->calendar();
        // A record has to name its calendar, so a task without one, or whose calendar has no UID
        // for this account, is not sent. The warning tells the two apart: "missing Calendar" for
        // the first, "missing Calendar UID" for the second.
        const QString calendarUID = calendar ? KMCalCalendarStore::UIDForItemSyncAccount(calendar, account) : QString();
        if (calendarUID.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer %1]  Failed transforming object "
                                       "(missing Calendar%2): %3")
                            .arg(QLatin1String(operation), calendar ? QStringLiteral(" UID") : QString(),
                                 item->objectID().uriString()));
            return QJsonObject();
        }
        out.insert(u"cal", calendarUID);
        if (isTemplate)
            putText(out, "templateTitle", item, "templateTitle");
        putText(out, "title", item, "title");
        putDate(out, "startDate", dateOf(item->value(u"startDateInternal")));
        putDecimalText(out, "startDateHasTime", item, "startDateIncludesTimeInteger");
        putDate(out, "dueDate", dateOf(item->value(u"endDateInternal")));
        // Reversed as in the update block: an all-day task sends "0" and a timed one "1". An unset
        // isAllDay sends no field.
        if (isSet(item->value(u"isAllDay")))
            out.insert(u"dueDateHasTime", task->isAllDay() ? QStringLiteral("0") : QStringLiteral("1"));
        putDecimalText(out, "recurrenceType", item, "recurrenceTypeInteger");
        putReference(out, "context", item->toOne(u"context"), account);
        putReference(out, "parent", item->toOne(u"parentTask"), account);
        putReference(out, "project", item->toOne(u"project"), account);
        const ObjectList tags = item->toMany(u"tags");
        if (!tags.isEmpty())
            out.insert(u"tags", QJsonArray::fromStringList(uidArrayForOrderedSetSyncAccountUsingStore(tags, account)));
        putNumber(out, "seq", item, "sequence");
        putNumber(out, "type", item, "typeInteger");
        if (!isTemplate)
            putText(out, "externalIdentifier", item, "externalIdentifier");
        putDecimalText(out, "action", item, "actionInteger");
        putDecimalText(out, "flagged", item, "flaggedInteger");
        putDecimalText(out, "priority", item, "priorityInteger");
        // Sent only if the stored value converts and has a text; the update block clears the
        // priority when the field is absent.
        if (const std::optional<KMCalFCPriority> fc = KMCalFCPriority::fromValue(item->value(u"FCPriority")))
            if (const QString text = fc->priorityString(); !text.isEmpty())
                out.insert(u"fcPriority", text);
        putDecimalText(out, "sensitivity", item, "sensitivity");
        if (const QString note = task->notes(); !note.isEmpty())
            out.insert(u"note", note);
        if (!isTemplate)
            putColor(out, "color", item, "itemColor");
        putText(out, "icon", item, "icon");
        if (const QString url = item->value(u"url").toString(); !url.isEmpty())
            out.insert(u"url", forceStringToSingleLine(url));
        if (isTemplate)
            putDecimalText(out, "showInMenu", item, "showInMenu");
        if (const KMCalRecurrenceRule *rule = task->recurrenceRule())
            out.insert(u"recurrence", recurrenceAsDict(*rule));
        // A template's completion date is treated as empty, so its stored percentage is sent even
        // if the object holds such a date.
        const QString completed = isTemplate ? QString() : dateToJson(dateOf(item->value(u"completedDate")));
        if (!completed.isEmpty()) {
            // The date and 100 go out together, because the update block turns a task's 100 into 0
            // when the task is not completed.
            out.insert(u"compDate", completed);
            out.insert(u"complete", QStringLiteral("100"));
        } else {
            putDecimalText(out, "complete", item, "percentComplete");
        }
        return out;
    };
}
