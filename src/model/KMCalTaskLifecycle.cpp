// The task's life in its context: insertion defaults, fetch, refresh and fault, the counters its
// relationships keep, deletion, and the business-logic object.
#include "model/KMCalTask.h"

#include "model/KMContext.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

constexpr qlonglong kInsertedSequence = 32267;

// A context without a store counts as not merging, so the task's normal bookkeeping goes on.
bool storeIsMerging(const ManagedObject *object)
{
    const KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(object->context());
    return store && store->currentAction() == CalendarStoreCurrentActionMerge;
}

} // namespace

KMCalTask::KMCalTask() = default;
KMCalTask::~KMCalTask() = default;

void KMCalTask::awakeFromInsert()
{
    KMCalCalendarItem::awakeFromInsert();
    // The counters start from whatever the relationships hold at insertion. Later changes to
    // alarms, locations and notesInfo are followed by relationshipDidChange; hasRecurrenceInternal
    // and childCountInternal are not updated there.
    setPrimitiveValue(u"alarmCountInternal", qlonglong(countOf(u"alarms")));
    setPrimitiveValue(u"hasRecurrenceInternal", qlonglong(toOne(u"recurrenceRule") ? 1 : 0));
    setPrimitiveValue(u"createdDate", dateValue(km::Date::now()));
    setPrimitiveValue(u"typeInteger", qlonglong(0));
    setPrimitiveValue(u"isAllDay", true);
    setPrimitiveValue(u"childCountInternal", qlonglong(countOf(u"subTasks")));
    ManagedObject::setValue(u"locationCountInternal", qlonglong(countOf(u"locations")));
    ManagedObject::setValue(u"notesInfoCountInternal", qlonglong(toOne(u"notesInfo") ? 1 : 0));
    _setInitialRootItem();
    setPrimitiveValue(u"sequence", kInsertedSequence);
    // A UID that is already present is kept; one is generated only when the task asks for it and
    // has none.
    if (assignUIDOnInsert() && primitiveValue(u"uid").toString().isEmpty())
        setPrimitiveValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
    _attachBusinessLogicProperty();
    _addKeyPathObservers();
}

// The business-logic object survives a refresh and is only pointed at the task again; the
// observers are added anew.
void KMCalTask::awakeFromRefresh()
{
    KMCalCalendarItem::awakeFromRefresh();
    _attachBusinessLogicProperty();
    _addKeyPathObservers();
}

// Only the alarm observer is removed here. The business-logic object stays, and businessLogic()
// attaches it again when it is next asked for while the task is a fault.
void KMCalTask::willTurnIntoFault()
{
    KMCalCalendarItem::willTurnIntoFault();
    _removeAlarmObserver();
}

// A task starts as the root of its own tree; a root that is already set is left alone.
void KMCalTask::_setInitialRootItem()
{
    if (!toOne(u"rootItem"))
        setToOne(u"rootItem", this);
}

void KMCalTask::_attachBusinessLogicProperty()
{
    if (!m_businessLogic)
        m_businessLogic = std::make_unique<KMCalTaskBusinessLogic>();
    m_businessLogic->setRepresentedTask(this);
}

// Does not return null: a missing object is created on demand, and for a fault the represented
// task is set again first.
KMCalTaskBusinessLogic *KMCalTask::businessLogic()
{
    if (isFault() || !m_businessLogic)
        _attachBusinessLogicProperty();
    return m_businessLogic.get();
}

// Takes ownership and destroys the previous object, so pointers from businessLogic() become
// invalid. The represented task is not set here. After a null argument the next businessLogic()
// call builds a new object.
void KMCalTask::setBusinessLogic(std::unique_ptr<KMCalTaskBusinessLogic> logic)
{
    m_businessLogic = std::move(logic);
}

void KMCalTask::relationshipDidChange(const km::ostore::RelationshipChange &change)
{
    KMCalCalendarItem::relationshipDidChange(change);
    // The base class has seen the change by now; only the task's own bookkeeping is skipped while
    // observers are not registered, during a migration, or for a task that is neither inserted nor
    // updated.
    if (!m_observersRegistered || KMCalCalendarStore::MigrationIsInProgress() || !(isInserted() || isUpdated()))
        return;
    // Nothing while changes saved elsewhere are merged in: the saving side did this work.
    if (storeIsMerging(this))
        return;
    if (change.key == QLatin1String("alarms")) {
        setPrimitiveValue(u"alarmCountInternal", qlonglong(countOf(u"alarms")));
        // A pure insertion removes nothing. Any other kind of change goes on to delete the removed
        // alarms, skipping those already deleted.
        if (change.kind == km::ostore::ChangeKind::Insertion)
            return;
        // An alarm taken out of the task does not survive it.
        for (const ObjectRef<> &alarm : change.removed)
            if (!alarm->isDeleted())
                context()->deleteObject(alarm.get());
    } else if (change.key == QLatin1String("locations")) {
        setPrimitiveValue(u"locationCountInternal", qlonglong(countOf(u"locations")));
    } else if (change.key == QLatin1String("notesInfo")) {
        setPrimitiveValue(u"notesInfoCountInternal", qlonglong(toOne(u"notesInfo") ? 1 : 0));
    }
}

void KMCalTask::prepareForDeletion()
{
    // Migration and merging skip the task's own cleanup, which would otherwise create deletion
    // records and remove attachment files. The base class still gets its call below.
    if (!KMCalCalendarStore::MigrationIsInProgress() && !storeIsMerging(this))
        _myPrepareForDeletion(KMCalCalendarStore::storeReferenceForContext(context()));
    KMCalCalendarItem::prepareForDeletion();
}

void KMCalTask::_myPrepareForDeletion(KMCalCalendarStore *store)
{
    // A reminder takes a path of its own: no deletion records, no attachment cleanup and no
    // next-action update. Its system counterpart is marked for deletion on save, except when the
    // store is itself in an EventKit controller operation.
    if (isEKReminder()) {
        if (store && !store->isEventKitControllerOperation())
            KMCalCalendarStoreLookups::deleteReminderForTaskOnSave(store, this);
        return;
    }
    // Stays empty when there is no store or no set of accounts to ignore, so no account is left
    // out of the deletion records.
    QList<km::ostore::ObjectID> ignored;
    if (store && store->syncAccountsToIgnoreObjectIds())
        ignored = store->syncAccountsToIgnoreObjectIds()->values();
    createDeletedItemRecordsIgnoringSyncAccounts(ignored);
    deleteAllAttachmentFiles();
    if (auto *taskContext = dynamic_cast<KMContext *>(toOne(u"context")))
        taskContext->_flagLocationForAlarmUpdate();
    _updateNextActionForProject();
}

// A task being deleted gets no Inbox, title or icon repairs, and neither does one saved during a
// migration.
void KMCalTask::willSave()
{
    KMCalCalendarItem::willSave();
    if (!isDeleted() && !KMCalCalendarStore::MigrationIsInProgress())
        _myWillSave();
}

void KMCalTask::_myWillSave()
{
    // Projects and templates are never filed into the Inbox.
    if (!toOne(u"project") && entity()->name() == QLatin1String("KMCalTask")) {
        // The Inbox is linked only if it lives in the same context as the task; otherwise the task
        // is saved without a project.
        if (KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context()))
            if (KMProject *inbox = KMProject::InboxUsingCalendarStore(store); inbox && inbox->context() == context())
                setToOne(u"project", inbox);
    }
    if (value(u"title").toString().isEmpty())
        setPrimitiveValue(u"title", KMLocalizedString(QStringLiteral("New Task")));
    // iconString is derived from these three fields and recomputed only when one of them changed.
    // If _fullIconString comes to depend on another field, its key belongs in this condition, or
    // the saved text goes stale.
    if (isKeyChanged(u"icon") || isKeyChanged(u"tags") || isKeyChanged(u"calendar"))
        setPrimitiveValue(u"iconString", _fullIconString());
}
