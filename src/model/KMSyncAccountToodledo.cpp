/*
 * Fits the general sync account to Toodledo: it lists the entity types that sync, decides which
 * objects get sync records and which calendars may join, and builds new accounts. The "syncNotes"
 * value gates notes both in the record filter and in the calendar check, and whatever passes goes
 * on to KMSyncAccount. On save, a changed password clears the session keys in "serverState" before
 * the base class runs.
 */
#include "model/KMSyncAccountToodledo.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccountAdding.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"

QStringList KMSyncAccountToodledo::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalTask"), QStringLiteral("KMCalNote"),
                                     QStringLiteral("KMProject"), QStringLiteral("KMContext")};
    return classes;
}

QString KMSyncAccountToodledo::serviceTitle() const
{
    return KMLocalizedString(QStringLiteral("Toodledo"));
}

QString KMSyncAccountToodledo::htmlDescription() const
{
    return KMLocalizedString(QStringLiteral("ToodledoDescription"));
}

km::ostore::ObjectRef<KMAbstractSyncInfo>
KMSyncAccountToodledo::addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item, int needsSync)
{
    // A null item skips this test and goes to the base class. With "syncNotes" on, a plain note
    // passes and a voice note gets null.
    if (item && item->isKindOfEntity(u"KMCalNote") &&
        (!value(u"syncNotes").toBool() || item->value(u"isVoiceNote").toBool()))
        return nullptr;
    return KMSyncAccount::addSyncInfoForObjectNeedsSync(item, needsSync);
}

bool KMSyncAccountToodledo::canAddCalendar(const km::ostore::ManagedObject *calendar) const
{
    if (!calendar || !calendar->isKindOfEntity(u"KMInternalCalendar"))
        return false;
    if (calendar->value(u"internalID").toLongLong() == KMCalCalendar::NotesCalendarID) {
        if (toOne(u"defaultNotesCalendar") || !value(u"syncNotes").toBool())
            return false;
    } else if (toOne(u"defaultTaskCalendar")) {
        return false;
    }
    return KMSyncAccount::canAddCalendar(calendar);
}

void KMSyncAccountToodledo::willSave()
{
    if (!KMCalCalendarStore::MigrationIsInProgress() && changedKeys().contains(QStringLiteral("passwordEncrypted"))) {
        QVariantMap state = value(u"serverState").toMap();
        bool changed = false;
        // The removal stands left of || so that it runs for each key. The other way round,
        // removing "token" would short-circuit the test and leave "date" and "accountID" in place.
        for (const char *key : {"token", "date", "accountID"})
            changed = state.remove(QString::fromLatin1(key)) > 0 || changed;
        if (changed)
            setPrimitiveValue(u"serverState", state);
    }
    KMSyncAccount::willSave();
}

void KMSyncAccountToodledo::removeAllNotesCalendars()
{
    km::ostore::ObjectList kept;
    for (const km::ostore::ObjectRef<> &c : toMany(u"calendarsToSync"))
        if (!(c->isKindOfEntity(u"KMInternalCalendar") &&
              c->value(u"internalID").toLongLong() == KMCalCalendar::NotesCalendarID))
            kept << c;
    // The list is replaced first, so the validation that follows runs against the calendars that
    // are left.
    setToMany(u"calendarsToSync", kept);
    KMSyncAccount::validateDefaultNotesCalendar();
}

KMSyncAccount *KMSyncAccountToodledo::addAccountUsingStore(KMCalCalendarStore *store)
{
    km::model::AccountAdding adding(store, QStringLiteral("KMSyncAccountToodledo"));
    KMSyncAccount *account = adding.account();
    if (!account)
        return nullptr;
    // The two calendars are added before their claims are noted, and the save comes last so that
    // it covers the projects, contexts, tasks and notes added in between.
    account->addDefaultTaskCalendar();
    account->addDefaultNotesCalendar();
    adding.noteTaskCalendarClaim();
    adding.noteNotesCalendarClaim();
    account->addAllUnsyncedProjects();
    account->addAllUnsyncedContexts();
    account->addAllUnsyncedTasks();
    account->addAllUnsyncedNotesIncludingVoiceNotes(false);
    adding.saveAndApplyClaims();
    return account;
}
