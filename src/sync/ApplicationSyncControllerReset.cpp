// The flows that prepare an account's local data for a first sync: erase it (but what another
// account syncs too), merge it (drop only the local copies the server has), or mark it all unsynced.
// Each flow writes a backup first and makes its changes in one save of a temporary store on the
// store's background queue, so a flow cut short leaves the database as it was.
#include "sync/ApplicationSyncController.h"

#include "app/AlmanderState.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "store/IBackup.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "sync/SyncOperation.h"

#include <QCoreApplication>
#include <thread>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Requests = KMCalCalendarStoreFetchRequests;

namespace {

constexpr int kBatchSize = 50;
// Counted per list, not across the whole flow: each kind of object starts again at index 0.
constexpr int kProgressEvery = 10;

// Gives the thread's pending work a moment: the main thread's events for up to a millisecond; a
// store queue thread has no event loop and only yields.
void runCurrentRunLoopBriefly()
{
    // Processing events can run other handlers in the middle of a deletion loop. A flow started
    // from one of them is turned away by m_resetFlowRunning.
    if (km::MainThreadWait::isMainThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    else
        std::this_thread::yield();
}

// Ends a flow whose store block was dropped unrun (the database closed meanwhile).
struct DropGuard {
    // Called at most once, from the destructor. The guard is held through a shared_ptr because a
    // block may be copied; with a guard by value, each destroyed copy would report a drop of its
    // own.
    std::function<void()> onDrop;
    bool ran = false;
    ~DropGuard()
    {
        if (!ran && onDrop)
            onDrop();
    }
};

km::Error writeBackup()
{
    // A missing backup service is returned as an error like a failed archive, so callers have one
    // failure path to handle.
    km::store::IBackup *backup = km::store::IBackup::registered();
    if (!backup)
        return km::Error::make(QStringLiteral("KMBackupErrorDomain"), 3, QStringLiteral("no backup service"));
    return backup->archiveDatabase(false, true, true);
}

void alertUnchanged(const QString &title, const QString &reason)
{
    // The reason takes the place of %@ in the translated text, so a translation has to keep that
    // placeholder or the user never sees the reason.
    SyncOperation::showAlertBoxWithMessageTitle(
        KMLocalizedString(QStringLiteral("The local data of this account was not changed: %@")).replace(QStringLiteral("%@"), reason),
        title);
}

ObjectList fetch(KMCalCalendarStore *store, const QString &entity, bool subEntities, const km::pred::Predicate &predicate)
{
    km::ostore::FetchRequest request(entity);
    request.includesSubentities = subEntities;
    request.predicate = predicate;
    request.fetchBatchSize = kBatchSize;
    km::Error error;
    ObjectList found = store->managedObjectContext()->fetch(request, &error);
    if (error)
        KM_LOG_ERROR(QStringLiteral("eraseLocalAndSync: fetching %1 failed: %2").arg(entity, error.toString()));
    return found;
}

ObjectList fetch(KMCalCalendarStore *store, km::ostore::FetchRequest request)
{
    request.fetchBatchSize = kBatchSize;
    return store->managedObjectContext()->fetch(request);
}

ObjectList objectsOnCalendar(KMCalCalendarStore *store, const QString &entity, bool subEntities, const ManagedObject *calendar)
{
    return fetch(store, entity, subEntities, Requests::parse(u"calendar == %@", {Requests::object(calendar)}));
}

bool isSameObject(const ManagedObject *a, const ManagedObject *b)
{
    // Compares object IDs, not addresses, and answers false when either side is null, even if both
    // are. A sync record without an account therefore never matches the account being reset.
    return a && b && a->objectID() == b->objectID();
}

// Whether the flow deletes the object: never when a record of another account (or of none) holds
// it; erasing deletes the rest but templates; otherwise only what the server has (a record of the
// account with a uid).
bool shouldDelete(const ManagedObject *object, const ManagedObject *account, bool merge)
{
    // Objects can be reached more than once, for example through several sync records, so one that
    // is already deleted is passed over here.
    if (!object || object->isDeleted())
        return false;
    bool serverHasIt = false;
    // An entity without a syncInfo relationship has no records to look at: a merge keeps such an
    // object, an erase deletes it unless it is a template.
    if (object->entity()->relationship(u"syncInfo"))
        for (const ObjectRef<> &record : object->toMany(u"syncInfo")) {
            if (!record || record->isDeleted())
                continue;
            // One foreign record settles it, whatever the order. An event with a record of this
            // account and one of a second account stays, in an erase as in a merge.
            if (!isSameObject(record->toOne(u"account"), account))
                return false;
            // A record without a uid does not count as known to the server. In a merge, an event
            // whose only record has an empty uid is kept, so that data existing only locally is
            // not lost.
            if (!record->value(u"uid").toString().isEmpty())
                serverHasIt = true;
        }
    // An erase takes local-only objects too. Templates fall through to the uid test instead,
    // because they are fetched from the whole store and may have nothing to do with this account.
    if (!merge && !object->isKindOfEntity(u"KMTemplate"))
        return true;
    return serverHasIt;
}

bool calendarHasItemsLeft(const ManagedObject *calendar)
{
    // Items deleted but not yet saved count as gone, so the answer is only useful after
    // deleteItems() has run. A single kept item of any of the three kinds keeps the calendar.
    for (QStringView key : {u"events", u"tasks", u"calNotes"})
        for (const ObjectRef<> &item : calendar->toMany(key))
            if (item && !item->isDeleted())
                return true;
    return false;
}

QString cleaningUp(const QString &kind)
{
    return KMLocalizedString(QStringLiteral("Cleaning up: %@")).replace(QStringLiteral("%@"), kind);
}

// What erasing (or merging) an account's local data deletes in the store. Every tenth object of a
// kind reports the fraction done and gives the thread a moment.
class LocalDataEraser
{
public:
    using Progress = std::function<void(float fraction, const QString &status)>;
    // Derives from the account's kind which items it may touch: a cloud account covers events,
    // tasks and notes, Toodledo tasks and notes, the others one kind each. An account of no listed
    // kind loses no items, only containers and records. The store and account are not owned and
    // must outlive the eraser; call deleteItems() before deleteContainers(), and deleteRecords()
    // last.
    LocalDataEraser(KMCalCalendarStore *store, KMSyncAccount *account, ObjectList calendars, bool merge,
                    QString title, Progress progress)
        : m_store(store), m_account(account), m_merge(merge), m_title(std::move(title)),
          m_progress(std::move(progress)), m_calendars(std::move(calendars))
    {
        const bool cloud = account->isKindOfEntity(u"KMSyncAccountCloud");
        const bool toodledo = account->isKindOfEntity(u"KMSyncAccountToodledo");
        m_cloud = cloud;
        m_events = cloud || account->isKindOfEntity(u"KMSyncAccountGoogleCalendar");
        m_tasks = cloud || toodledo || account->isKindOfEntity(u"KMSyncAccountGoogleTask");
        m_notes = cloud || toodledo || account->isKindOfEntity(u"KMSyncAccountEvernote");
    }

    // The items of the kinds the account syncs, on its calendars.
    void deleteItems()
    {
        if (m_events)
            for (const ObjectRef<> &calendar : m_calendars)
                deleteEventsOf(calendar.get());
        if (m_cloud)
            deleteItemTemplates();
        if (m_tasks)
            for (const ObjectRef<> &calendar : m_calendars)
                each(objectsOnCalendar(m_store, QStringLiteral("KMCalTask"), true, calendar.get()),
                     KMLocalizedString(QStringLiteral("Tasks")), [&](ManagedObject *task) {
                         // The fetch includes subentities and so returns task templates as well.
                         // They are left out here because only a cloud account syncs them, and it
                         // deletes them in its own pass below.
                         if (!task->isKindOfEntity(u"KMCalTaskTemplate"))
                             deleteIfDue(task);
                     });
        if (m_cloud) {
            for (const ObjectRef<> &calendar : m_calendars)
                each(objectsOnCalendar(m_store, QStringLiteral("KMCalTaskTemplate"), true, calendar.get()),
                     KMLocalizedString(QStringLiteral("Task Templates")),
                     [&](ManagedObject *o) { deleteIfDue(o); });
            // This fetch has no calendar condition and returns the templates of the whole store.
            // Only the uid test in shouldDelete keeps those the account has never synced.
            each(fetch(m_store, QStringLiteral("KMTemplate"), true, {}),
                 KMLocalizedString(QStringLiteral("Triggers")), [&](ManagedObject *o) { deleteIfDue(o); });
        }
        if (m_notes)
            for (const ObjectRef<> &calendar : m_calendars)
                each(objectsOnCalendar(m_store, QStringLiteral("KMCalNote"), false, calendar.get()),
                     KMLocalizedString(QStringLiteral("Notes")), [&](ManagedObject *note) {
                         // Voice notes stay in both an erase and a merge, whichever account asks,
                         // and a calendar that still holds one is not treated as empty later.
                         if (!note->value(u"isVoiceNote").toBool())
                             deleteIfDue(note);
                     });
    }

    // The account's projects and contexts, and the calendars left empty (the default task and
    // notes calendars stay; an internal calendar stays and stops needing sync).
    void deleteContainers()
    {
        for (const ObjectRef<> &project : m_account->toMany(u"projects"))
            if (!project->isKindOfEntity(u"KMInternalProject"))
                deleteIfDue(project.get());
        for (const ObjectRef<> &context : m_account->toMany(u"contexts"))
            deleteIfDue(context.get());
        // Deletion waits until the loop is over, so every calendar is judged while all of them are
        // still in place.
        ObjectList emptied;
        for (const ObjectRef<> &calendar : m_calendars) {
            // The account still refers to these two calendars, so they stay even when nothing is
            // left on them.
            if (isSameObject(calendar.get(), m_account->toOne(u"defaultTaskCalendar")) ||
                isSameObject(calendar.get(), m_account->toOne(u"defaultNotesCalendar")))
                continue;
            if (calendar->isKindOfEntity(u"KMInternalCalendar") &&
                calendar->value(u"type").toString() == CalCalendarTypeInternal) {
                // Only this account's records are changed; another account that syncs the same
                // internal calendar keeps its own needsSync value.
                for (const ObjectRef<> &record : calendar->toMany(u"syncInfo"))
                    if (record && isSameObject(record->toOne(u"account"), m_account))
                        record->setValue(u"needsSync", false);
            } else if (!calendarHasItemsLeft(calendar.get()) && shouldGo(calendar.get())) {
                // Being empty is not enough: shouldGo also has to agree. An empty calendar that a
                // second account syncs stays, and in a merge so does one without a uid from the
                // server.
                emptied << calendar;
            }
        }
        for (const ObjectRef<> &calendar : emptied)
            m_store->managedObjectContext()->deleteObject(calendar.get());
    }

    // An erase's last part: the account's deleted items and the sync records other than its
    // calendars'.
    void deleteRecords()
    {
        km::ostore::Context *ctx = m_store->managedObjectContext();
        for (const ObjectRef<> &item : m_account->toMany(u"deletedItems"))
            ctx->deleteObject(item.get());
        // The deletions made so far are settled before the account's records are read, since the
        // loop below tells live records from deleted ones by isDeleted().
        ctx->processPendingChanges();
        ObjectList leftover;
        for (const ObjectRef<> &record : m_account->toMany(u"syncInfo")) {
            const QString type = record->value(u"objectType").toString();
            // Records of both calendar types are kept, because calendars can survive the erase and
            // still need their link to the server.
            if (!record->isDeleted() && type != QLatin1String("KMCalCalendar") &&
                type != QLatin1String("KMInternalCalendar"))
                leftover << record;
        }
        if (leftover.isEmpty())
            return;
        KM_LOG_INFO(QStringLiteral("eraseLocalAndSync: deleting %1 leftover sync records of %2")
                        .arg(leftover.size())
                        .arg(m_title));
        for (const ObjectRef<> &record : leftover)
            ctx->deleteObject(record.get());
    }

private:
    bool shouldGo(const ManagedObject *o) const { return shouldDelete(o, m_account, m_merge); }
    // Apart from events and calendars, which ask shouldGo themselves, the eraser's object
    // deletions pass through here, so the rules of shouldDelete need changing in one place only.
    void deleteIfDue(ManagedObject *o)
    {
        if (shouldGo(o))
            m_store->managedObjectContext()->deleteObject(o);
    }
    void each(const ObjectList &list, const QString &kind, const std::function<void(ManagedObject *)> &fn)
    {
        for (qsizetype i = 0; i < list.size(); ++i) {
            // With 25 objects, reports come at indexes 0, 10 and 20 with fractions 0, 0.4 and 0.8.
            // The fraction never reaches 1, and an empty list reports nothing, so the division
            // never meets a zero size.
            if (i % kProgressEvery == 0) {
                m_progress(float(i) / float(list.size()), cleaningUp(kind));
                runCurrentRunLoopBriefly();
            }
            fn(list.at(i).get());
        }
    }

    void deleteEventsOf(ManagedObject *calendar)
    {
        const QString calTitle = calendar->value(u"title").toString();
        const ObjectList events = objectsOnCalendar(m_store, QStringLiteral("KMCalEvent"), false, calendar);
        if (events.isEmpty()) {
            KM_LOG_INFO(QStringLiteral("    - %1 Calendar had no events to delete").arg(calTitle));
        } else {
            KM_LOG_INFO(
                QStringLiteral("    - %1 Calendar had %2 events to delete").arg(calTitle).arg(events.size()));
            each(events, KMLocalizedString(QStringLiteral("Events")), [&](ManagedObject *event) {
                KM_LOG_INFO(QStringLiteral("about to delete: %1").arg(event->objectID().uriString()));
                // Events go through the span edits instead of a plain deleteObject. The check runs
                // right before each deletion, so an event that went along with an earlier one is
                // skipped.
                if (shouldGo(event))
                    KMCalCalendarStoreSpanEdits::deleteEventForSpan(m_store, event, 2);
            });
        }
        // Fetched again to see what remains. Events that shouldGo kept, such as those another
        // account syncs, are counted too, so the message alone does not prove that a deletion
        // failed.
        const ObjectList left = objectsOnCalendar(m_store, QStringLiteral("KMCalEvent"), false, calendar);
        if (!left.isEmpty())
            KM_LOG_ERROR(
                QStringLiteral("    - %1 Calendar had %2 events to delete AFTER deleting all the events")
                    .arg(calTitle)
                    .arg(left.size()));
    }

    void deleteItemTemplates()
    {
        // These templates are found through the account's sync records, not through a calendar. A
        // record whose source object is gone is skipped.
        const ObjectList records = fetch(m_store, Requests::syncInfoFetchRequestForObjectsOfTypeAccount(
                                                      QStringLiteral("KMTemplate"), m_account));
        each(records, KMLocalizedString(QStringLiteral("Templates")), [&](ManagedObject *record) {
            if (ManagedObject *source = record->toOne(u"sourceObject"))
                deleteIfDue(source);
        });
        for (const ObjectRef<> &calendar : m_calendars)
            each(objectsOnCalendar(m_store, QStringLiteral("KMCalEventTemplate"), true, calendar.get()),
                 KMLocalizedString(QStringLiteral("Calendar Item Templates")),
                 [&](ManagedObject *o) { deleteIfDue(o); });
    }

    KMCalCalendarStore *m_store;
    KMSyncAccount *m_account;
    bool m_merge;
    QString m_title;
    Progress m_progress;
    // A list of references taken before anything is deleted, so each pass walks the same
    // calendars.
    ObjectList m_calendars;
    bool m_cloud = false, m_events = false, m_tasks = false, m_notes = false;
};

} // namespace

// ---- starting and ending ----

bool ApplicationSyncController::beginResetFlow(const char *name, KMSyncAccount *account, const FlowBlock &refused)
{
    // Refuses while a sync or another flow runs, as both would change the same data. Here refused
    // is called directly, before the function returns; later refusals arrive through the main
    // queue.
    if (isSynching() || m_resetFlowRunning) {
        KM_LOG_WARN(QStringLiteral("%1 called - but is already running!").arg(QLatin1String(name)));
        if (refused)
            refused();
        return false;
    }
    KM_LOG_INFO(QStringLiteral("ApplicationSyncController %1: %2")
                    .arg(QLatin1String(name), account ? account->titleWithAccountName() : QStringLiteral("(none)")));
    // Cleared only by _finishResetSync and _endResetFlowRefused. Each path of a flow has to end in
    // one of them while the controller lives, or every later flow is turned away.
    m_resetFlowRunning = true;
    return true;
}

// The common start of the three flows. True means only that the flow was scheduled; its outcome is
// told later by finish or refused, and false means refused has already been called.
bool ApplicationSyncController::startResetFlow(const char *name, KMSyncAccount *account, FlowBlock finish,
                                               FlowBlock refused, FlowStep step)
{
    if (!beginResetFlow(name, account, refused))
        return false;
    // The step runs after a delay, when the account object may be gone, so only its ID is passed
    // on. A null account becomes a null ID, which the step handles as a missing account.
    const ObjectID id = account ? account->objectID() : ObjectID();
    std::weak_ptr<ApplicationSyncController> weak = self();
    _showHudPanelWithTextWithBlock(KMLocalizedString(QStringLiteral("Erasing from Local Database")),
                                   [weak, id, finish, refused, step] {
                                       // If the controller is gone by now, neither finish nor
                                       // refused is called.
                                       if (auto c = weak.lock())
                                           step(*c, id, finish, refused);
                                   });
    return true;
}

bool ApplicationSyncController::eraseLocalAndSyncWithFinishBlock(KMSyncAccount *account, FlowBlock finish, FlowBlock refused)
{
    return startResetFlow("eraseLocalAndSync", account, std::move(finish), std::move(refused),
                          [](ApplicationSyncController &c, const ObjectID &id, FlowBlock f, FlowBlock r) {
                              c._eraseLocalAndSyncMerge(id, false, std::move(f), std::move(r));
                          });
}

bool ApplicationSyncController::mergeSyncWithFinishBlock(KMSyncAccount *account, FlowBlock finish, FlowBlock refused)
{
    return startResetFlow("mergeSync", account, std::move(finish), std::move(refused),
                          [](ApplicationSyncController &c, const ObjectID &id, FlowBlock f, FlowBlock r) {
                              // The merge shares all its code with the erase; this flag alone
                              // makes it spare what the server does not have.
                              c._eraseLocalAndSyncMerge(id, true, std::move(f), std::move(r));
                          });
}

bool ApplicationSyncController::setAllDataAsUnsynchedWithFinishBlock(KMSyncAccount *account, FlowBlock finish, FlowBlock refused)
{
    return startResetFlow("setAllDataAsUnsynched", account, std::move(finish), std::move(refused),
                          [](ApplicationSyncController &c, const ObjectID &id, FlowBlock f, FlowBlock r) {
                              c._setAllDataAsUnsynched(id, std::move(f), std::move(r));
                          });
}

void ApplicationSyncController::_showHudPanelWithTextWithBlock(const QString &text, std::function<void()> block)
{
    // Without a default window there is no panel, but the block is scheduled all the same, so the
    // flow does not depend on the user interface.
    if (AlmanderState *state = AlmanderState::defaultState(); state && state->defaultWindow())
        state->sharedHUDWithText(text);
    km::MainQueue::after(kResetFlowDelay, std::move(block));
}

void ApplicationSyncController::_finishResetSync(FlowBlock finish)
{
    std::weak_ptr<ApplicationSyncController> weak = self();
    km::MainQueue::after(kResetFlowDelay, [weak, finish] {
        // The flag is cleared before finish runs, because finish may start a sync or another flow,
        // which would otherwise find this one still running. Finish is called even if the
        // controller is gone.
        if (auto c = weak.lock())
            c->m_resetFlowRunning = false;
        if (finish)
            finish();
    });
}

void ApplicationSyncController::_endResetFlowRefused(FlowBlock refused)
{
    std::weak_ptr<ApplicationSyncController> weak = self();
    // Queued so that the flag changes on the main queue even when the flow ends on the store's
    // queue. It is cleared first, so refused may start a new flow.
    km::MainQueue::async([weak, refused] {
        if (auto c = weak.lock())
            c->m_resetFlowRunning = false;
        if (refused)
            refused();
    });
}

void ApplicationSyncController::_showProgressStatus(float progress, const QString &status)
{
    // Progress goes to the log only. The percentage is cut off, not rounded: object 10 of 80 gives
    // 0.125 and is logged as 12%.
    KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask,
                 QStringLiteral("ApplicationSyncController progress: %1 (%2%)").arg(status).arg(int(progress * 100)));
}

std::function<void()> ApplicationSyncController::_refusedFlowEnd(FlowBlock refused)
{
    // The returned function may run from a guard's destructor at a time when the controller no
    // longer exists. The weak pointer makes it do nothing then.
    std::weak_ptr<ApplicationSyncController> weak = self();
    return [weak, refused] {
        if (auto c = weak.lock())
            c->_endResetFlowRefused(refused);
    };
}

// ---- erase and merge ----

void ApplicationSyncController::_eraseLocalAndSyncMerge(const ObjectID &id, bool merge, FlowBlock finish, FlowBlock refused)
{
    KMCalCalendarStore *mainStore = KMCalCalendarStore::defaultCalendarStore();
    // This lookup only confirms that the account exists and gets its title. The block looks it up
    // again in its own store, as objects of one store are not carried over to another.
    auto *account = id.isNull() || !mainStore ? nullptr : dynamic_cast<KMSyncAccount *>(mainStore->objectWithID(id));
    if (!account) {
        KM_LOG_ERROR(QStringLiteral("_eraseLocalAndSync:merge: was handed a nil account.  That's not expected."));
        // A missing account ends in finish, not in refused: nothing was changed, and finish is
        // left to cope with an account that is not there.
        _finishResetSync(finish);
        return;
    }
    const QString doing = merge ? QStringLiteral("Merging") : QStringLiteral("Erasing");
    KM_LOG_INFO(QStringLiteral("%1 all local data (eraseLocalAndSync)").arg(doing));
    const QString title = account->titleWithAccountName();
    std::weak_ptr<ApplicationSyncController> weak = self();
    // Shared with the block below. If the block is destroyed without having run, the last
    // reference goes and the flow ends as refused instead of staying marked as running.
    auto guard = std::make_shared<DropGuard>();
    guard->onDrop = _refusedFlowEnd(refused);

    mainStore->performBlock([weak, id, merge, finish, refused, title, doing, guard](KMCalCalendarStore *s) {
        // Set before any return, or the guard would end the flow a second time after the block has
        // ended it itself.
        guard->ran = true;
        auto c = weak.lock();
        if (!c)
            return;
        // Nothing is deleted without a backup to go back to.
        if (km::Error error = writeBackup()) {
            KM_LOG_ERROR(QStringLiteral("%1 of %2 stopped: no backup could be written: %3").arg(doing, title, error.toString()));
            alertUnchanged(title, KMLocalizedString(QStringLiteral("No backup of the database could be written.")));
            c->_endResetFlowRefused(refused);
            return;
        }
        auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(id));
        if (!a) {
            KM_LOG_ERROR(QStringLiteral("_eraseLocalAndSync failed to retrieve the account after performing a backup.  "
                                        "Bailing out.  <%1>")
                             .arg(id.uriString()));
            c->_finishResetSync(finish);
            return;
        }
        // Read before any deletion and handed to the eraser. An empty list does not stop the flow:
        // projects, contexts and, for a cloud account, templates are still handled.
        const ObjectList calendars = a->toMany(u"calendarsToSync");
        if (calendars.isEmpty())
            KM_LOG_WARN(QStringLiteral("Account: %1 has no calendars to sync").arg(title));
        // Set for the time of the deletions and the save. Each way out from here on has to reset
        // it with std::nullopt, as both the failed and the successful save do.
        s->setSyncAccountsToIgnore({ObjectRef<>(a)});
        c->setFirstSyncForAccount(true, a);

        const bool cloud = a->isKindOfEntity(u"KMSyncAccountCloud");
        // Capturing c by reference works because the eraser is a local of this block and c
        // outlives it.
        LocalDataEraser eraser(s, a, calendars, merge, title, [&c](float fraction, const QString &status) {
            c->_showProgressStatus(fraction, status);
        });
        // The order matters: containers are judged by whether their items are gone, and leftover
        // records can only be told apart once the objects have been deleted.
        eraser.deleteItems();
        eraser.deleteContainers();
        // A merge keeps the account's deleted items and the records of the objects it spared, so
        // the next sync can still use them.
        if (!merge)
            eraser.deleteRecords();
        // Replaces the distant past that setFirstSyncForAccount put there a moment ago, so the
        // save below stores an empty date.
        a->setValue(u"lastFullSyncDate", QVariant());
        if (cloud)
            a->setValue(u"lastWifiFullSyncDate", QVariant());

        // All changes since the account was looked up depend on this save. If it fails, the user
        // is told, the ignored account is reset and the flow ends as refused, so finish and the
        // sync behind it do not run.
        if (km::Error error = s->saveChanges()) {
            KM_LOG_ERROR(QStringLiteral("%1 of %2 failed to save; nothing changed: %3").arg(doing, title, error.toString()));
            alertUnchanged(title, error.localizedDescription());
            s->setSyncAccountsToIgnoreObjectIds(std::nullopt);
            c->_endResetFlowRefused(refused);
            return;
        }
        c->setFirstSyncForAccount(true, a);
        s->setSyncAccountsToIgnoreObjectIds(std::nullopt);
        KM_LOG_INFO(QStringLiteral("Done %1 all local data (eraseLocalAndSync)").arg(doing));
        c->_finishResetSync(finish);
    });
}

// ---- mark all unsynced ----

void ApplicationSyncController::_setAllDataAsUnsynched(const ObjectID &id, FlowBlock finish, FlowBlock refused)
{
    KMCalCalendarStore *mainStore = KMCalCalendarStore::defaultCalendarStore();
    auto *account = id.isNull() || !mainStore ? nullptr : dynamic_cast<KMSyncAccount *>(mainStore->objectWithID(id));
    KM_LOG_INFO(QStringLiteral("setAllDataAsUnsynched for Account: %1")
                    .arg(account ? account->titleWithAccountName() : QStringLiteral("(none)")));
    if (!account) {
        _finishResetSync(finish);
        return;
    }
    // Copied as text while still outside the block, so that messages can name the account even if
    // it cannot be found there.
    const QString title = account->titleWithAccountName();
    std::weak_ptr<ApplicationSyncController> weak = self();
    auto guard = std::make_shared<DropGuard>();
    guard->onDrop = _refusedFlowEnd(refused);
    mainStore->performBlock([weak, id, finish, refused, title, guard](KMCalCalendarStore *s) {
        guard->ran = true;
        auto c = weak.lock();
        if (!c)
            return;
        auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(id));
        if (!a) {
            KM_LOG_ERROR(QStringLiteral("setAllDataAsUnsynched failed to retrieve the account <%1>").arg(id.uriString()));
            // As in the erase flow, an account that has vanished ends in finish, since no data was
            // touched.
            c->_finishResetSync(finish);
            return;
        }
        const bool cloud = a->isKindOfEntity(u"KMSyncAccountCloud");
        // Nothing is deleted here, so the flow goes on without a backup.
        if (km::Error error = writeBackup())
            KM_LOG_ERROR(QStringLiteral("setAllDataAsUnsynched of %1: no backup could be written: %2").arg(title, error.toString()));
        s->setSyncAccountsToIgnore({ObjectRef<>(a)});
        // Null for every kind but Google Tasks; the uid rule below then has no folder to spare.
        const ManagedObject *defaultFolder = a->isKindOfEntity(u"KMSyncAccountGoogleTask") ? a->toOne(u"defaultFolder") : nullptr;
        const QVariant distantPast = QVariant::fromValue(km::Date::distantPast());
        for (const ObjectRef<> &record : fetch(s, Requests::syncInfoFetchRequestForAccount(a))) {
            // Without a uid a record no longer counts as known to the server. A cloud account
            // keeps all its uids and a Google Tasks account only that of its default folder; a
            // Toodledo account, for instance, loses every one.
            if (!cloud && !(defaultFolder && isSameObject(record->toOne(u"sourceObject"), defaultFolder)))
                record->setValue(u"uid", QVariant());
            // This and needsSync are set on every record, including those that keep their uid, so
            // the whole account is due for sync.
            record->setValue(u"lastModified", distantPast);
            record->setValue(u"needsSync", true);
        }
        // The account's bookkeeping goes in the same save as its records.
        c->setFirstSyncForAccount(true, a);
        // The error is held back until the ignored account has been reset, so that this happens
        // after a failed save as well as after a good one.
        const km::Error error = s->saveChanges();
        s->setSyncAccountsToIgnoreObjectIds(std::nullopt);
        if (error) {
            KM_LOG_ERROR(QStringLiteral("setAllDataAsUnsynched of %1 failed to save; nothing changed: %2").arg(title, error.toString()));
            alertUnchanged(title, error.localizedDescription());
            c->_endResetFlowRefused(refused);
            return;
        }
        // The block worked on its own store's copy of the account. The same reset is repeated on
        // the main queue for the default store's copy, before finish can start anything that reads
        // it.
        km::MainQueue::async([weak, id, finish] {
            auto c = weak.lock();
            if (!c)
                return;
            KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
            if (auto *account = store ? dynamic_cast<KMSyncAccount *>(store->objectWithID(id)) : nullptr)
                c->setFirstSyncForAccount(true, account);
            // Reached even if the account has disappeared from the default store, so the running
            // flag is still cleared.
            c->_finishResetSync(finish);
        });
    });
}
