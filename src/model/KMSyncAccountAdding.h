// The frame of every account type's addAccountUsingStore: the new account inserted into the store,
// the default task and notes calendars it claims (a new calendar, the store's only one of its kind
// that belongs to an account), the save, and then the store's defaults moved to the claimed ones.
#pragma once

#include "model/KMSyncAccount.h"

namespace km::model {

class AccountAdding {
public:
    AccountAdding(KMCalCalendarStore *store, const QString &entity);
    KMSyncAccount *account() const { return m_account; }
    void noteTaskCalendarClaim();
    void noteNotesCalendarClaim();
    // Saves the store; then the claimed calendars become the default store's defaults.
    void saveAndApplyClaims();

private:
    km::ostore::ManagedObject *claim(QStringView key, const QString &className, qint64 internalID) const;

    KMCalCalendarStore *m_store = nullptr;
    KMSyncAccount *m_account = nullptr;
    km::ostore::ObjectRef<> m_taskClaim, m_notesClaim;
};

} // namespace km::model
