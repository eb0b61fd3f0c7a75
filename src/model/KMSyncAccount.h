// The sync account entity as this layer needs it; the behaviour here is the base account's. Each
// service's account entity has its class (KMSyncAccountGoogleTask, ...) answering the item classes it
// syncs; an account entity without one (another program's services) answers that its classes are
// unknown, and the items it holds are left as they are.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

#include <QStringList>

class KMAbstractSyncInfo;

class KMSyncAccount : public km::ostore::ManagedObject, public KMCalCalendarStoreObject {
public:
    // The account's record for the item: its existing one among the item's syncInfo, or a new one of
    // the entity syncInfoClassForObject names (needsSync YES, lastModified now); then account,
    // sourceObject and objectType are set and the flag applied (1 YES, 0 NO, else unchanged). The
    // account joins the item's syncAccounts where the item has them. Null for a null item or an item
    // no record entity serves.
    virtual km::ostore::ObjectRef<KMAbstractSyncInfo>
    addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item, int needsSync);
    // The storage uid for the record's deleted-item record: the "previousCalendarUID" modified value,
    // else the service uid of the item's calendar for this account, else the record's own uid.
    virtual QString storageUIDFor(km::ostore::ManagedObject *record) const;
    // Account-specific information for a deleted-item record (none for the base account).
    virtual QString objectInfoFor(km::ostore::ManagedObject *record) const;
    // Class names of the entities the account's service syncs (none for the base account).
    virtual QStringList supportedClassType() const;
    // Whether supportedClassType is the service's list (no for an account entity this build does not
    // know: its empty list says nothing about what its service holds).
    virtual bool knowsSupportedClassTypes() const { return false; }
    virtual bool supportsNilProject() const;
    virtual QString titleWithAccountName() const;
    // The user name the account signs in with (the sync engine reads it from the key store; the
    // base account answers the name of its last sync).
    virtual QString userName() const { return value(u"lastSyncUserName").toString(); }
    // Store the sign-in credentials in the account's current form (the base account: encrypted
    // with the current cipher and the installation's identifier, which the main application reads).
    virtual void setUsername(const QString &username);
    virtual void setPassword(const QString &password);
    // Folder of the account's attachment files; empty for the base account (the documents folder
    // serves).
    virtual QString resourcesDirectory() const;
    // Whether the account may sync the calendar (any calendar for the base account).
    virtual bool canAddCalendar(const km::ostore::ManagedObject *calendar) const;
    // A uid the account's service fixes for the object; empty when it fixes none (the base account).
    virtual QString CustomUIDForObject(const km::ostore::ManagedObject *object) const;
    // The account's records for the items (new ones need sync). The sync engine adds the items'
    // children; the base account serves the items themselves.
    virtual void addSyncInfoForCalendarItemsAndTheirChildren(const km::ostore::ObjectList &items);
    // Removes the account's records of the items, with a deleted-item record for each record that
    // has a uid when asked. Children as above.
    virtual void
    removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(const km::ostore::ObjectList &items,
                                                                    bool createDeleteItems);

    // The record of this account among the object's syncInfo, if any.
    km::ostore::ManagedObject *syncInfoForObject(const km::ostore::ManagedObject *item) const;
};
