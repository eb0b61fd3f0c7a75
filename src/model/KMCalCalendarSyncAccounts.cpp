// The calendar's side of sync accounts: calendars grouped by their accounts, the calendars an
// account can take, and the deletion records a deleted calendar leaves for its accounts.
#include "model/KMCalCalendar.h"

#include "model/ItemContainers.h"
#include "model/KMSyncAccount.h"
#include "model/SyncInfoDeletionRecords.h"
#include "platform/base/KMLocalizedString.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"

#include <algorithm>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

QHash<QString, ObjectList>
KMCalCalendar::AllCalendarsGroupedBySyncAccountUsingStore(KMCalCalendarStore *store)
{
    ObjectList calendars = ItemContainers::fetch(store, QStringLiteral("KMCalCalendar"), true);
    // Sorting before the calendars are dealt out leaves each group's list in title order; the hash
    // itself keeps no order among the groups. The sort is stable, so equal titles stay in fetch
    // order.
    std::stable_sort(calendars.begin(), calendars.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return QString::localeAwareCompare(a->value(u"title").toString().toLower(),
                                           b->value(u"title").toString().toLower()) < 0;
    });
    const QString calendarsTitle = KMLocalizedString(QStringLiteral("Calendars"));
    const QString subscribed = KMLocalizedString(QStringLiteral("Subscribed Calendars"));
    QHash<QString, ObjectList> groups;
    for (const ObjectRef<> &calendar : calendars) {
        if (calendar->isKindOfEntity(u"KMInternalCalendar"))
            continue;
        const bool mirror = calendar->isKindOfEntity(u"KMCalCalendarEK");
        const auto add = [&](const QString &group) {
            // An empty group name stands for the general group. For a mirror the prefix is added
            // after this fallback, so its groups stay apart from ordinary ones of the same name.
            QString title = group.isEmpty() ? calendarsTitle : group;
            if (mirror)
                title = kSystemCalendarGroupPrefix + title;
            groups[title] << calendar;
        };
        const bool isSubscription = calendar->value(u"type").toString() == CalCalendarTypeSubscription;
        const ObjectList accounts = calendar->toMany(u"syncAccounts");
        // Mirrors are tested first and grouped by the title of their system source, whatever sync
        // accounts they have. With no bridge registered they land in the prefixed general group.
        if (mirror) {
            km::store::IEventKitBridge *bridge = km::store::IEventKitBridge::registered();
            add(bridge ? bridge->sourceTitleForCalendar(calendar.get()) : QString());
        } else if (!accounts.isEmpty()) {
            // A calendar with several accounts is listed once under each of them, so the groups'
            // sizes can add up to more than the number of calendars.
            for (const ObjectRef<> &a : accounts) {
                const auto *account = dynamic_cast<const KMSyncAccount *>(a.get());
                const QString title = account ? account->titleWithAccountName() : QString();
                // A subscription under an account titled "Work" goes to "Work - Subscribed
                // Calendars". Passing both texts in one arg call keeps a percent sign in the title
                // from being taken for a placeholder.
                add(isSubscription ? QStringLiteral("%1 - %2").arg(title, subscribed) : title);
            }
        } else {
            add(isSubscription ? subscribed : QString());
        }
    }
    return groups;
}

QHash<QString, ObjectList> KMCalCalendar::AllCalendarsGroupedBySyncAccount()
{
    return AllCalendarsGroupedBySyncAccountUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

QVariantList KMCalCalendar::eligibleCalendarsToSyncWithAccount(const ManagedObject *account,
                                                               KMCalCalendarStore *store)
{
    const auto *syncAccount = dynamic_cast<const KMSyncAccount *>(account);
    ObjectList calendars;
    // A null account, or one that is not a KMSyncAccount, lets no calendar through, so the list
    // handed on is empty.
    for (const ObjectRef<> &c : ItemContainers::fetch(store, QStringLiteral("KMCalCalendar"), false))
        if (!c->isKindOfEntity(u"KMInternalCalendar") && syncAccount && syncAccount->canAddCalendar(c.get()))
            calendars << c;
    return ItemContainers::eligibleToSyncWithAccount(calendars, account);
}

void KMCalCalendar::prepareForDeletion()
{
    // The records are made from the calendar itself, so this comes before the base class takes its
    // turn at the deletion.
    SyncInfoDeletionRecords::createForObject(this);
    ManagedObject::prepareForDeletion();
}
