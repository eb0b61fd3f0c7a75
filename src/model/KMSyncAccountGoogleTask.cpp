/*
 * Implements the Google Tasks account, which syncs tasks and projects and takes calendars only
 * from the internal ones. Leaving projects out works through the client date states, where the
 * remote uid of a project is stamped with the current time. A new account gets its default task
 * calendar first, then the unsynced projects and tasks, and is saved at the end.
 */
#include "model/KMSyncAccountGoogleTask.h"

#include "model/KMCalCalendar.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "model/KMSyncAccountAdding.h"

QStringList KMSyncAccountGoogleTask::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalTask"), QStringLiteral("KMProject")};
    return classes;
}

QString KMSyncAccountGoogleTask::serviceTitle() const
{
    return KMLocalizedString(QStringLiteral("Google Tasks"));
}

QString KMSyncAccountGoogleTask::shortTitle() const
{
    return KMLocalizedString(QStringLiteral("GTask"));
}

QString KMSyncAccountGoogleTask::htmlDescription() const
{
    return KMLocalizedString(QStringLiteral("GTaskDescription"));
}

bool KMSyncAccountGoogleTask::canAddCalendar(const km::ostore::ManagedObject *calendar) const
{
    if (!calendar || !calendar->isKindOfEntity(u"KMInternalCalendar"))
        return false;
    // Once a default task calendar is set, the built-in task calendar is refused. Other internal
    // calendars go on to the base check.
    if (calendar->value(u"internalID").toLongLong() == KMCalCalendar::TaskCalendarID && toOne(u"defaultTaskCalendar"))
        return false;
    return KMSyncAccount::canAddCalendar(calendar);
}

void KMSyncAccountGoogleTask::validateDefaultNotesCalendar()
{
    setToOne(u"defaultNotesCalendar", nullptr);
}

void KMSyncAccountGoogleTask::excludeProjects(const km::ostore::ObjectList &projects)
{
    // Starts from the stored map, so entries of other projects survive; a project that already has
    // an entry gets a new time.
    QVariantMap states = value(u"clientDateStates").toMap();
    bool changed = false;
    for (const km::ostore::ObjectRef<> &project : projects) {
        const km::ostore::ManagedObject *record = syncInfoForObject(project.get());
        const QString uid = record ? record->value(u"uid").toString() : QString();
        // A project without a sync record or remote uid has no key to be stored under and is
        // passed over.
        if (uid.isEmpty())
            continue;
        states.insert(uid, QVariant::fromValue(km::Date::now()));
        changed = true;
    }
    // If no project had a uid, the value is not written, and the account is not changed for
    // nothing.
    if (changed)
        setValue(u"clientDateStates", states);
}

KMSyncAccount *KMSyncAccountGoogleTask::addAccountUsingStore(KMCalCalendarStore *store)
{
    km::model::AccountAdding adding(store, QStringLiteral("KMSyncAccountGoogleTask"));
    KMSyncAccount *account = adding.account();
    if (!account)
        return nullptr;
    account->addDefaultTaskCalendar();
    adding.noteTaskCalendarClaim();
    // Projects are added before the tasks that may belong to them.
    account->addAllUnsyncedProjects();
    account->addAllUnsyncedTasks();
    adding.saveAndApplyClaims();
    return account;
}
