// Task lists and tasks both ways: projects and tasks to Google Tasks v1 resources, and fetched
// lists and tasks applied to the store (conflicts by the server clock, etags, parents flattened to
// the top-level ancestor, positions queued for resequencing, the metadata block last). Messages go
// through their own store context: a page that ends in a terminal error is rolled back, they stay.
#include "sync/google/GoogleTasksObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/TimeZone.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleDates.h"
#include "sync/google/SyncOperationGoogleTasks.h"

using km::ostore::ManagedObject;

namespace km::google {
namespace {

// Builds the JSON for task lists and tasks that go to Google, and applies fetched ones to the
// store. An incoming resource is looked up by its id as a sync record and a local object; it is
// skipped when the local change is newer or its etag is already recorded, and otherwise updates
// the object or makes one. The record carries the state between runs: the etag, a modification
// time and, for tasks, a map with the parent and position last seen. A task's own fields are
// applied before its metadata block, which builds on them.
QString resourceText(const QJsonObject &o, const char *key) { return o.value(QLatin1StringView(key)).toString(); }

QString transformerLogPrefix(const char *method)
{
    return QStringLiteral("[GoogleTasksObjectTransformer %1]  ").arg(QLatin1String(method));
}

// The record's local modification plus the server clock offset is not earlier than Google's
// "updated": the local change is the newer one.
bool localIsNewer(const ManagedObject *record, const QString &updated, double differential)
{
    // Without a record, or when either time is missing or unreadable, the answer is false and the
    // local side does not win. Equal times count for the local side: a change at 1000 s with an
    // offset of 5 s holds against an update at 1005 s.
    if (!record)
        return false;
    const std::optional<km::Date> modified = KMCalTask::dateFrom(record->value(u"lastModified"));
    const std::optional<km::Date> remote = dateFromRFC3339(updated);
    if (!modified || !remote)
        return false;
    return modified->seconds() + differential >= remote->seconds();
}

QString cut(const QString &value, int limit, const char *field)
{
    if (value.size() <= limit)
        return value;
    KM_LOG_INFO(transformerLogPrefix("transformOutgoingTask:") +
                QStringLiteral("The %1 is cut to %2 characters (was %3)").arg(QLatin1String(field)).arg(limit).arg(value.size()));
    return GoogleTasksObjectTransformer::truncatedAtUTF16Boundary(value, limit);
}

} // namespace

QString GoogleTasksObjectTransformer::truncatedAtUTF16Boundary(const QString &value, int limit)
{
    if (value.size() <= limit)
        return value;
    // A high surrogate in the last kept place would lose its other half, so it is dropped too.
    // With limit 4, three letters and an emoji of two units are cut to the three letters. The test
    // of n keeps a limit of 0 from reading before the text.
    int n = limit;
    if (n > 0 && value.at(n - 1).isHighSurrogate())
        --n;
    return value.left(n);
}

// ---- outgoing ----

QJsonObject GoogleTasksObjectTransformer::transformOutgoingTasklist(const KMProject *project,
                                                                    const ManagedObject *syncInfo,
                                                                    KMCalCalendarStore *) const
{
    QJsonObject out;
    if (const QString uid = syncInfo ? syncInfo->value(u"uid").toString() : QString(); !uid.isEmpty())
        out.insert(QLatin1StringView("id"), uid);
    out.insert(QLatin1StringView("title"), project ? project->title() : QString());
    return out;
}

QJsonObject GoogleTasksObjectTransformer::transformOutgoingTask(const KMCalTask *task, const ManagedObject *syncInfo,
                                                                KMCalCalendarStore *store) const
{
    QJsonObject out;
    if (!task)
        return out;
    const KMSyncAccount *account = m_operation ? m_operation->syncAccountWithStore(store) : nullptr;
    if (const QString uid = syncInfo ? syncInfo->value(u"uid").toString() : QString(); !uid.isEmpty())
        out.insert(QLatin1StringView("id"), uid);
    out.insert(QLatin1StringView("title"), cut(task->title(), kMaximumTitleLength, "title"));

    const QString note = task->notes();
    if (account && account->value(u"syncMetaDataInNotes").toBool()) {
        const QString block = kMetaDataMarkerLine + noteMetaDataFromTask(task);
        // The block is kept whole: the note text gives way.
        const int room = std::max(0, kMaximumNotesLength - int(block.size()) - 1);
        // The 1 taken off the room is the line feed between note and block: a block of 300 units
        // leaves 8192 - 300 - 1 = 7891 for the note, and together they fill the limit exactly. The
        // bound of 0 keeps the cut from getting a negative length.
        QString kept = note;
        if (kept.size() > room)
            kept = cut(kept, room, "notes");
        out.insert(QLatin1StringView("notes"), kept.isEmpty() ? block : kept + u'\n' + block);
    } else if (!note.isEmpty()) {
        out.insert(QLatin1StringView("notes"), cut(note, kMaximumNotesLength, "notes"));
    }

    // The shift to GMT has its counterpart in adjustedFromGMT in transformIncomingTask, so the two
    // have to change together. A missing due date is sent as an explicit null rather than left
    // out.
    if (const std::optional<km::Date> due = task->dueDate())
        out.insert(QLatin1StringView("due"), rfc3339UTC(km::adjustedToGMT(*due)));
    else
        out.insert(QLatin1StringView("due"), QJsonValue::Null);

    // The completion date alone decides here, not the percentage, so status and completed cannot
    // disagree.
    if (const std::optional<km::Date> completed = KMCalTask::dateFrom(task->value(u"completedDate"))) {
        out.insert(QLatin1StringView("status"), QStringLiteral("completed"));
        out.insert(QLatin1StringView("completed"), rfc3339InZone(*completed, cachedDefaultTimeZone().qTimeZone()));
    } else {
        out.insert(QLatin1StringView("status"), QStringLiteral("needsAction"));
        out.insert(QLatin1StringView("completed"), QJsonValue::Null);
    }
    return out;
}

// ---- incoming ----

KMProject *GoogleTasksObjectTransformer::transformIncomingTasklist(const QJsonObject &tasklist,
                                                                   KMCalCalendarStore *store) const
{
    if (!m_operation || !store)
        return nullptr;
    KMSyncAccount *account = m_operation->syncAccountWithStore(store);
    if (!account)
        return nullptr;
    const QString id = resourceText(tasklist, "id");
    const QString kProject = QStringLiteral("KMProject");
    // Record and project are looked up separately, and either can be missing. Without a project a
    // new one is made even if a record exists, and setUIDForObjectStore then supplies the record
    // used from there on.
    ManagedObject *record = m_operation->syncInfoObjectForUIDClassTypeStore(id, kProject, store);
    auto *project = dynamic_cast<KMProject *>(m_operation->sourceObjectForUIDClassTypeStore(id, kProject, store));
    if (project && localIsNewer(record, resourceText(tasklist, "updated"), m_operation->serverTimeDifferential())) {
        KM_LOG_INFO(transformerLogPrefix("transformIncomingTasklist:") +
                    QStringLiteral("Local changes are more current, skipping Tasklist '%1' (UID = %2)")
                        .arg(resourceText(tasklist, "title"), id));
        return nullptr;
    }
    if (record && project && record->value(u"syncToken").toString() == resourceText(tasklist, "etag"))
        return nullptr;
    if (!project) {
        project = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, kProject));
        if (!project)
            return nullptr;
        account->addToMany(u"projects", project);
        record = m_operation->setUIDForObjectStore(id, project, store);
        // Set just when the project is made, so a type changed locally later is not overwritten by
        // the next fetch.
        if (account->value(u"sequentialProjects").toBool())
            project->setType(1);
    }
    // The first list applied while the account has no default folder becomes that folder; later
    // ones leave it alone.
    if (!account->toOne(u"defaultFolder"))
        account->setToOne(u"defaultFolder", project);
    const QString title = resourceText(tasklist, "title");
    project->setTitle(title.isEmpty() ? KMLocalizedString(QStringLiteral("Untitled")) : title);
    if (record) {
        // The etag lets the next fetch of the same version be skipped. The time beside it comes
        // from the local clock, which is why localIsNewer adds the server offset before comparing
        // it with Google's time.
        record->setValue(u"syncToken", resourceText(tasklist, "etag"));
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    }
    return project;
}

KMCalTask *GoogleTasksObjectTransformer::newIncomingTask(const QString &id, const QString &title,
                                                         KMSyncAccount *account, KMProject *localTasklist,
                                                         KMCalCalendarStore *store,
                                                         ManagedObject **record) const
{
    // The calendar is checked before anything is inserted, so this failure leaves no half-made
    // task in the store.
    ManagedObject *calendar = account->toOne(u"defaultTaskCalendar");
    if (!calendar) {
        KM_LOG_ERROR(
            transformerLogPrefix("transformIncomingTask:") +
            QStringLiteral("Cannot find Default Task Calendar.  Cannot create Task '%1'").arg(title));
        m_operation->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            KMLocalizedString(QStringLiteral("Task Update Failed")),
            KMLocalizedString(QStringLiteral("No Default Calendar Error")),
            SyncOperationGoogleTasks::kErrorDomain, SyncOperationGoogleTasks::ErrorNoDefaultCalendar, true, 3,
            nullptr);
        return nullptr;
    }
    auto *task = dynamic_cast<KMCalTask *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
    if (!task)
        return nullptr;
    task->setToOne(u"calendar", calendar);
    if (localTasklist)
        task->setToOne(u"project", localTasklist);
    *record = m_operation->setUIDForObjectStore(id, task, store);
    return task;
}

void GoogleTasksObjectTransformer::setIncomingParent(KMCalTask *task, const QString &parentID,
                                                     const QString &title, QVariantMap &x,
                                                     KMCalCalendarStore *store) const
{
    // An empty parent id means the task is at the top level at Google. The remembered parent goes
    // together with the local one, so that x does not name a parent the task no longer has.
    if (parentID.isEmpty()) {
        if (task->parentTask()) {
            task->setParentTask(nullptr);
            x.remove(SyncOperationGoogleTasks::kLastGoogleTaskParent);
            x.remove(SyncOperationGoogleTasks::kLastLocalTaskParent);
        }
        return;
    }
    auto *parent = dynamic_cast<KMCalTask *>(
        m_operation->sourceObjectForUIDClassTypeStore(parentID, QStringLiteral("KMCalTask"), store));
    // The task keeps the parent it has and x stays as it was; the caller goes on with the
    // remaining fields.
    if (!parent) {
        m_operation->logSyncAlertWithTitleTextStore(
            KMLocalizedString(QStringLiteral("Cannot Find Parent Task")),
            KMLocalizedString(QStringLiteral("Cannot Find Parent Task Error")).arg(title), nullptr);
        KM_LOG_INFO(transformerLogPrefix("transformIncomingTask:") +
                    QStringLiteral("Unable to find parent task (id=%1) for task '%2'").arg(parentID, title));
        return;
    }
    // The climb keeps the local tree one level deep: if the Google parent is C, under B, under A,
    // the task goes under A. The id kept in x is still that of C, the parent Google reported.
    for (KMCalTask *up = parent->parentTask(); up; up = up->parentTask())
        parent = up;
    // The climb can end at the task itself, when its Google parent is locally one of its own
    // subtasks. Setting it would make the task its own parent.
    if (parent == task)
        return;
    task->setParentTask(parent);
    x.insert(SyncOperationGoogleTasks::kLastGoogleTaskParent, parentID);
    // A parent made in this page has a temporary id: its URI is written after the save.
    if (!parent->objectID().isTemporary())
        x.insert(SyncOperationGoogleTasks::kLastLocalTaskParent, parent->objectID().uriString());
    else
        x.remove(SyncOperationGoogleTasks::kLastLocalTaskParent);
}

KMProject *GoogleTasksObjectTransformer::transformIncomingTask(const QJsonObject &gtask, const QJsonObject &tasklist,
                                                               KMProject *localTasklist, KMCalCalendarStore *store) const
{
    if (!m_operation || !store)
        return nullptr;
    const QString id = resourceText(gtask, "id");
    const QString kTask = QStringLiteral("KMCalTask");
    ManagedObject *record = m_operation->syncInfoObjectForUIDClassTypeStore(id, kTask, store);
    auto *task = dynamic_cast<KMCalTask *>(m_operation->sourceObjectForUIDClassTypeStore(id, kTask, store));
    // A task of ours whose insert reply did not come: the local task, not a second one.
    if (!record)
        if (ManagedObject *linked = m_operation->takeUnconfirmedInsert(resourceText(tasklist, "id"), gtask, store)) {
            // The record is taken over together with its task, so the code below updates that task
            // and writes the etag to this record.
            record = linked;
            task = dynamic_cast<KMCalTask *>(linked->toOne(u"sourceObject"));
        }
    const QString title = resourceText(gtask, "title");
    // A deletion is handled before the times are compared, so it also removes a task with newer
    // local changes. For a task unknown here there is nothing to delete.
    if (gtask.value(QLatin1StringView("deleted")).toBool()) {
        if (task)
            KMCalCalendarStoreLookups::deleteObjects(store, {km::ostore::ObjectRef<>(task)});
        return nullptr;
    }
    // A task not yet known here is ignored when it has neither title nor due date, even if it has
    // notes. A known task in the same state goes on and can be updated.
    if (!task && title.isEmpty() && resourceText(gtask, "due").isEmpty())
        return nullptr;
    if (task && localIsNewer(record, resourceText(gtask, "updated"), m_operation->serverTimeDifferential())) {
        KM_LOG_INFO(transformerLogPrefix("transformIncomingTask:") +
                    QStringLiteral("Local changes are more current, skipping Task '%1' (UID = %2)").arg(title, id));
        return nullptr;
    }
    if (task && record && record->value(u"syncToken").toString() == resourceText(gtask, "etag"))
        return nullptr;
    KMSyncAccount *account = m_operation->syncAccountWithStore(store);
    if (!account)
        return nullptr;
    // This is a working copy: setIncomingParent and the position code below change it, and the
    // changes are lost unless it is written back to the record at the end.
    QVariantMap x = record ? record->value(u"xProperties").toMap() : QVariantMap();

    if (!task) {
        task = newIncomingTask(id, title, account, localTasklist, store, &record);
        if (!task)
            return nullptr;
        x = record ? record->value(u"xProperties").toMap() : QVariantMap();
    }

    task->setTitle(title.isEmpty() ? KMLocalizedString(QStringLiteral("Untitled")) : title);
    const QString notes = resourceText(gtask, "notes");
    // The block is stripped even when the account does not sync it, so its JSON does not show up
    // in the local note.
    task->setNotes(notes.isEmpty() ? QString() : noteFromNoteString(notes));

    if (const std::optional<km::Date> due = dateFromRFC3339(resourceText(gtask, "due"))) {
        task->setDueDateIncludesTime(false);
        task->setDueDate(km::adjustedFromGMT(*due));
    } else {
        task->setDueDate(std::nullopt);
    }
    if (resourceText(gtask, "status") == QLatin1String("completed")) {
        if (const std::optional<km::Date> completed = dateFromRFC3339(resourceText(gtask, "completed")))
            task->ManagedObject::setValue(u"completedDate", QVariant::fromValue(*completed));
        task->setPercentComplete(100);
    }

    setIncomingParent(task, resourceText(gtask, "parent"), title, x, store);

    const QString position = resourceText(gtask, "position");
    // Positions are compared as text for a difference, not for order. A task seen for the first
    // time has no stored position, so it queues its project too.
    if (position != x.value(SyncOperationGoogleTasks::kLastGoogleTaskPosition).toString())
        if (KMProject *project = task->project())
            m_operation->addProjectForResequencing(project->objectID().uriString());
    x.insert(SyncOperationGoogleTasks::kLastGoogleTaskPosition, position);

    // The block comes last because it refines what was set above: a due day of 5 March with a DT
    // of 2024:3:5:9:7 becomes 09:07 GMT on that day. Read earlier, that time would be overwritten
    // by the plain day.
    if (account->value(u"syncMetaDataInNotes").toBool() && !notes.isEmpty())
        if (const QString block = metaDataFromNoteString(notes); !block.isEmpty())
            populateTaskFromNoteMetaData(task, block);

    if (record) {
        record->setValue(u"syncToken", resourceText(gtask, "etag"));
        record->setValue(u"xProperties", x);
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    }
    // The task's own project goes before the list passed in, since a known task may sit in another
    // project; the passed list is used when the task has none.
    return task->project() ? task->project() : localTasklist;
}

} // namespace km::google
