// The Toodledo account: tasks, notes (while "syncNotes" is on), projects (folders) and contexts. A
// password change ends its server session.
#pragma once

#include "model/KMSyncAccount.h"

class KMSyncAccountToodledo : public KMSyncAccount
{
public:
    QStringList supportedClassType() const override;
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return true; }
    bool storageUIDRequired() const override { return false; }
    QString serviceTitle() const override;
    QString shortTitle() const override { return serviceTitle(); }
    QString serviceImage() const override { return QStringLiteral("Toodledo"); }
    QString htmlDescription() const override;
    // The OAuth 2 authorisation stored under oauthKeychainKey, or none.
    std::shared_ptr<km::sync::StoredAuthorization> authorization() const { return storedOAuthAuthorization(); }
    // Signed in: authorization exists and can authorise.
    bool isAuthenticated() const override;
    std::optional<km::sync::OIDServiceConfiguration> OIDConfiguration() const override;

    // Notes get no record while "syncNotes" is off, and voice notes never.
    km::ostore::ObjectRef<KMAbstractSyncInfo> addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item,
                                                                            int needsSync) override;
    // Only internal calendars: the notes calendar while none is the default and notes are synced,
    // any other while no task calendar is the default.
    bool canAddCalendar(const km::ostore::ManagedObject *calendar) const override;
    // A changed password drops the session ("token", "date", "accountID" of serverState).
    void willSave() override;
    // Drops the internal notes calendar from the calendars to sync.
    void removeAllNotesCalendars();

    static KMSyncAccount *addAccountUsingStore(KMCalCalendarStore *store);
};
