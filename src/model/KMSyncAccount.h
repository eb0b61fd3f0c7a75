// The sync account entity as this layer needs it; the behaviour here is the base account's. Each
// service's account entity has its class (KMSyncAccountGoogleTask, ...) answering the item classes it
// syncs; an account entity without one (another program's services) answers that its classes are
// unknown, and the items it holds are left as they are.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/SyncServiceHooks.h"
#include "platform/objectstore/ManagedObject.h"

#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

class KMAbstractSyncInfo;
class KMCalCalendarStore;
namespace km::ostore { class FetchRequest; }
namespace km::pred { class Predicate; }

class KMSyncAccount : public km::ostore::ManagedObject, public KMCalCalendarStoreObject {
public:
    // The account's record for the item: its existing one among the item's syncInfo, or a new one of
    // the entity syncInfoClassForObject names (needsSync YES, lastModified now); then account,
    // sourceObject and objectType are set and the flag applied (1 YES, 0 NO, else unchanged). The
    // account joins the item's syncAccounts where the item has them. Null for a null item or an item
    // no record entity serves.
    virtual km::ostore::ObjectRef<KMAbstractSyncInfo>
    addSyncInfoForObjectNeedsSync(km::ostore::ManagedObject *item, int needsSync);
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
    // The account type's picture (an image name) and its description (HTML; none for the base).
    virtual QString serviceImage() const { return {}; }
    virtual QString htmlDescription() const { return {}; }
    // Whether the service's projects hold one kind of item each (the cloud service).
    virtual bool supportsSingleContentTypeProjects() const { return false; }
    // Whether a further account of the type may be added (any number for the base).
    static bool canAddAccountWithStore(KMCalCalendarStore *) { return true; }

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
    // Where the account's service signs the user in (none for the base).
    virtual std::optional<km::sync::OIDServiceConfiguration> OIDConfiguration() const { return std::nullopt; }
    // Keyring names of the account's sign-in authorisation; they follow the object URI, which
    // changes when a new account is first saved.
    QString oauthKeychainKey() const;
    QString legacyOauth2KeychainKey() const;
    // The sign-in item under oauthKeychainKey, through the sync services; none without them.
    std::shared_ptr<km::sync::StoredAuthorization> storedOAuthAuthorization() const;

    quint32 forceNextSyncType() const { return quint32(value(u"forceNextSyncTypeInteger").toLongLong()); }
    void setForceNextSyncType(quint32 type) { setValue(u"forceNextSyncTypeInteger", qint64(type)); }

    // The attachment folder "<class>-<user name>" in the documents folder, made when missing. A
    // user name that could leave the folder ("/", NUL, ".", "..") is percent-encoded; a folder that
    // would resolve outside the documents folder is refused (empty).
    static QString ResourcesDirectoryForSyncAccountOfType(const QString &className, const std::optional<QString> &username);
    // The folder's name: the prefix and the user name, encoded as above ("(null)" for none).
    static QString ResourcesFolderName(const QString &prefix, const std::optional<QString> &username);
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
    virtual void validateDefaultTaskCalendar();
    virtual void validateDefaultNotesCalendar();
    // Every account of the store whose classes hold "KMCalTask", in fetch order.
    static km::ostore::ObjectList AllTaskSyncAccountsUsingStore(KMCalCalendarStore *store);
    // The first verified default mail account of the store, or null.
    static KMSyncAccount *DefaultMailAccountUsingStore(KMCalCalendarStore *store);
    // Marks a first-time sync when the user name changed; announces inserts and deletions.
    void willSave() override;
    // A uid the account's service fixes for the object; empty when it fixes none (the base account).
    virtual QString CustomUIDForObject(const km::ostore::ManagedObject *object) const;

    // ---- records (KMSyncAccountRecords.cpp) ----
    // Needs-sync arguments: 0 clears the flag, 1 sets it, 2 leaves it (a new record starts set).
    // Members that are null, deleted or of a class without record entity are left out. Collections
    // without an order of their own (to-many sets, fetches) are visited in object-URI order.
    //
    // The records of the members; the batch counter counts each member and, past 500, saves the
    // account's store and starts again (never inside a save of that store: the items' save hooks
    // call these).
    km::ostore::ObjectList addSyncInfoForObjectsNeedsSyncResettingCounter(const km::ostore::ObjectList &objects,
                                                                      int needsSync, bool resettingCounter);
    // Items with their dependent collections (by item class), each only when the account syncs
    // that collection's class.
    void addSyncInfoForCalendarItemsAndTheirChildrenNeedsSyncResettingCounter(const km::ostore::ObjectList &items,
                                                                          int needsSync, bool resettingCounter);
    // The same with needs-sync 2 and the counter reset.
    virtual void addSyncInfoForCalendarItemsAndTheirChildren(const km::ostore::ObjectList &items);
    // The calendars (needs-sync 1) and their events, event templates, tasks, task templates and
    // notes (needs-sync 2), each step only for a class the account syncs.
    void addSyncInfoForCalendarsAndTheirChildrenResettingCounter(const km::ostore::ObjectList &calendars,
                                                             bool resettingCounter);
    // The projects (only where the account syncs calendars) and their tasks, which move into the
    // account's default task calendar.
    virtual void addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter(const km::ostore::ObjectList &projects,
                                                                     int needsSync, bool resettingCounter);
    // Flags this account's records of the tasks of the objects.
    void flagTasksForResyncWithRelateObjects(const km::ostore::ObjectList &objects);

    // Drops this account's records of the objects, with a deleted-item record for each record that
    // has a uid when asked.
    void removeSyncInfoForObjectsCreateDeleteItems(const km::ostore::ObjectList &objects, bool createDeleteItems);
    // Dependents first (whatever the account syncs), then the items.
    virtual void
    removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(const km::ostore::ObjectList &items,
                                                                    bool createDeleteItems);
    // The events, tasks and notes of the calendars, then the calendars.
    void removeSyncInfoForCalendarsAndTheirChildrenCreateDeleteItems(const km::ostore::ObjectList &calendars,
                                                                 bool createDeleteItems);
    // The projects' tasks (moved to the store's built-in task calendar), then the projects.
    void removeSyncInfoForProjectsAndTheirChildrenCreateDeleteItems(const km::ostore::ObjectList &projects,
                                                                bool createDeleteItems);
    // The process-wide batch counter (for tests and logs).
    static int syncInfoBatchCounter();
    static constexpr int kSyncInfoBatchSaveAfter = 500;

    // ---- deleted items (KMSyncAccountDeletedItems.cpp) ----
    // Whether the account's deleted-item records name the container ("-/-" when not).
    virtual bool storageUIDRequired() const { return true; }
    // The container's uid for the record's deleted-item record: Google Tasks takes the task's
    // previous or current project, other accounts the item's previous or current calendar; else
    // the item's own uid. Null for a record without source.
    virtual QString storageUIDFor(km::ostore::ManagedObject *record) const;
    // What the service needs besides the uid to delete the item: a Google Calendar exception's
    // occurrence and root, a cloud voice note's marker, a cloud picture's or audio's blob key.
    virtual QString objectInfoFor(km::ostore::ManagedObject *record) const;

    // ---- choices (KMSyncAccountChoices.cpp) ----
    // A choice is {"objectID": object ID or its URI text, "selected": bool, "uid": calendar's
    // remote uid (optional)}; a choice whose object is gone or of another entity is skipped.
    using CalendarsToSyncBlock = std::function<void(KMCalCalendarStore *store, const km::ostore::ObjectList &calendars,
                                                    const QStringList &deselectedUIDs)>;
    virtual void saveCalendarsToSync(const QVariantList &choices);
    void _generateCalendarsToSyncWithCalendarsCompletionBlock(const QVariantList &choices,
                                                             const CalendarsToSyncBlock &block);
    virtual bool _generateDeletedItemOnRemovalOfCalendarFromSync() const { return true; }
    virtual void saveProjectsToSync(const QVariantList &choices);
    void saveContextsToSync(const QVariantList &choices);
    // The object a choice names, when it exists and is of the entity (or a sub-entity).
    km::ostore::ManagedObject *objectForChoice(const QVariantMap &choice, QStringView entity) const;

    // ---- sweeps for a new account (KMSyncAccountSweeps.cpp) ----
    // Whether the account syncs notes (an account entity without the "syncNotes" switch does).
    bool syncNotes() const;
    void addDefaultTaskCalendar();
    void addDefaultNotesCalendar();
    void addCalendar(km::ostore::ManagedObject *calendar);
    void addAllUnsyncedCalendars();
    void addAllUnsyncedProjects();
    void addAllUnsyncedContexts();
    void addAllUnsyncedTasks();
    void addAllUnsyncedTemplates();
    void addAllUnsyncedNotesIncludingVoiceNotes(bool includingVoiceNotes);
    void addAllTags();
    void addAllSmartFilters();
    void addAllLocationBookmarks();
    void addAllBeacons() {}

    // The account's store (null for a context without one).
    KMCalCalendarStore *accountStore() const;
    // Objects of the entity in the account's store, in object-URI order.
    km::ostore::ObjectList fetchInURIOrder(const km::ostore::FetchRequest &request) const;
    static km::ostore::ObjectList sortedByURI(km::ostore::ObjectList objects);
    // The account's own tasks, not system reminders (externalTypeInteger 0 or none).
    static km::pred::Predicate ownTasksOnly();

    // The record of this account among the object's syncInfo, if any.
    km::ostore::ManagedObject *syncInfoForObject(const km::ostore::ManagedObject *item) const;

private:
    void validateDefaultCalendar(QStringView key, qint64 internalID, const QString &titleKey);
    mutable QString m_resourcesDirectory;
};

inline const QString KMSyncAccountSavedOrDeletedNotification = QStringLiteral("KMSyncAccountSavedOrDeletedNotification");
