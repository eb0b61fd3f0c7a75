/*
 * Decides what a cloud account syncs, which uid each of its records carries, and how such an
 * account is set up. A record is first made by the base class and then given a uid: a fixed one
 * for well-known calendars and the inbox project, otherwise the item's own. Adding an account
 * creates its default calendars, sweeps in the existing data and saves once at the end. Preference
 * changes take a separate path: a notification handler stamps the changed key in the server state
 * of the store's cloud accounts and flags them for sync.
 */
#include "model/KMSyncAccountCloud.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccountAdding.h"
#include "model/KMUIDProtocol.h"
#include "model/KMUniversallySyncableObjectProtocol.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

// Class checks compare these names exactly, so a sub-entity is not covered by its parent's name. A
// class missing here is also skipped by the passes that add child records.
QStringList KMSyncAccountCloud::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalCalendar"),
                                     QStringLiteral("KMContext"),
                                     QStringLiteral("KMTag"),
                                     QStringLiteral("KMSmartGroup"),
                                     QStringLiteral("KMProject"),
                                     QStringLiteral("KMCalTask"),
                                     QStringLiteral("KMCalEvent"),
                                     QStringLiteral("KMCalNote"),
                                     QStringLiteral("KMTemplate"),
                                     QStringLiteral("KMCalTaskTemplate"),
                                     QStringLiteral("KMCalEventTemplate"),
                                     QStringLiteral("KMCalEventException"),
                                     QStringLiteral("KMCalAlarm"),
                                     QStringLiteral("KMCalAttendee"),
                                     QStringLiteral("KMLocation"),
                                     QStringLiteral("KMLocationBookmark"),
                                     QStringLiteral("KMCalAttachmentInfo")};
    return classes;
}

QString KMSyncAccountCloud::serviceTitle() const
{
    return KMLocalizedString(QStringLiteral("Cloud Sync"));
}

QString KMSyncAccountCloud::htmlDescription() const
{
    return KMLocalizedString(QStringLiteral("KMODescription"));
}

namespace
{

qint64 countExactly(KMCalCalendarStore *store, const QString &entity)
{
    KMFetchRequest request(entity);
    // Only accounts of exactly this entity count; one of a derived entity does not block adding a
    // cloud account.
    request.includesSubentities = false;
    return KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &request);
}

} // namespace

bool KMSyncAccountCloud::canAddAccountWithStore(KMCalCalendarStore *store)
{
    // One cloud account per store: a count of 0 allows it, 1 refuses it. A null store is refused
    // too.
    return store && countExactly(store, QStringLiteral("KMSyncAccountCloud")) == 0;
}

QString KMSyncAccountCloud::CustomUIDForObject(const ManagedObject *object) const
{
    if (!object)
        return {};
    // Internal calendars are settled by their internalID alone and never reach the title tests, so
    // one with a different ID gets no fixed uid even if its title is "Work".
    if (object->isKindOfEntity(u"KMInternalCalendar")) {
        switch (object->value(u"internalID").toLongLong()) {
        case KMCalCalendar::TaskCalendarID: return QStringLiteral("InternalTaskCalendarUID");
        case KMCalCalendar::NotesCalendarID: return QStringLiteral("InternalNotesCalendarUID");
        case KMCalCalendar::TravelCalendarID: return QStringLiteral("InternalTravelCalendarUID");
        default: return {};
        }
    }
    const QString title = object->value(u"title").toString();
    if (object->isKindOfEntity(u"KMCalCalendar")) {
        // Titles are compared with the text in the current language, so the result follows both:
        // after a calendar is renamed from "Work" to "Office", this returns an empty uid.
        if (title == KMLocalizedString(QStringLiteral("My Calendar")))
            return QStringLiteral("MyCalendarUID");
        if (title == KMLocalizedString(QStringLiteral("Work")))
            return QStringLiteral("WorkCalendarUID");
        if (title == KMLocalizedString(QStringLiteral("Family")))
            return QStringLiteral("FamilyCalendarUID");
        return {};
    }
    // An ordinary project called "Inbox" gets no fixed uid; it must also be the internal project
    // entity.
    if (object->isKindOfEntity(u"KMInternalProject") && title == KMLocalizedString(QStringLiteral("Inbox")))
        return QStringLiteral("InternalProjectInboxUID");
    return {};
}

ObjectRef<KMAbstractSyncInfo> KMSyncAccountCloud::addSyncInfoForObjectNeedsSync(ManagedObject *item, int needsSync)
{
    ObjectRef<KMAbstractSyncInfo> record = KMSyncAccount::addSyncInfoForObjectNeedsSync(item, needsSync);
    if (!record)
        return nullptr;
    const QString fixed = CustomUIDForObject(item);
    if (!fixed.isEmpty()) {
        if (item->isKindOfEntity(u"KMInternalCalendar")) {
            KMCalCalendarStore *store = accountStore();
            // A fixed uid must not end up on two objects of this account. If another object
            // already holds it, the record keeps the uid it had, which may be empty.
            const ManagedObject *holder =
                store ? store->sourceObjectForUIDClassTypeSyncAccount(fixed, QString(), this) : nullptr;
            if (!holder || holder == item)
                record->setValue(u"uid", fixed);
        } else {
            // Items other than internal calendars get the fixed uid without that check, replacing
            // an earlier one.
            record->setValue(u"uid", fixed);
        }
        return record;
    }
    // Universally syncable objects have their uid written on every call, but the extra mark goes
    // only on records not saved yet.
    if (const auto *universal = dynamic_cast<const KMUniversallySyncableObjectProtocol *>(item)) {
        record->setValue(u"uid", universal->uid());
        if (record->isInserted())
            record->addModifiedValue(true, QStringLiteral("ObjectIsOverwritable"));
    } else if (const auto *uidItem = dynamic_cast<const KMUIDProtocol *>(item);
               uidItem && record->value(u"uid").toString().isEmpty()) {
        record->setValue(u"uid", uidItem->uid());
    }
    return record;
}

const QStringList &KMSyncAccountCloud::syncableUserPreferenceKeys()
{
    static const QStringList keys{QStringLiteral("KMCacheSharedCache")};
    return keys;
}

void KMSyncAccountCloud::markUpdatedPreferenceKey(const QString &key, KMSyncAccount *account)
{
    if (!account)
        return;
    // Both maps are copies, so the inner one must be put back into the outer and the outer into
    // the account, or the stamp is lost. Other entries stay, and a repeated key just gets a newer
    // time.
    QVariantMap state = account->value(u"serverState").toMap();
    QVariantMap updated = state.value(QStringLiteral("updatedPreferenceKeys")).toMap();
    updated.insert(key, km::Date::now().seconds());
    state.insert(QStringLiteral("updatedPreferenceKeys"), updated);
    account->setValue(u"serverState", state);
}

std::function<void(const km::Notification &)> KMSyncAccountCloud::userPreferencesChangedHandler()
{
    // Captures nothing and looks up the store and its accounts at each notification, so it can
    // outlive any account.
    return [](const km::Notification &note) {
        const QString key = note.userInfo.value(QStringLiteral("defaultKey")).toString();
        // A notification without a key gives an empty string, which is not in the list, and is
        // ignored like any unlisted preference.
        if (!syncableUserPreferenceKeys().contains(key))
            return;
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        if (!store)
            return;
        KMFetchRequest request(QStringLiteral("KMSyncAccountCloud"));
        request.includesSubentities = false;
        for (const ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request)) {
            auto *account = dynamic_cast<KMSyncAccount *>(o.get());
            if (!account)
                continue;
            markUpdatedPreferenceKey(key, account);
            account->setValue(u"preferencesNeedSync", true);
            store->saveChanges();
        }
    };
}

void KMSyncAccountCloud::sendPreferencesChangedNotification(const QString &key)
{
    KMCache::sendPreferencesChangedNotification(key);
}

KMSyncAccount *KMSyncAccountCloud::addAccountUsingStore(KMCalCalendarStore *store)
{
    km::model::AccountAdding adding(store, QStringLiteral("KMSyncAccountCloud"));
    KMSyncAccount *account = adding.account();
    if (!account)
        return nullptr;
    // The claims noted below read these two relations, so the default calendars must be added
    // first.
    account->addDefaultTaskCalendar();
    account->addDefaultNotesCalendar();
    account->setValue(u"syncSettings", true);
    account->setValue(u"preferencesNeedSync", true);
    // Noted before the sweeps: a save in between would make the calendars' IDs permanent, and no
    // claim would be made.
    adding.noteTaskCalendarClaim();
    adding.noteNotesCalendarClaim();
    // An existing travel calendar is added, the first if there are several; none is created here.
    const km::ostore::ObjectList travel = KMCalCalendar::internalTravelCalendarsUsingStore(store);
    if (!travel.isEmpty())
        account->addCalendar(travel.first().get());
    account->addAllUnsyncedCalendars();
    account->addAllUnsyncedProjects();
    account->addAllUnsyncedContexts();
    account->addAllUnsyncedTasks();
    account->addAllUnsyncedTemplates();
    account->addAllUnsyncedNotesIncludingVoiceNotes(true);
    account->addAllTags();
    account->addAllSmartFilters();
    account->addAllLocationBookmarks();
    account->addAllBeacons();
    // Comes last so that the sweeps' changes are saved along with the account before the defaults
    // move.
    adding.saveAndApplyClaims();
    return account;
}
