/*
 * Inserts a new account and, once it is saved, makes its new default calendars those of the
 * default store. The caller adds the account's calendars first, then notes the claims, and saves
 * last: a calendar can be claimed only while its object ID is temporary. The noted claims are held
 * as references across the save.
 */
#include "model/KMSyncAccountAdding.h"

#include "model/KMCalCalendar.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

namespace km::model {

AccountAdding::AccountAdding(KMCalCalendarStore *store, const QString &entity) : m_store(store)
{
    if (store)
        m_account = dynamic_cast<KMSyncAccount *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity));
    if (!m_account)
        KM_LOG_ERROR(QStringLiteral("addAccountUsingStore: no %1 could be inserted").arg(entity));
}

km::ostore::ManagedObject *AccountAdding::claim(QStringView key, const QString &className, qint64 internalID) const
{
    if (!m_account || !m_account->supportsClass(className))
        return nullptr;
    km::ostore::ManagedObject *calendar = m_account->toOne(key);
    if (!calendar || !calendar->objectID().isTemporary())
        return nullptr;
    // The count takes in the claimed calendar itself, so 1 means no other account has one; at 2
    // the claim is null and the current default stays.
    return KMCalCalendar::countOfInternalSyncAccountCalendarsWithInternalID(internalID, m_store) == 1 ? calendar
                                                                                                      : nullptr;
}

void AccountAdding::noteTaskCalendarClaim()
{
    m_taskClaim = km::ostore::ObjectRef<>(claim(u"defaultTaskCalendar", QStringLiteral("KMCalTask"),
                                                KMCalCalendar::TaskCalendarID));
}

void AccountAdding::noteNotesCalendarClaim()
{
    m_notesClaim = km::ostore::ObjectRef<>(claim(u"defaultNotesCalendar", QStringLiteral("KMCalNote"),
                                                 KMCalCalendar::NotesCalendarID));
}

void AccountAdding::saveAndApplyClaims()
{
    if (!m_store)
        return;
    m_store->saveChanges();
    // The defaults are set on the default store, even when the account was inserted into another
    // one.
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    if (m_taskClaim)
        KMCalCalendarStoreDefaultCalendars::setDefaultTaskCalendar(defaultStore, m_taskClaim.get());
    if (m_notesClaim)
        KMCalCalendarStoreDefaultCalendars::setDefaultNotesCalendar(defaultStore, m_notesClaim.get());
}

} // namespace km::model
