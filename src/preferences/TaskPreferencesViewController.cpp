/*
 * Resolves the stored default project and calendar of new tasks into object IDs, and writes a new
 * selection back as URLs. _getDefaultProjectAndSyncAccount goes from settings to the two members
 * defaultProjectAlmanderID and defaultProjectCalendarID, filling in a fallback when no project
 * resolves. The menu callback goes the other way: it compares the selection with those members,
 * updates them and then stores it. Both directions treat reminders specially, since their calendar
 * is stored as a fixed URL instead of an object's own URI.
 */
#include "preferences/TaskPreferencesViewController.h"

#include "filters/KMGroupManager.h"
#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "platform/base/CallStack.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "preferences/AlarmSoundTryOut.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QComboBox>
#include <QFormLayout>

namespace {

bool remindersEnabled()
{
    // Without a registered bridge, reminders count as switched off.
    km::store::IEventKitBridge *bridge = km::store::IEventKitBridge::registered();
    return bridge && bridge->enabledReminders();
}

// Only the scheme is compared, so whatever follows "reminders:" makes no difference.
bool isRemindersURL(const QUrl &url) { return url.scheme() == QLatin1String("reminders"); }

QString describe(const AlmanderID &id) { return id ? id.stringValue() : QStringLiteral("(null)"); }

} // namespace

TaskPreferencesViewController::TaskPreferencesViewController(QWidget *parent) : ProjectPreferencesPane(parent)
{
    setObjectName(QStringLiteral("TaskPreferences"));
    alarmSoundPopup = AlarmSoundTryOut::makeSoundPopup(this, kSoundKey, [this] { alarmSoundChanged(); });
    form()->addRow(KMLocalizedString(QStringLiteral("Alarm sound:")), alarmSoundPopup);
    awakeFromNib();
}

QString TaskPreferencesViewController::toolbarItemLabel() const { return KMLocalizedString(QStringLiteral("Task")); }

KMCalCalendar *TaskPreferencesViewController::builtInCalendar() const { return KMCalCalendar::KMBuiltInTaskCalendar(); }

KMGroupList TaskPreferencesViewController::projectGroups() const
{
    return KMGroupManager::sharedManager()->projectGroupsIncludingAllInboxesIncludingReminders(true, true);
}

void TaskPreferencesViewController::alarmSoundChanged() { AlarmSoundTryOut::queueTryOut(kSoundKey); }

// Works in two stages: the stored URLs are resolved first, and only if they yield no project is a
// fallback chosen. The fallback is kept in the members and not written to the settings.
void TaskPreferencesViewController::_getDefaultProjectAndSyncAccount()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const bool reminders = remindersEnabled();
    QUrl calendarURL = defaults->URLForKey(kCalendarKey);
    km::ostore::ManagedObject *calendar = nullptr;
    if (isRemindersURL(calendarURL)) {
        if (reminders && store) {
            calendar = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store);
        } else {
            // A reminders calendar that can't be used now is dropped from the settings. The local
            // URL is emptied too, so the reminders fallback below is skipped and the method ends
            // at the inbox.
            defaults->removeObjectForKey(kCalendarKey);
            calendarURL = QUrl();
        }
    } else if (store && !calendarURL.isEmpty()) {
        calendar = KMCalCalendarStoreLookups::objectWithURI(store, calendarURL);
    }
    // A calendar that does not resolve leaves a null ID here, not the ID of an earlier call.
    defaultProjectCalendarID = calendar ? calendar->objectID() : km::ostore::ObjectID();
    defaultProjectAlmanderID = AlmanderID();
    const QUrl projectURL = defaults->URLForKey(kProjectKey);
    if (store && !projectURL.isEmpty())
        if (km::ostore::ManagedObject *project = KMCalCalendarStoreLookups::objectWithURI(store, projectURL))
            defaultProjectAlmanderID = AlmanderID::AlmanderIDFromProject(project, calendar);
    // A resolved project ends the search; everything below chooses a substitute.
    if (defaultProjectAlmanderID)
        return;
    km::ostore::ManagedObject *project = nullptr;
    if (reminders && isRemindersURL(calendarURL) && store) {
        km::store::IEventKitBridge *bridge = km::store::IEventKitBridge::registered();
        project = bridge ? bridge->defaultEKProjectUsingStore(store) : nullptr;
        if (KMCalCalendar *reminderCalendar = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store))
            defaultProjectCalendarID = reminderCalendar->objectID();
    } else if (!calendarURL.isEmpty() && calendar) {
        // The first Google Tasks account that has a default folder wins. With accounts A (another
        // kind), B (Google, no folder) and C (Google, with a folder), the folder of C is used.
        for (const auto &accountRef : calendar->toMany(u"syncAccounts")) {
            km::ostore::ManagedObject *account = accountRef.get();
            if (!account->isKindOfEntity(u"KMSyncAccountGoogleTask"))
                continue;
            if (km::ostore::ManagedObject *folder = KMProject::defaultFolderForAccount(account)) {
                project = folder;
                defaultProjectCalendarID = calendar->objectID();
                break;
            }
        }
    }
    // Last resort is the inbox; calendar may still be null at this point.
    defaultProjectAlmanderID = project ? AlmanderID::AlmanderIDFromObject(project) : inboxIDOnCalendar(calendar);
}

void TaskPreferencesViewController::groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(
    KMGroupMenuItemController *, const AlmanderID &identifier, const km::ostore::ObjectID &calendarID)
{
    // Two empty identifiers count as equal, as do two null calendar IDs. Selecting the current
    // pair again therefore neither logs nor writes anything.
    const bool sameID = (!identifier && !defaultProjectAlmanderID) ||
                        (identifier && defaultProjectAlmanderID && identifier.isEqual(defaultProjectAlmanderID));
    const bool sameCalendar = (calendarID.isNull() && defaultProjectCalendarID.isNull()) || calendarID == defaultProjectCalendarID;
    if (sameID && sameCalendar)
        return;
    defaultProjectAlmanderID = identifier;
    defaultProjectCalendarID = calendarID;
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    // Only the project setting is removed. The calendar setting stays, so the next
    // _getDefaultProjectAndSyncAccount looks for its fallback in that calendar.
    if (!identifier) {
        KM_LOG_WARN(QStringLiteral("CLEARING Default Project [12] %1 \r%2")
                        .arg(calendarID.isNull() ? QStringLiteral("(null)") : calendarID.uriString(), km::callStackText()));
        defaults->removeObjectForKey(kProjectKey);
        return;
    }
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::ostore::ManagedObject *project = store ? KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier) : nullptr;
    // A project that can't be fetched has no URI to store, so the setting is cleared as if nothing
    // had been selected.
    if (!project) {
        KM_LOG_WARN(QStringLiteral("CLEARING Default Project [14] %1 \r%2").arg(describe(identifier), km::callStackText()));
        defaults->removeObjectForKey(kProjectKey);
        return;
    }
    const QUrl projectURI = KMCalCalendarStoreLookups::URIForObject(project);
    // Logged before the writes below, because the "From" values are read from the settings that
    // are about to be replaced.
    KM_LOG_WARN(QStringLiteral("CHANGING Default Project [13] From %1 <%2> to %3 <%4> \r%5")
                    .arg(defaults->URLForKey(kProjectKey).toString(), defaults->URLForKey(kCalendarKey).toString(),
                         projectURI.toString(),
                         calendarID.isNull() ? QStringLiteral("(null)") : calendarID.uriString(), km::callStackText()));
    defaults->setURLForKey(projectURI, kProjectKey);
    // A reminders project always gets the fixed reminders URL, whatever calendarID was passed. For
    // other projects a null calendarID removes the setting, so the calendar of the previous
    // project is not left paired with the new one.
    if (project->isKindOfEntity(u"KMProjectEK"))
        defaults->setURLForKey(QUrl(KMCalCalendarStoreDefaultCalendars::kRemindersURI), kCalendarKey);
    else if (!calendarID.isNull())
        defaults->setURLForKey(calendarID.uriRepresentation(), kCalendarKey);
    else
        defaults->removeObjectForKey(kCalendarKey);
}
