// The cloud service account: everything the program holds. Built-in items get fixed uids, so the
// installations of one user meet on the service; changed syncable preferences are marked for its
// next sync.
#pragma once

#include "model/KMSyncAccount.h"

#include <functional>

namespace km {
struct Notification;
}

class KMSyncAccountCloud : public KMSyncAccount
{
public:
    QStringList supportedClassType() const override;
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return true; }
    bool storageUIDRequired() const override { return false; }
    bool supportsSingleContentTypeProjects() const override { return true; }
    QString serviceTitle() const override;
    QString shortTitle() const override { return QStringLiteral("Almander Sync"); }
    QString serviceImage() const override { return QStringLiteral("cloud-sync"); }
    QString htmlDescription() const override;
    // Only while the store holds no cloud account.
    static bool canAddAccountWithStore(KMCalCalendarStore *store);

    // "InternalTaskCalendarUID" and the like for the built-in calendars, the sample calendars and
    // the Inbox (titles compared exactly with their localized names); empty for anything else.
    QString CustomUIDForObject(const km::ostore::ManagedObject *object) const override;
    // The base record, then the fixed uid (an internal calendar's only while no object of this
    // account bears it), else the item's own uid.
    km::ostore::ObjectRef<KMAbstractSyncInfo> addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item,
                                                                            int needsSync) override;

    // ["KMCacheSharedCache"].
    static const QStringList &syncableUserPreferenceKeys();
    // serverState["updatedPreferenceKeys"][key] = now.
    static void markUpdatedPreferenceKey(const QString &key, KMSyncAccount *account);
    // For "KMSettingToBeSyncedByCloud": a syncable key marks every cloud account of the default
    // store (preferencesNeedSync YES), saving once per account.
    static std::function<void(const km::Notification &)> userPreferencesChangedHandler();
    // Posts "KMSettingToBeSyncedByCloud" on the main thread (KMCache's announcement).
    static void sendPreferencesChangedNotification(const QString &key);

    static KMSyncAccount *addAccountUsingStore(KMCalCalendarStore *store);
};
