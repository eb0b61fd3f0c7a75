/*
 * Implements the Google Calendar account: which calendars it syncs, which it leaves out, and which
 * count as subscribed. Deselecting calendars replaces the exclusion list and drops their entries
 * from the server and client date states, both of which are maps keyed by remote id. The
 * subscription test works from a calendar's type and from the uid it has in a Google account,
 * compared with a configurable list of suffixes. A new account gets its alarm type and the
 * unsynced calendars before it is saved.
 */
#include "model/KMSyncAccountGoogleCalendar.h"

#include "model/KMCalCalendar.h"
#include "model/KMSyncAccountAdding.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSettingsKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

QStringList KMSyncAccountGoogleCalendar::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalCalendar"), QStringLiteral("KMCalEvent"),
                                     QStringLiteral("KMCalEventException")};
    return classes;
}

QString KMSyncAccountGoogleCalendar::serviceTitle() const
{
    return KMLocalizedString(QStringLiteral("Google Calendar"));
}

QString KMSyncAccountGoogleCalendar::shortTitle() const
{
    return KMLocalizedString(QStringLiteral("GCal"));
}

QString KMSyncAccountGoogleCalendar::htmlDescription() const
{
    return QStringLiteral("<style>body { color: white; } a { color: #CCCCCC; }</style>") +
           KMLocalizedString(QStringLiteral("GCalDescription"));
}

void KMSyncAccountGoogleCalendar::validateDefaultTaskCalendar()
{
    setToOne(u"defaultTaskCalendar", nullptr);
}

void KMSyncAccountGoogleCalendar::validateDefaultNotesCalendar()
{
    setToOne(u"defaultNotesCalendar", nullptr);
}

const QList<int> &KMSyncAccountGoogleCalendar::alarmTypes()
{
    static const QList<int> types{0, 1, 2, 3, 4};
    return types;
}

const QStringList &KMSyncAccountGoogleCalendar::alarmTypeNames()
{
    // The order must match alarmTypes: the name at index 4, "Calendar Default", belongs to type 4.
    // The names are localized once, on the first call, and keep that language until the program
    // ends.
    static const QStringList names{KMLocalizedString(QStringLiteral("None")),
                                   KMLocalizedString(QStringLiteral("Web Alert")),
                                   KMLocalizedString(QStringLiteral("Email")),
                                   KMLocalizedString(QStringLiteral("Text Message")),
                                   KMLocalizedString(QStringLiteral("Calendar Default"))};
    return names;
}

void KMSyncAccountGoogleCalendar::saveCalendarsToSync(const QVariantList &choices)
{
    _generateCalendarsToSyncWithCalendarsCompletionBlock(
        choices, [this](KMCalCalendarStore *, const km::ostore::ObjectList &, const QStringList &deselected) {
            // Replaces the whole list, so a calendar excluded earlier but selected now is no
            // longer excluded.
            setValue(u"excludedCalendars", deselected);
            removeDateStatesForCalendars(deselected);
        });
}

void KMSyncAccountGoogleCalendar::removeDateStatesForCalendars(const QStringList &remoteIDs)
{
    for (const char16_t *key : {u"serverDateStates", u"clientDateStates"}) {
        const QVariant stored = value(key);
        // An account that has no states under this key is left without any, instead of being given
        // an empty map.
        if (!stored.isValid() || stored.isNull())
            continue;
        QVariantMap states = stored.toMap();
        for (const QString &id : remoteIDs)
            states.remove(id);
        setValue(key, states);
    }
}

// Adds to the existing list, where saveCalendarsToSync replaces it, and leaves the date states
// untouched.
void KMSyncAccountGoogleCalendar::excludeCalendarFromSync(const QString &remoteID)
{
    QStringList excluded = value(u"excludedCalendars").toStringList();
    excluded << remoteID;
    setValue(u"excludedCalendars", excluded);
}

bool KMSyncAccountGoogleCalendar::isSubscribedCalendar(const km::ostore::ManagedObject *calendar)
{
    if (!calendar || !calendar->value(u"readOnly").toBool())
        return false;
    // Group calendars (two forms), holiday and imported calendars, as the service names them.
    const QString key = QString::fromLatin1(KMKey::KMGoogleCalendarReadOnlyCalendarSuffixes);
    QVariant stored = KMDefaultKeys::sharedGroupDefaults()->objectForKey(key);
    // The built-in suffixes apply only when the setting is absent. A stored empty list is still a
    // valid value and turns suffix matching off.
    if (!stored.isValid() || stored.isNull())
        stored = KMDefaultKeys::defaultDictionary().value(key);
    const QStringList suffixes = stored.toStringList();
    const bool subscription = calendar->value(u"type").toString() == CalCalendarTypeSubscription;
    bool google = false;
    // A calendar without a Google Calendar account is never reported as subscribed, whatever its
    // type.
    for (const km::ostore::ObjectRef<> &account : calendar->toMany(u"syncAccounts")) {
        if (!account->isKindOfEntity(u"KMSyncAccountGoogleCalendar"))
            continue;
        google = true;
        if (subscription)
            return true;
        // The uid is looked up per account, because the same calendar can have a different one in
        // each.
        const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(calendar, account.get());
        for (const QString &suffix : suffixes)
            if (!suffix.isEmpty() && uid.endsWith(suffix))
                return true;
    }
    return google && subscription;
}

KMSyncAccount *KMSyncAccountGoogleCalendar::addAccountUsingStore(KMCalCalendarStore *store)
{
    km::model::AccountAdding adding(store, QStringLiteral("KMSyncAccountGoogleCalendar"));
    KMSyncAccount *account = adding.account();
    if (!account)
        return nullptr;
    // Type 1 is "Web Alert" in alarmTypeNames.
    account->setValue(u"alarmType", 1);
    account->addAllUnsyncedCalendars();
    adding.saveAndApplyClaims();
    return account;
}
