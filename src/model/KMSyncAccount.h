// The sync account entity as this layer needs it; the behaviour here is the base account's. Each
// service's account entity has its class (KMSyncAccountGoogleTask, ...) answering the item classes it
// syncs; an account entity without one (another program's services) answers that its classes are
// unknown, and the items it holds are left as they are.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

#include <QStringList>
#include <optional>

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
    bool supportsClass(const QString &className) const { return supportedClassType().contains(className); }

    // Titles. serviceTitle and shortTitle name the account type; titleWithAccountName is
    // "<shortTitle>: <title, else the user name cut to 20 UTF-16 units and "…", else a placeholder>".
    virtual QString serviceTitle() const;
    virtual QString shortTitle() const;
    QString titleOrType() const;
    virtual QString titleWithAccountName() const;

    // Credentials. The stored form (AES-256-CBC, zero IV, key from the installation identifier,
    // base64) is shared with the main application and is weak: equal values give equal texts. Its
    // key lives only in the keyring, so the database alone reveals nothing. Without a persistent
    // identifier (no Secret Service) nothing is stored: the value could not be read after a restart.
    static std::optional<QString> _simpleEncryptString(const QString &text);
    // Empty for a text that does not decrypt (logged with the class name); none for none.
    static std::optional<QString> _simpleDecryptString(const std::optional<QString> &stored,
                                                       const QString &className = QStringLiteral("KMSyncAccount"));
    QString username() const;
    QString password() const;
    QString userName() const { return username(); }
    virtual void setUsername(const QString &username);
    virtual void setPassword(const QString &password);
    virtual bool isAuthenticated() const;
    // Keyring names of the account's sign-in authorisation; they follow the object URI, which
    // changes when a new account is first saved.
    QString oauthKeychainKey() const;
    QString legacyOauth2KeychainKey() const;

    quint32 forceNextSyncType() const { return quint32(value(u"forceNextSyncTypeInteger").toLongLong()); }
    void setForceNextSyncType(quint32 type) { setValue(u"forceNextSyncTypeInteger", qint64(type)); }

    // The attachment folder "<class>-<user name>" in the documents folder, made when missing. A
    // user name that could leave the folder ("/", NUL, ".", "..") is percent-encoded; a folder that
    // would resolve outside the documents folder is refused (empty).
    static QString ResourcesDirectoryForSyncAccountOfType(const QString &className, const std::optional<QString> &username);
    // The same with the folder name's own prefix in place of "<class>-".
    static QString ResourcesDirectoryWithPrefix(const QString &prefix, const std::optional<QString> &username);
    // What an account entity's folder name starts with: "AS-" for the cloud service, "EN-" for
    // Evernote, else "<entity>-".
    static QString ResourcesFolderPrefixForEntity(const QString &entity);
    // This account's folder (cached on first use; empty only when refused).
    virtual QString resourcesDirectory() const;
    // Whether the account may sync the calendar.
    virtual bool canAddCalendar(const km::ostore::ManagedObject *calendar) const;
    // Make sure the account has a default task (notes) calendar among its calendars to sync; may
    // insert one (nothing is saved).
    void validateDefaultTaskCalendar();
    void validateDefaultNotesCalendar();
    // Every account of the store whose classes hold "KMCalTask", in fetch order.
    static km::ostore::ObjectList AllTaskSyncAccountsUsingStore(KMCalCalendarStore *store);
    // The first verified default mail account of the store, or null.
    static KMSyncAccount *DefaultMailAccountUsingStore(KMCalCalendarStore *store);
    // Marks a first-time sync when the user name changed; announces inserts and deletions.
    void willSave() override;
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

private:
    void validateDefaultCalendar(QStringView key, qint64 internalID, const QString &titleKey);
    mutable QString m_resourcesDirectory;
};

inline const QString KMSyncAccountSavedOrDeletedNotification = QStringLiteral("KMSyncAccountSavedOrDeletedNotification");
