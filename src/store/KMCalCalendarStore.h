// The store facade: one managed object context on the process's one coordinator. One default store
// lives on the main thread; work elsewhere runs in blocks with a per-thread store of its own.
// Sources: KMCalCalendarStore.cpp (fields, threads, lookups), KMCalCalendarStoreOpening.cpp (the
// database), KMCalCalendarStoreSaving.cpp (saves and merges), KMCalCalendarStoreNotifications.cpp.
#pragma once

#include "platform/base/DispatchGroup.h"
#include "platform/base/Error.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/SerialQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/Model.h"
#include "store/AlmanderID.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

enum KMCalendarStoreAction : quint64 {
    CalendarStoreCurrentActionNone = 0,
    CalendarStoreCurrentActionSave = 1,
    CalendarStoreCurrentActionMerge = 2,
    CalendarStoreCurrentActionMergeNotification = 3,
    CalendarStoreCurrentActionMergeSave = 4,
};

inline const QString KMCalendarStoreChangedNotification =
    QStringLiteral("KMCalendarStoreChangedNotification");
inline const QString KMDeletedObjectIDsKey = QStringLiteral("KMDeletedObjectIDsKey");
// Change-set keys of a did-save (values: km::ostore::ObjectList; in an ID summary QList<ObjectID>).
inline const QString NSInsertedObjectsKey = QStringLiteral("inserted");
inline const QString NSUpdatedObjectsKey = QStringLiteral("updated");
inline const QString NSDeletedObjectsKey = QStringLiteral("deleted");
inline const QString KMSyncStatusEndedNotification = QStringLiteral("KMSyncStatusEndedNotification");
inline const QString DateTimeTimeZoneChanged = QStringLiteral("DateTimeTimeZoneChanged");
inline const QString DatabaseRefreshedNotification = QStringLiteral("DatabaseRefreshedNotification");
inline const QString DatabaseWillCloseNotification = QStringLiteral("DatabaseWillCloseNotification");

class TornelBlockTimer;
class KMCalTask;
class RecurrenceRuleReadOnlyPropertiesProcotol;

class KMCalCalendarStore {
public:
    using Block = std::function<void(KMCalCalendarStore *)>;

    // ---- what the data model and later subsystems register before the first open ----
    struct OpeningSteps {
        // The model versions, newest current; the versions before it stand for the intermediate model.
        std::function<std::shared_ptr<const km::ostore::ModelVersionSet>()> modelVersions;
        std::function<void()> registerTransformers;   // value transformers by name
        std::function<void()> registerEntityClasses;  // entity classes
        std::function<void()> registerArchiveAliases; // "Almander_5.TemplateProperties" and the like
        // Steps of the initial data, run in order on the main queue after every successful open.
        QList<std::function<void(KMCalCalendarStore *)>> initialDataSteps;
        // Data updates of an older database (does nothing unless set).
        std::function<void(KMCalCalendarStore *, float version)> dataUpdates;
    };
    // The data model's versions, transformers and classes, and the built-in calendars as initial data;
    // the template archives' class alias; no data updates yet.
    static OpeningSteps defaultOpeningSteps();
    static void setOpeningSteps(OpeningSteps steps);
    static void addInitialDataStep(std::function<void(KMCalCalendarStore *)> step);

    // ---- opening the database (process-wide) ----
    static inline const QString kMetadataLastVersionKey = QStringLiteral("AlmanderMDLastVersion");
    static inline const QString kMetadataLastSystemVersionKey = QStringLiteral("AlmanderMDLastSystemVersion");
    static inline const QString kMigrationCheckDoneKey = QStringLiteral("KMDM9MigrationCheckDone");
    static inline const QString kLastAnalyzedKey = QStringLiteral("KMDateDatabaseWasLastAnalyzed");
    static constexpr double kAnalysisIntervalSeconds = 432000;
    static constexpr float kDataFixVersionBound = 50420.0f;
    static constexpr int kMaximumOpenFailures = 3;
    static constexpr int kOpenFailureExitStatus = 1;

    static QString databaseDirectory();
    static QString coreDataStoreURL();
    static QStringList DatabaseFilePaths();
    static QStringList _DatabaseFilePathsWithPrefix(const QString &prefix);
    static QString managedObjectModelResourceName() { return QStringLiteral("kmdataCS"); }
    static QString managedObjectModelResourceExtension() { return QStringLiteral("momd"); }
    static void registerTransformers();
    static std::shared_ptr<const km::ostore::Model> managedObjectModel();
    static std::shared_ptr<km::ostore::Coordinator> persistentStoreCoordinator();
    static void openPersistentStore();
    static void UpgradeModel();
    static void HandleFirstLaunchAlmander4DatabaseMigration();
    static QString _Almander5DatabasePathForPath(const QString &path);
    static std::optional<QVariantMap> Metadata();
    static void SetMetadata(const QVariantMap &metadata);
    static bool UpdateLastVersionOpenedMetadata();
    void _updateLatestSystemVersionIfNecessary();
    static std::optional<QVariantMap> _coreDataStoreMetadata();
    static bool _modelRequiresMigration(const std::optional<QVariantMap> &metadata);
    static bool _modelRequiresDataUpdates(const std::optional<QVariantMap> &metadata);
    static bool modelRequiresMigrationOrDataUpdates();
    static bool _databaseNeedsToBeAnalyzed();
    static void _markDatabaseAsAnalyzed();
    static void MarkDatabaseAsNeedingAnalyze();
    static void _createStoreAndPerformDataFixesWithPersistentStoreCoordinator(
        const std::shared_ptr<km::ostore::Coordinator> &c);
    static void SetMigrationInProgress(bool on);
    static bool MigrationIsInProgress();
    static void SetBackupInProgress(bool on);
    static bool BackupIsInProgress();
    static bool DataUpdatesInProgress() { return false; }
    static bool persistentStoreIsOpen();
    // Failed openings in this process (never reset).
    static int openFailureCount();
    static bool isClosing();
    // Closing for a backup or restore: holds the store-creation lock, announces the close, drops the
    // default store's context, removes the stores and clears the coordinator, model and condition.
    static void closePersistentStore();
    // Releases the lock and opens again (the default store gets a new context).
    static void reopenPersistentStore();
    // The close at quit: as closePersistentStore, without the notice and the message.
    static void closePersistentStoreQuietly();

    // ---- backup archives (KMCalCalendarStoreBackupRestore.cpp) and their retention
    //      (KMCalCalendarStoreBackupRetention.cpp) ----
    static inline const QString kSettingsEntryName = QStringLiteral("TavrosaSettings.almandersettings");
    // The folder (a synced folder of the user's choice) that receives copies of automatic backups.
    static inline const QString kBackupCloudFolderKey = QStringLiteral("KMBackupCloudFolder");
    static inline const QString kCloudBackupQueueName = QStringLiteral("iCloud Backup Queue");
    static constexpr int kKeptBackupArchives = 7;
    static constexpr long kCloudBackupDays = 21;
    // The documents folder, its "AutomaticBackups" folder (databaseDirectory() holds the database).
    static QString applicationSupportDirectory();
    static QString automaticBackupDirectory();
    // "YYYYMMDD_HHMMSS" of t in the local zone.
    static QString backupDateText(km::Date t);
    // The entries of folder whose extension is exactly "zip", in listing order.
    static QStringList backupDatabaseFilePathsArrayInFolder(const QString &folder);
    // The date a backup's name carries (local time); the distant future when it carries none.
    static double fileDateForBackupFileName(const QString &nameOrPath);
    // Newest first; names without a date first of all.
    static QStringList sortedBackupDatabaseFilePathsInFolder(const QString &folder);
    // Keeps the newest 7 archives of the database folder and of the automatic backup folder, then
    // culls the cloud folder.
    static void deleteOldBackupDatabaseFiles();
    // Removes the ".backup-*" staging folders beside the database that no running backup holds (a
    // backup killed before its end leaves its copy of the database there). Run by every backup
    // and at each opening of the store.
    static void removeAbandonedBackupStagingFolders();
    // This computer's folder for copies inside the cloud folder
    // ("<bundle id>/AutomaticBackups_<computer name>"); null when no cloud folder is set or it is
    // missing. Not created.
    static QString iCloudBackupDestination();
    // The computer's name for that folder: /etc/machine-info's PRETTY_HOSTNAME, else the host name,
    // with "/" and control characters replaced.
    static QString backupComputerName();
    // Removes copies dated (by name) 21 days ago or earlier from every "AutomaticBackups_*" folder
    // of the program's cloud folder; nothing else there is touched.
    static void culliCloudDriveBackups();
    // Copies an archive into iCloudBackupDestination() as "<dateText>.zip" (through a hidden
    // ".<name>.partial" file, renamed when complete).
    static bool copyBackupToCloudFolder(const QString &archivePath, const QString &dateText, km::Error *error = nullptr);
    // The queue of those copies: one at a time.
    static km::OperationQueue &iCloudBackupQueue();
    // Writes a dated archive of a consistent copy of the database, the settings and, with all data,
    // the documents folder's files; the old archives are pruned first.
    // Automatic backups go to the automatic backup folder (and a copy to the cloud folder), others
    // to the database folder. Deleting original removes the database files afterwards and opens an
    // empty database. The path only for an archive that was written and reads back; else null and
    // *error ("backup in progress" when another backup runs).
    static QString archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(bool deletingOriginal, bool automaticBackup,
                                                                               bool backupAllData,
                                                                               km::Error *error = nullptr);
    static QString archiveDatabaseToTemporaryStore() { return QString(); }
    // Restores an archive (or a plain database file): refused while a sync or a save runs, for a
    // missing file, and for an archive that is damaged, holds neither a database nor a settings
    // entry, or holds a name that would land outside the database or documents folder. Entries are
    // checked and extracted into a staging folder first; only then is the store closed, a safety
    // archive made and the files put in place. A failure after the close puts the old files back
    // and reopens. The handler runs once when the restore ran (Restored).
    enum class RestoreResult { Restored, Refused, NotFound, NotAnArchive, UnsafeArchive, Failed };
    static RestoreResult restoreDatabaseCompletionHandler(const QString &path, const std::function<void()> &handler,
                                                          km::Error *error = nullptr);
    static bool restoreDatabase(const QString &path) { return restoreDatabaseCompletionHandler(path, {}) == RestoreResult::Restored; }
    // Lets the store be opened again without opening it (a restored database left for the upgrade).
    static void releaseStoreLockWithoutOpening();
    // Tests: the restore fails at this step after the close (1: moving the old files aside, 2:
    // putting the database in place, 3: putting the documents files in place; 0: none).
    static void setRestoreFailureStepForTesting(int step);
    // Resolves an object URI through the shared coordinator (opening the database when needed).
    static km::ostore::ObjectID managedObjectIDForURIRepresentation(const QUrl &uri);
    void initializeData();
    void _performDataUpdatesStartingAtVersion(float version);

    // Tests: the retry delay, and what ends the process at the last failed open.
    static void setOpenRetryDelayForTesting(double seconds);
    static void setExitHandlerForTesting(std::function<void(int)> handler);
    // Tests: forget the process-wide state (after closing), so the next use opens anew.
    static void resetForTesting();

    // ---- stores ----
    static KMCalCalendarStore *defaultCalendarStore();
    // Without creating it.
    static KMCalCalendarStore *existingDefaultStore();
    static void addStoreReferenceForContext(KMCalCalendarStore *store, km::ostore::Context *context);
    static KMCalCalendarStore *storeReferenceForContext(const km::ostore::Context *context);
    static void removeStoreReferenceForContext(km::ostore::Context *context);
    // The per-thread store of the current block, or null.
    static KMCalCalendarStore *currentThreadStore();

    // Takes ownership of the context (may be null). accountsToIgnore: account object IDs.
    explicit KMCalCalendarStore(std::unique_ptr<km::ostore::Context> context = nullptr,
                                std::optional<QSet<km::ostore::ObjectID>> accountsToIgnore = std::nullopt);
    virtual ~KMCalCalendarStore();
    KMCalCalendarStore(const KMCalCalendarStore &) = delete;
    KMCalCalendarStore &operator=(const KMCalCalendarStore &) = delete;

    km::ostore::Context *managedObjectContext() const { return m_context.get(); }
    void setManagedObjectContext(std::unique_ptr<km::ostore::Context> context);
    void performBlock(Block block);
    void performBlockAndWait(const Block &block);
    // performBlockAndWait in two halves: queues the block and returns the wait, which returns once
    // the block has run. The caller works meanwhile; it must call the wait.
    std::function<void()> performBlockAndWaitLater(Block block);
    void setSyncAccountsToIgnore(const km::ostore::ObjectList &accounts);
    const std::optional<QSet<km::ostore::ObjectID>> &syncAccountsToIgnoreObjectIds() const
    {
        return m_ignoredAccounts;
    }
    void setSyncAccountsToIgnoreObjectIds(std::optional<QSet<km::ostore::ObjectID>> ids)
    {
        m_ignoredAccounts = std::move(ids);
    }
    void setTracksChangesForSync(bool on);
    virtual void invalidateStoreReference();
    bool isDefaultStore() const;
    unsigned storeType() const { return isDefaultStore() ? 1 : 2; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString storeUID() const;
    QString description() const;
    void handleTimeZoneChange();
    void clearAllViewFilters();

    km::SerialQueue &mainCoreDataQueue() { return *m_mainCoreDataQueue; }
    km::OperationQueue *backgroundWorkQueue() const { return m_backgroundWorkQueue.get(); }
    km::OperationQueue *fetchQueue() const { return m_fetchQueue.get(); }
    km::OperationQueue *createOccurrenceQueue() const { return m_createOccurrenceQueue.get(); }
    km::OperationQueue *fetchResultsCoordinationQueue() const
    {
        return m_fetchResultsCoordinationQueue.get();
    }
    km::DispatchGroup &changeNotificationGroup() { return m_changeNotificationGroup; }
    quint64 currentAction() const { return m_currentAction.load(); }
    void setCurrentAction(quint64 action) { m_currentAction = action; }
    bool autoSaveAfterProcessingEvents() const { return m_autoSaveAfterProcessingEvents; }
    void setAutoSaveAfterProcessingEvents(bool on) { m_autoSaveAfterProcessingEvents = on; }
    // A per-thread store's saves: whether the main context keeps the rows they insert (false: they
    // are announced, then let go, as for a bulk import; more than kAnnouncedInsertionsPerNotification
    // of them are announced in that many notifications, a slice each, and so are more deleted rows
    // than that, a slice each before the rest of the save).
    static constexpr qsizetype kAnnouncedInsertionsPerNotification = 2000;
    bool mainContextKeepsInsertedRows() const { return m_mainContextKeepsInsertedRows; }
    void setMainContextKeepsInsertedRows(bool on) { m_mainContextKeepsInsertedRows = on; }
    bool isEventKitControllerOperation() const { return m_isEventKitControllerOperation; }
    void setIsEventKitControllerOperation(bool on) { m_isEventKitControllerOperation = on; }
    bool currentlyProcessingMultiObjectFetchBlock() const { return m_processingMultiObjectFetchBlock; }
    void setCurrentlyProcessingMultiObjectFetchBlock(bool on) { m_processingMultiObjectFetchBlock = on; }
    bool needsToSaveAfterProcessingFetchBlocks() const { return m_needsSaveAfterFetchBlocks; }
    void setNeedsToSaveAfterProcessingFetchBlocks(bool on) { m_needsSaveAfterFetchBlocks = on; }
    bool useEKController() const { return m_useEKController; }
    void setUseEKController(bool on) { m_useEKController = on; }
    QStringList commonlyUsedEventRelationships() const { return m_commonEventRelationships; }
    km::ostore::ObjectList &ekObjectsToProcessOnSave() { return m_ekObjectsToProcessOnSave; }
    // Mirror rows the bridge inserted (what the system calendars hold), until they are saved.
    QSet<km::ostore::ObjectID> &bridgeInsertedObjects() { return m_bridgeInsertedObjects; }
    QSet<km::ostore::ObjectID> &ekRemindersToDelete() { return m_ekRemindersToDelete; }
    QSet<km::ostore::ObjectID> &syncInfoIDsToMarkAsNeedingSync() { return m_syncInfoIDsToMarkAsNeedingSync; }
    QStringList &activeFetchTokens() { return m_activeFetchTokens; }

    // ---- lookups these steps use ----
    km::ostore::ManagedObject *objectWithID(const km::ostore::ObjectID &id);
    km::ostore::ObjectList objectsForFetchRequest(const km::ostore::FetchRequest &request);
    static km::ostore::FetchRequest
    syncInfoFetchRequestForAccountUidClassType(const km::ostore::ManagedObject *account, const QString &uid,
                                               const QString &classType);
    km::ostore::ManagedObject *
    syncInfoObjectForUIDClassTypeSyncAccount(const QString &uid, const QString &classType,
                                             const km::ostore::ManagedObject *account);
    km::ostore::ManagedObject *
    sourceObjectForUIDClassTypeSyncAccount(const QString &uid, const QString &classType,
                                           const km::ostore::ManagedObject *account);
    static km::ostore::ManagedObject *syncInfoForItemWithAccount(const km::ostore::ManagedObject *item,
                                                                 const km::ostore::ManagedObject *account);
    static QString UIDForItemSyncAccount(const km::ostore::ManagedObject *item,
                                         const km::ostore::ManagedObject *account);
    static std::optional<km::Date> lastModifiedForItemSyncAccount(const km::ostore::ManagedObject *item,
                                                                  const km::ostore::ManagedObject *account);

    // ---- repeating events (KMCalCalendarStoreSeriesEnd.cpp) ----
    // The cached end of a root event's series that ends after at most 125 occurrences.
    void setCachedEndDateForRecurringEvent(km::ostore::ManagedObject *event);
    // Whether the event, or an occurrence of its series, lies in the window.
    bool eventHasOccurrenceBetweenAnd(km::ostore::ManagedObject *event, km::Date windowStart, km::Date windowEnd);
    // The rule's dates by its type (none for other types), from..to, at most stopAfter of them.
    static QList<km::Date> expandRuleByType(const RecurrenceRuleReadOnlyPropertiesProcotol &rule, double start,
                                            double duration, bool allDay, double from, double to, qint64 stopAfter);
    // ---- the next task of a series (KMCalCalendarStoreNextOccurrence.cpp) ----
    // Inserted, not saved; null when the series has no further task.
    km::ostore::ObjectRef<KMCalTask> nextOccurrenceAfterTask(KMCalTask *task);

    // ---- saving ----
    km::Error saveChanges() { return saveChangesForcingSave(false); }
    virtual km::Error saveChangesForcingSave(bool force);
    km::Error saveChangesWaitingUntilMergeComplete();
    bool hasChanges() const;
    void processPending();
    void rollbackChanges();
    void reset();
    void logChanges();
    void storeHitSaveException();
    // Observers of a did-save (null: a failed save).
    void myManagedObjectContextDidSave(const km::ostore::SaveNotification *note);
    // holdInserted=false (a bulk import): the new rows are announced, then the main context keeps
    // no object for them that nothing else holds.
    void backgroundManagedObjectContextDidSave(const km::ostore::SaveNotification &note, bool holdInserted = true);
    void _processSyncRecordsAndNotifyCalendarStoreWillSave();
    void _processPendingEKRemindersToDelete();
    // New system-calendar rows inserted without insertNewObjectOfType (copies, drops, defaults)
    // join the list of rows written to their folders by this save.
    void _addUnlistedEKInsertsToProcessOnSave();
    void _reprocessSyncRecords();
    static bool IsSaving();
    // Whether a save of this store is running on its thread (its hooks included).
    bool isInsideSave() const { return m_saveDepth > 0; }
    // A built-in container (the Inbox, "No Tag") found or made by a lookup during this store's save,
    // kept until the outermost save ends: every new task of a large save asks for the same one. Null
    // outside a save, and for one deleted, renamed or gone from the context since.
    km::ostore::ManagedObject *builtInObjectOfSave(const QString &entity, const QString &title) const;
    void setBuiltInObjectOfSave(const QString &entity, const QString &title, km::ostore::ManagedObject *object);

    // ---- announcing ----
    // n may be null (after a failed save): nothing is posted or sent.
    void sendCalendarDataDidChangeNotification(const km::Notification *n);
    // ID summary of a did-save: keys updated, inserted, deleted (QList<ObjectID>); nullopt when empty.
    static std::optional<QVariantMap>
    _objectIdInfoFromNSManagedObjectContextWillSaveNotification(const km::ostore::SaveNotification &n);
    // saved: the merged save (IDs and rows), whose rows stand in for reading them back; merged:
    // what the merge answered for its deleted IDs (they no longer resolve in the context).
    void _sendCalendarDidChangeNotificationFromMergeInfo(const std::optional<QVariantMap> &summary,
                                                         const km::ostore::SaveNotification *saved = nullptr,
                                                         const km::ostore::ObjectList *merged = nullptr);
    void syncStatusChanged(const km::Notification &n);
    bool _calStoreThreadCheck() const;

    // ---- change exchange with the main application (KMCalCalendarStoreChangeExchange.cpp) ----
    static inline const QString kReloadAllOfTypeKey = QStringLiteral("ReloadAllOfType");
    static inline const QString kBundleIDKey = QStringLiteral("bundleID");
    static constexpr double kDefaultCoalescingDelay = 1.0;
    // Sends the change dictionary of an announced change (nothing when it is empty).
    void notifyHelperOfCalendarStoreChanges(const km::Notification &n);
    // Object URIs by kind (deleted, inserted, updated; no system-calendar events), or reload-all
    // past 50 URIs, with "bundleID"; empty when there is nothing to send.
    static QVariantMap crossProcessCalendarStoreChangeDictionaryForNotification(const km::Notification &n);
    // Main thread, default store: merges a dictionary of the main application into the pending one
    // and restarts the coalescing timer.
    void handleCalendarStoreNotification(const QVariantMap &dictionary);
    // Applies a dictionary: reload-all, or refresh and fetch the named objects, post, save.
    void processCrossCalendarStoreChangeDictionary(const QVariantMap &dictionary);
    const QVariantMap &changeNotificationDictionary() const { return m_pendingChanges.dictionary; }
    // The exchange needs no registration.
    void setupCrossProcessNotifications() {}
    void closeCrossProcessNotifications() {}
    // Tests: the coalescing delay (1.0 s by default), process-wide.
    static void setCoalescingDelayForTesting(double seconds);

protected:
    // The two overridable steps of a store's set-up.
    virtual void _standardStoreInit();
    virtual void _storeWillDealloc() {}

private:
    static void waitForStoreCreation();
    static void dropDefaultStoreForTesting();
    // ran: called once the block has run and the store is detached, before its teardown.
    void runWithThreadStore(const Block &block, const std::function<void()> &ran = {});
    static km::Notification didSaveNotification(const km::ostore::SaveNotification &note, const void *sender);
    // Saves the context; on failure logs, rolls back and releases the save mark.
    km::Error saveContext();

    std::unique_ptr<km::ostore::Context> m_context;
    quint64 m_didSaveToken = 0;
    std::optional<QSet<km::ostore::ObjectID>> m_ignoredAccounts;
    std::unique_ptr<km::SerialQueue> m_mainCoreDataQueue;
    QString m_name;
    mutable QString m_storeUID;
    std::atomic<quint64> m_currentAction{CalendarStoreCurrentActionNone};
    bool m_autoSaveAfterProcessingEvents = true;
    km::ostore::ObjectList m_ekObjectsToProcessOnSave;
    QSet<km::ostore::ObjectID> m_bridgeInsertedObjects;
    QSet<km::ostore::ObjectID> m_ekRemindersToDelete;
    km::DispatchGroup m_changeNotificationGroup;
    QStringList m_activeFetchTokens;
    QSet<km::ostore::ObjectID> m_syncInfoIDsToMarkAsNeedingSync;
    QStringList m_commonEventRelationships;
    bool m_isEventKitControllerOperation = false;
    bool m_mainContextKeepsInsertedRows = true;
    bool m_processingMultiObjectFetchBlock = false;
    bool m_needsSaveAfterFetchBlocks = false;
    bool m_useEKController = false;
    std::shared_ptr<km::OperationQueue> m_backgroundWorkQueue;
    std::shared_ptr<km::OperationQueue> m_fetchQueue;
    std::shared_ptr<km::OperationQueue> m_createOccurrenceQueue;
    std::shared_ptr<km::OperationQueue> m_fetchResultsCoordinationQueue;
    QList<km::NotificationCenter::Token> m_observerTokens;
    // Marks of the saves in flight on this store's thread (a save's own did-save releases its mark).
    std::uint64_t m_saveMark = 0;
    int m_saveDepth = 0;
    QHash<QString, km::ostore::ObjectRef<>> m_builtInObjectsOfSave;
    // Changes of the main application waiting for the coalescing timer; the timer never fires
    // after the store is gone.
    struct PendingChanges {
        QVariantMap dictionary;
        std::shared_ptr<TornelBlockTimer> timer;
        ~PendingChanges();
    } m_pendingChanges;
};
