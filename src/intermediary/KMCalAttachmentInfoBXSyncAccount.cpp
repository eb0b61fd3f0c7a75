// KMCalAttachmentInfo's folder for a sync account snapshot: the snapshot layer resolves the account.
#include "intermediary/BXSyncAccount.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMSyncAccount.h"

QString KMCalAttachmentInfo::BasePathForBXSyncAccount(const BXSyncAccount *account)
{
    QString path;
    if (account && account->almanderID())
        account->performSynchronousBlockWithRepresentedManagedObject(
            [&path](km::ostore::ManagedObject *object, KMCalCalendarStore *) {
                path = BasePathForSyncAccount(dynamic_cast<const KMSyncAccount *>(object));
            });
    return path.isEmpty() ? BasePathForSyncAccount(nullptr) : path;
}
