/*
 * Takes a sync account out of the store by two routes that meet in finalStep. When the data is
 * kept, sync info and calendar links are stripped on the calling thread and finalStep runs at
 * once. When it is erased, the sync controller gets the main store's object for the account on the
 * main thread, and its answer is posted back to the calling thread, where the account is looked up
 * again by its ID before finalStep. On both routes the store's list of ignored accounts is
 * replaced for the work and put back afterwards.
 */
#include "sync/SyncAccountRemoval.h"

#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/ApplicationSyncController.h"
#include "sync/GTMKeychain.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <QThread>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Compares object IDs, so two instances of one row match; a null pointer matches nothing, not even
// another null.
bool sameObject(const ManagedObject *a, const ManagedObject *b)
{
    return a && b && a->objectID() == b->objectID();
}

// A relationship the calendar's entity does not have is skipped, and items already marked deleted
// but not yet saved do not count.
bool hasItemsLeft(const ManagedObject *calendar)
{
    for (QStringView key : {u"events", u"tasks", u"calNotes"}) {
        if (!calendar->entity()->relationship(key))
            continue;
        for (const ObjectRef<> &item : calendar->toMany(key))
            if (item && !item->isDeleted())
                return true;
    }
    return false;
}

// Another account syncs the calendar or has it as a default calendar.
bool linkedToAnotherAccount(const ManagedObject *calendar, const ManagedObject *account)
{
    // When account A is removed from a calendar that B also syncs, B is found here and the
    // calendar stays. A link from an account that is itself being deleted keeps nothing.
    for (const ObjectRef<> &other : calendar->toMany(u"syncAccounts"))
        if (other && !other->isDeleted() && !sameObject(other.get(), account))
            return true;
    for (QStringView key : {u"taskSyncAccount", u"notesSyncAccount"}) {
        const ManagedObject *other = calendar->toOne(key);
        if (other && !other->isDeleted() && !sameObject(other, account))
            return true;
    }
    return false;
}

// Subentities are left out of the fetch, so a caller has to name each entity it wants, as
// finalStep does with KMCalTask and KMCalTaskTemplate.
ObjectList onCalendar(KMCalCalendarStore *store, const QString &entity, const ManagedObject *calendar)
{
    km::ostore::FetchRequest request(entity);
    request.includesSubentities = false;
    request.predicate = KMCalCalendarStoreFetchRequests::parse(
        u"calendar == %@", {KMCalCalendarStoreFetchRequests::object(calendar)});
    return store->managedObjectContext()->fetch(request);
}

// Does nothing when the account has no such default calendar, or when that calendar is the
// built-in one itself. The items are repointed but not saved; finalStep saves them with the rest.
void moveItems(KMCalCalendarStore *store, const QStringList &entities, ManagedObject *from, ManagedObject *to)
{
    if (!from || !to || sameObject(from, to))
        return;
    for (const QString &entity : entities)
        for (const ObjectRef<> &item : onCalendar(store, entity, from))
            item->setToOne(u"calendar", to);
}

} // namespace

// Needs a live account of this store, on the store's thread. False means the save failed and was
// rolled back. A sign-in item that cannot be removed is logged and still gives true, since the
// account is gone by then.
bool SyncAccountRemoval::finalStep(KMSyncAccount *account, KMCalCalendarStore *store)
{
    // Title and key are read now because the log lines and the keychain call after the save need
    // them when the row no longer exists.
    const QString title = account->titleWithAccountName();
    const QString keychainKey = account->oauthKeychainKey();
    km::ostore::Context *ctx = store->managedObjectContext();
    const auto previousIgnored = store->syncAccountsToIgnoreObjectIds();
    store->setSyncAccountsToIgnore({ObjectRef<>(account)});

    // What the default calendars still hold lives on in the built-in calendars.
    ManagedObject *taskCalendar = account->toOne(u"defaultTaskCalendar");
    ManagedObject *notesCalendar = account->toOne(u"defaultNotesCalendar");
    // The moves come before the calendars are judged, or hasItemsLeft would count these tasks and
    // notes and keep the calendar. Events are not moved: a default task calendar that still holds
    // one event is kept and unlinked.
    moveItems(store, {QStringLiteral("KMCalTask"), QStringLiteral("KMCalTaskTemplate")}, taskCalendar,
              KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store));
    moveItems(store, {QStringLiteral("KMCalNote")}, notesCalendar, KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store));

    // A calendar goes only when nothing is left in it and no other account links it; the rest stay,
    // unlinked from this account (deleting them would take their items along).
    ObjectList calendars;
    for (ManagedObject *calendar : {taskCalendar, notesCalendar})
        if (calendar)
            calendars << ObjectRef<>(calendar);
    // A default calendar can also be among the synced ones; the check keeps this loop from listing
    // it again.
    for (const ObjectRef<> &calendar : account->toMany(u"calendarsToSync"))
        if (!calendars.contains(calendar))
            calendars << calendar;
    // Deletions are collected first and carried out after the loop, so each calendar is judged
    // while the others are still in place.
    ObjectList deleted;
    for (const ObjectRef<> &calendar : calendars) {
        const bool builtIn = calendar->value(u"type").toString() == CalCalendarTypeInternal;
        if (!builtIn && !hasItemsLeft(calendar.get()) && !linkedToAnotherAccount(calendar.get(), account))
            deleted << calendar;
        else
            account->removeFromMany(u"calendarsToSync", calendar.get());
    }
    account->setToOne(u"defaultTaskCalendar", nullptr);
    account->setToOne(u"defaultNotesCalendar", nullptr);
    for (const ObjectRef<> &calendar : deleted)
        ctx->deleteObject(calendar.get());
    // The deletion records are reached through the account, so they go before it does.
    for (const ObjectRef<> &item : account->toMany(u"deletedItems"))
        ctx->deleteObject(item.get());
    ctx->deleteObject(account);

    // This function saves nothing earlier, so a rollback takes back its moves, unlinks and
    // deletions together.
    const km::Error error = store->saveChanges();
    // Put back before the error is tested, so success and failure both leave the caller's list in
    // force.
    store->setSyncAccountsToIgnoreObjectIds(previousIgnored);
    if (error) {
        KM_LOG_ERROR(QStringLiteral("SyncAccountRemoval: removing %1 failed to save; the account stays: %2").arg(title, error.toString()));
        store->rollbackChanges();
        return false;
    }
    // After the save: a failed save keeps the sign-in.
    if (!GTMKeychain::removePasswordFromKeychainForName(keychainKey))
        KM_LOG_ERROR(QStringLiteral("SyncAccountRemoval: the sign-in item of the removed account %1 could not be removed").arg(title));
    KM_LOG_INFO(QStringLiteral("SyncAccountRemoval: removed %1 (%2 calendars deleted)").arg(title).arg(deleted.size()));
    return true;
}

// When the data is kept, or the request is turned down early, completion runs before this call
// returns. Once the erase flow has been asked, the answer comes later through the event loop, even
// when the caller is on the main thread.
void SyncAccountRemoval::removeAccountKeepingDataUsingStoreCompletionBlock(KMSyncAccount *account, bool keepData,
                                                                           KMCalCalendarStore *store,
                                                                           std::function<void(bool removed)> completion)
{
    auto done = [completion](bool removed) {
        if (completion)
            completion(removed);
    };
    // An account from another context is turned down, because finalStep deletes it through this
    // store's context.
    if (!account || !store || account->context() != store->managedObjectContext()) {
        KM_LOG_ERROR(QStringLiteral("SyncAccountRemoval: no account of the store given"));
        done(false);
        return;
    }
    KM_LOG_INFO(QStringLiteral("SyncAccountRemoval: removing %1 %2")
                    .arg(account->titleWithAccountName(), keepData ? QStringLiteral("keeping its data") : QStringLiteral("erasing its data")));

    if (keepData) {
        const auto previousIgnored = store->syncAccountsToIgnoreObjectIds();
        store->setSyncAccountsToIgnore({ObjectRef<>(account)});
        // A copy of the list, since the loop below removes entries from the same relationship.
        const ObjectList calendars = account->toMany(u"calendarsToSync");
        account->removeSyncInfoForCalendarsAndTheirChildrenCreateDeleteItems(calendars, false);
        // Only this account's link goes: another account that syncs the calendar keeps it.
        for (const ObjectRef<> &calendar : calendars)
            account->removeFromMany(u"calendarsToSync", calendar.get());
        // Restored before finalStep, which saves and replaces the list itself and must find the
        // caller's list, not the temporary one.
        store->setSyncAccountsToIgnoreObjectIds(previousIgnored);
        done(finalStep(account, store));
        return;
    }

    // The erase flow ends on the main thread; its answer comes back to this thread's event loop.
    QThread *here = QThread::currentThread();
    // The answer is a queued call, which a thread without an event dispatcher would not receive.
    // The test stands before the controller is touched, so nothing has been erased when it fails.
    if (!km::MainThreadWait::isMainThread() && !here->eventDispatcher()) {
        KM_LOG_ERROR(QStringLiteral("SyncAccountRemoval: erasing needs an event loop on the store's thread; nothing removed"));
        done(false);
        return;
    }
    auto controller = ApplicationSyncController::sharedSyncController();
    if (!controller) {
        done(false);
        return;
    }
    // The object belongs to the thread that creates it, so calls queued on it run there. It
    // deletes itself after an answer has run; an answer arriving once it is gone is dropped.
    QPointer<QObject> hop = new QObject;
    auto backHere = [hop](std::function<void()> fn) {
        if (!hop)
            return;
        QMetaObject::invokeMethod(
            hop.data(),
            [hop, fn] {
                fn();
                if (hop)
                    hop->deleteLater();
            },
            Qt::QueuedConnection);
    };
    // The ID is what crosses threads; each side looks up its own object in its own store.
    const km::ostore::ObjectID id = account->objectID();
    // The account may have disappeared while the erase ran; completion then gets false and
    // finalStep is skipped.
    auto finish = [backHere, store, id, done] {
        backHere([store, id, done] {
            auto *a = dynamic_cast<KMSyncAccount *>(store->objectWithID(id));
            done(a && !a->isDeleted() && finalStep(a, store));
        });
    };
    auto refused = [backHere, done] {
        backHere([done] {
            KM_LOG_WARN(QStringLiteral("SyncAccountRemoval: the erase was refused; nothing removed"));
            done(false);
        });
    };
    // A start waiting on the main queue does not keep the controller alive. If the controller is
    // gone, or the main store does not have the account, refused still brings completion its
    // false.
    std::weak_ptr<ApplicationSyncController> weak = controller;
    auto start = [weak, id, finish, refused] {
        auto c = weak.lock();
        KMCalCalendarStore *mainStore = KMCalCalendarStore::defaultCalendarStore();
        auto *a = c && mainStore ? dynamic_cast<KMSyncAccount *>(mainStore->objectWithID(id)) : nullptr;
        if (!a) {
            refused();
            return;
        }
        c->eraseLocalAndSyncWithFinishBlock(a, finish, refused);
    };
    if (km::MainThreadWait::isMainThread())
        start();
    else
        km::MainQueue::async(start);
}
