// Opening the shared database: files, model, coordinator, takeover, metadata, analysis marks and
// the retry policy of a failed open. All of it is process-wide state of the store class.
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

#include "BuildConfig.h"
#include "model/KMDataModel.h"
#include "model/TemplateProperties.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/ProcessFacts.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/ValueTransformer.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/DatabaseFiles.h"
#include "store/IRemoteLink.h"
#include "store/PersistentStoreUse.h"
#include "store/SaveCondition.h"
#include "store/StoreModelAccess.h"
#include "store/VersionTracker.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

using km::ostore::Coordinator;
using km::store::DatabaseFiles;
using km::store::SaveCondition;

namespace {

// One instance serves the whole process, through state(). A close drops the coordinator, the model
// and the versions, while the store path, the registration flags and the failure count outlive it.
struct OpeningState {
    // It has to be recursive: managedObjectModel() holds it while modelVersions() takes it again
    // on the same thread.
    std::recursive_mutex mutex; // guards the members below (first use is on the main thread)
    KMCalCalendarStore::OpeningSteps steps = KMCalCalendarStore::defaultOpeningSteps();
    // Empty means not worked out yet; coreDataStoreURL() fills it on first use.
    QString storeURL;
    std::shared_ptr<const km::ostore::ModelVersionSet> versions;
    std::shared_ptr<const km::ostore::Model> model;
    std::shared_ptr<Coordinator> coordinator;
    // The two registration flags stay set across close and reopen, so the registration steps run
    // once until resetForTesting() clears the flags.
    bool transformersRegistered = false;
    bool aliasesRegistered = false;
    // Counts failed openings over the life of the process. A later success doesn't set it back;
    // only resetForTesting() does.
    int openFailures = 0;
    double retryDelaySeconds = 2.0;
    // Called in place of std::exit when opening is given up; empty means the process really exits.
    std::function<void(int)> exitHandler;
    // The refreshed notices that reopens have scheduled and not yet sent (dropped by a reset).
    QList<km::CancellationToken> pendingRefreshNotices;
};

OpeningState &state()
{
    // Built on the first call, which is when defaultOpeningSteps() runs. C++ guarantees that
    // threads calling at the same time see one finished object.
    static OpeningState s;
    return s;
}

// Set by closeStore() and cleared by the next opening, so it remains true while the database stays
// closed, not just during the closing work.
std::atomic<bool> g_closing{false};
// While this is on, reopenPersistentStore() declines to open the database.
std::atomic<bool> g_migrationInProgress{false};
std::atomic<bool> g_backupInProgress{false};
// The store-creation lock: set while the database is closed for a backup or restore.
std::atomic<bool> g_creationLocked{false};

KMSharedUserDefaultsController *groupDefaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

float bundleVersion()
{
    // QString::toFloat() gives 0 for text that isn't a number, and the readers of the version
    // metadata treat 0 as "no version known".
    return QStringLiteral(ALMANDER_BUILD).toFloat();
}

// The process coordinator when a store is open on it.
std::shared_ptr<Coordinator> coordinatorWithStore()
{
    // Both "no coordinator" and "coordinator without a store" come back as null, so callers test
    // once. Unlike persistentStoreCoordinator(), this never starts an opening, which lets the
    // close and metadata code ask without side effects.
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return s.coordinator && s.coordinator->hasStore() ? s.coordinator : nullptr;
}

// Opening and store creation wait here while the database is closed.
void waitForStoreCreationLock()
{
    if (!g_creationLocked.load())
        return;
    // The main thread must keep running its queue while it waits. closeStore() on another thread
    // sets the lock and then uses MainQueue::sync to clear the store's context; if the main thread
    // slept here, that call could never finish and neither side would move again.
    if (km::MainThreadWait::isMainThread()) {
        km::MainThreadWait::until([] { return !g_creationLocked.load(); });
        return;
    }
    // There is no time limit. The loop ends when reopenPersistentStore(),
    // releaseStoreLockWithoutOpening() or resetForTesting() clears the lock.
    while (g_creationLocked.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::shared_ptr<const km::ostore::ModelVersionSet> modelVersions()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    // Loaded once and then shared. With no step set, or a step that returns null, nothing is kept
    // and the next call tries again.
    if (!s.versions && s.steps.modelVersions)
        s.versions = s.steps.modelVersions();
    return s.versions;
}

km::ostore::StoreOptions optionsWithAnalysis(bool analyze, bool withChain)
{
    km::ostore::StoreOptions options;
    options.migrateAutomatically = true;
    options.inferMapping = true;
    options.analyze = analyze;
    // Without the chain, only the current model is known: an older store then needs the
    // intermediate versions (error 134110), as the two-step upgrade expects.
    if (withChain) {
        options.versions = modelVersions();
    } else if (auto versions = modelVersions()) {
        // A new set with one entry is built for this attempt, so the cached set keeps its full
        // chain for the second attempt.
        auto onlyCurrent = std::make_shared<km::ostore::ModelVersionSet>();
        onlyCurrent->add(versions->current());
        options.versions = onlyCurrent;
    }
    return options;
}

// The file is never moved, archived or deleted here: a damaged database stays for the user to keep.
void failedToOpen()
{
    auto &s = state();
    int failures = 0;
    {
        // The lock covers just the increment. The sleep and the new attempt below run without it,
        // so other threads can use the state meanwhile.
        std::lock_guard lock(s.mutex);
        failures = ++s.openFailures;
    }
    // The first kMaximumOpenFailures failures each lead to a pause and another attempt; the one
    // after that ends the process.
    if (failures > KMCalCalendarStore::kMaximumOpenFailures) {
        KM_LOG_ERROR(QStringLiteral(
            "openPersistentStore failed multiple times to create a new database.  Giving up now."));
        // Flushed first because the process may end a few lines further down, and this message is
        // the one that explains why.
        km::log::flush();
        std::function<void(int)> handler;
        {
            // The handler is copied out and called without the lock, so it may itself use
            // functions that take the mutex.
            std::lock_guard lock(s.mutex);
            handler = s.exitHandler;
        }
        if (handler)
            handler(KMCalCalendarStore::kOpenFailureExitStatus);
        else
            std::exit(KMCalCalendarStore::kOpenFailureExitStatus);
        // Reached only when an exit handler returns, since std::exit does not. The coordinator
        // then stays in place without a store.
        return;
    }
    KM_LOG_INFO(QStringLiteral(
        "openPersistent Store failed while in the background.  Device could be starting up.  Will "
        "delay and try again."));
    double delay = 2.0;
    {
        std::lock_guard lock(s.mutex);
        delay = s.retryDelaySeconds;
    }
    // This blocks the calling thread for the whole delay, the main thread included.
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    // This is a recursion: openPersistentStore() calls failedToOpen() again if it fails. The
    // failure count bounds the depth. An attempt that succeeds does all the work after opening
    // itself, so the outer calls just return.
    KMCalCalendarStore::openPersistentStore();
}

// Two-step upgrade: the migrator walks the versions in between, standing for the intermediate model.
bool upgradeThroughIntermediateModel(Coordinator &coordinator, const QString &path, bool analyze)
{
    KM_LOG_WARN(QStringLiteral(
        "Failed upgrading straight to latest model!  Attempting to upgrade to intermediate model and "
        "then do the final upgrade."));
    km::Error error;
    // Same file and coordinator as the first attempt, but now with every model version in the
    // options, which gives the migrator the versions between the old store and the current model.
    // The caller checks hasStore() afterwards, not this result.
    if (coordinator.addSqliteStore(path, optionsWithAnalysis(analyze, true), &error)) {
        KM_LOG_VERBOSE(QStringLiteral("Migration successful using intermediate upgrade strategy."));
        return true;
    }
    KM_LOG_ERROR(QStringLiteral("openPersistentStore: Unresolved error %1, %2")
                     .arg(error.toString(), QVariant(error.userInfo()).toString()));
    return false;
}

} // namespace

// ---- registration -------------------------------------------------------------------------------

KMCalCalendarStore::OpeningSteps KMCalCalendarStore::defaultOpeningSteps()
{
    // No dataUpdates step is assigned here. Where none is set,
    // _performDataUpdatesStartingAtVersion() returns without doing anything.
    OpeningSteps steps;
    steps.modelVersions = [] { return KMDataModel::versions(); };
    steps.registerTransformers = [] { KMDataModel::registerValueTransformers(); };
    steps.registerEntityClasses = [] { KMDataModel::registerEntityClasses(); };
    steps.registerArchiveAliases = [] { TemplateProperties::registerArchiveAlias(); };
    steps.initialDataSteps << &KMCalCalendarStoreDefaultCalendars::createInitialData;
    return steps;
}

void KMCalCalendarStore::setOpeningSteps(OpeningSteps steps)
{
    // The cached versions and model came from the old steps, so they are dropped and loaded again
    // on demand. A coordinator that already exists keeps the model it was made with, and
    // registrations that have run are not repeated, so set the steps before the first opening.
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.steps = std::move(steps);
    s.versions.reset();
    s.model.reset();
}

void KMCalCalendarStore::addInitialDataStep(std::function<void(KMCalCalendarStore *)> step)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    // Steps run in the order they were added, after those already in the list. One added while
    // initializeData() is running waits for the next run, because that function works on a copy.
    s.steps.initialDataSteps << std::move(step);
}

void KMCalCalendarStore::setOpenRetryDelayForTesting(double seconds)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.retryDelaySeconds = seconds;
}

void KMCalCalendarStore::setExitHandlerForTesting(std::function<void(int)> handler)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    // Passing an empty function brings back the real exit.
    s.exitHandler = std::move(handler);
}

// ---- files --------------------------------------------------------------------------------------

QString KMCalCalendarStore::databaseDirectory()
{
    return QFileInfo(coreDataStoreURL()).path();
}

QString KMCalCalendarStore::coreDataStoreURL()
{
    // The result is a plain file path, despite the name. It is worked out once and cached, so a
    // container root that changes later has no effect until resetForTesting() clears it.
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.storeURL.isEmpty()) {
        const QString root = km::appGroupContainerRoot();
        // A failure here is reported but does not stop the function: the path is still built and
        // cached, and the opening itself will show whether the file can be used.
        if (!km::makePrivateAppGroupContainer())
            std::fprintf(stderr, "ERROR creating directory:  %s\n", qPrintable(root));
        s.storeURL = QDir(root).filePath(DatabaseFiles::kDatabaseFileName);
    }
    return s.storeURL;
}

QStringList KMCalCalendarStore::DatabaseFilePaths()
{
    // Uses the database's file name as a prefix because SQLite names its side files after it, for
    // example with -wal and -shm at the end.
    return _DatabaseFilePathsWithPrefix(QFileInfo(coreDataStoreURL()).fileName());
}

QStringList KMCalCalendarStore::_DatabaseFilePathsWithPrefix(const QString &prefix)
{
    return DatabaseFiles::pathsWithPrefix(databaseDirectory(), prefix);
}

QString KMCalCalendarStore::_Almander5DatabasePathForPath(const QString &path)
{
    return DatabaseFiles::currentGenerationPathForPath(path);
}

// ---- model and coordinator ----------------------------------------------------------------------

void KMCalCalendarStore::registerTransformers()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.transformersRegistered)
        return;
    // Set before the steps run. The mutex is recursive, so a step that came back into this
    // function would otherwise start the registration again.
    s.transformersRegistered = true;
    if (s.steps.registerTransformers)
        s.steps.registerTransformers();
    if (s.steps.registerEntityClasses)
        s.steps.registerEntityClasses();
}

std::shared_ptr<const km::ostore::Model> KMCalCalendarStore::managedObjectModel()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    // A failed load is not remembered: with s.model still null, each later call tries again and
    // logs the error again.
    if (!s.model) {
        auto versions = modelVersions();
        s.model = versions ? versions->current() : nullptr;
        if (!s.model)
            KM_LOG_ERROR(QStringLiteral("managedObjectModel is NULL!"));
    }
    return s.model;
}

std::shared_ptr<Coordinator> KMCalCalendarStore::persistentStoreCoordinator()
{
    auto &s = state();
    {
        std::lock_guard lock(s.mutex);
        // The usual case, and also what calls made during an opening hit: the coordinator is
        // stored before openPersistentStore() runs, so code inside the opening gets it back and
        // does not open a second time.
        if (s.coordinator)
            return s.coordinator;
    }
    // The value transformers and entity classes are registered before the model is loaded and any
    // store is opened with it.
    registerTransformers();
    auto model = managedObjectModel();
    if (!model) {
        KM_LOG_ERROR(QStringLiteral("NSPersistentStoreCoordinator cannot find model: %1")
                         .arg(managedObjectModelResourceName()));
        return nullptr;
    }
    {
        std::lock_guard lock(s.mutex);
        // Checked again because the lock was released while the model loaded, and another thread
        // may have made the coordinator in between. Without this check there could be two
        // coordinators on one file.
        if (s.coordinator)
            return s.coordinator;
        // It must be stored before the opening, because openPersistentStore() takes it from the
        // state and returns at once when there is none.
        s.coordinator = std::make_shared<Coordinator>(model);
    }
    // Called without the mutex: an opening can wait for the store-creation lock and can sleep
    // between attempts, and holding the mutex would stop every other user of the state for that
    // time.
    openPersistentStore();
    // Read afresh, not from a local copy, since a close may have taken the coordinator out during
    // the opening. After a failed opening the result can be a coordinator without a store, so
    // callers that need data check hasStore().
    std::lock_guard lock(s.mutex);
    return s.coordinator;
}

void KMCalCalendarStore::openPersistentStore()
{
    // This comes first, so that nothing touches the files while a backup or restore has the
    // database closed.
    waitForStoreCreationLock();
    // closeStore() clears the shared condition, so each opening makes sure there is one again.
    SaveCondition::ensureShared();
    g_closing = false;
    auto &s = state();
    std::shared_ptr<Coordinator> coordinator;
    {
        std::lock_guard lock(s.mutex);
        if (!s.aliasesRegistered) {
            s.aliasesRegistered = true;
            if (s.steps.registerArchiveAliases)
                s.steps.registerArchiveAliases();
        }
        coordinator = s.coordinator;
    }
    // Normal callers come through persistentStoreCoordinator(), which has set it. After a close
    // there is none, and then nothing is opened.
    if (!coordinator)
        return;

    const QString path = coreDataStoreURL();
    removeAbandonedBackupStagingFolders();
    // The takeover has to come before the store is added: it copies the older database only while
    // no file exists at the current path.
    HandleFirstLaunchAlmander4DatabaseMigration();
    // Noted after the takeover and before the store is added. A database just cloned therefore
    // counts as existing and gets its data fixes, while one that the opening creates does not.
    const bool databaseExisted = QFileInfo::exists(path);
    const bool analyze = _databaseNeedsToBeAnalyzed();

    km::Error error;
    // The first attempt knows only the current model. If that fails with MigrationMissingSource,
    // the second attempt uses the full chain; other errors are just logged. Either way, hasStore()
    // below decides whether the opening worked.
    if (!coordinator->addSqliteStore(path, optionsWithAnalysis(analyze, false), &error)) {
        if (error.code() == km::ostore::MigrationMissingSource)
            upgradeThroughIntermediateModel(*coordinator, path, analyze);
        else
            KM_LOG_ERROR(QStringLiteral("Error attempting to add persistent store: %1, %2")
                             .arg(error.toString(), QVariant(error.userInfo()).toString()));
    }
    if (analyze) {
        if (km::log::topicEnabled(km::log::DebugOnly))
            KM_LOG_VERBOSE(QStringLiteral("Persistent store was opened with NSSQLiteAnalyzeOption"));
        _markDatabaseAsAnalyzed();
    }

    if (!coordinator->hasStore()) {
        // failedToOpen() either runs a complete new opening or gives up, so nothing may follow
        // here: the steps below would run without a store or for a second time.
        failedToOpen();
        return;
    }
    // The data fixes must come before UpdateLastVersionOpenedMetadata(). They choose their work by
    // the stored build number, and that call replaces it with the current one.
    if (databaseExisted)
        _createStoreAndPerformDataFixesWithPersistentStoreCoordinator(coordinator);
    if (UpdateLastVersionOpenedMetadata()) {
        if (km::log::topicEnabled(km::log::DebugOnly))
            KM_LOG_VERBOSE(QStringLiteral("Made it past UpdateLastVersionOpenedMetadata checkpoint"));
        // Reached only when the stored build changed, so a second opening by the same build writes
        // no metadata.
        coordinator->flushMetadata();
    }
    KM_LOG_VERBOSE(QStringLiteral("Persistent Store was successfully opened"));
    // Put off to the main queue so that the default store can finish being built first. If there
    // is no store or no context by then, the initial data steps are skipped for this opening.
    km::MainQueue::async([] {
        // The opening normally runs inside the default store's creation; it is never made here.
        KMCalCalendarStore *store = existingDefaultStore();
        if (store && store->managedObjectContext()) {
            store->managedObjectContext()->setDeleteInaccessibleFaults(true);
            store->initializeData();
        }
    });
}

void KMCalCalendarStore::UpgradeModel()
{
    KM_LOG_VERBOSE(QStringLiteral("UpgradeModel"));
    // The migration happens as part of opening, since the options ask for automatic migration. If
    // a coordinator already exists, this does nothing more.
    persistentStoreCoordinator();
}

km::ostore::ObjectID KMCalCalendarStore::managedObjectIDForURIRepresentation(const QUrl &uri)
{
    // This may open the database. Without a model there is no coordinator, and the caller gets an
    // empty ObjectID.
    auto coordinator = persistentStoreCoordinator();
    return coordinator ? coordinator->objectIDForURI(uri) : km::ostore::ObjectID();
}

std::shared_ptr<const km::ostore::Model> km::store::currentStoreModel()
{
    // Loads the model if needed but never opens the database, unlike storeObjectIDForURI() below.
    return KMCalCalendarStore::managedObjectModel();
}

km::ostore::ObjectID km::store::storeObjectIDForURI(const QUrl &uri)
{
    return KMCalCalendarStore::managedObjectIDForURIRepresentation(uri);
}

// ---- takeover -----------------------------------------------------------------------------------

void KMCalCalendarStore::HandleFirstLaunchAlmander4DatabaseMigration()
{
    auto *defaults = groupDefaults();
    // The check runs once at most: only on the first launch of a version, and only while the done
    // mark is absent.
    if (!km::store::VersionTracker::isFirstLaunchOfCurrentVersion() ||
        defaults->boolForKey(kMigrationCheckDoneKey))
        return;
    KM_LOG_VERBOSE(QStringLiteral("Checking for KM4/M8 database to migrate to A5/M9"));
    const QString path = coreDataStoreURL();
    const QString previous = QDir(databaseDirectory()).filePath(DatabaseFiles::kPreviousDatabaseFileName);
    // An existing current database always wins, so the older one can never be copied over newer
    // data.
    if (!QFileInfo::exists(path) && QFileInfo::exists(previous)) {
        KM_LOG_VERBOSE(QStringLiteral(
            "Found KM4/M8 database and there is no A5/M9 database.  Will clone KM4/M8 database "
            "to A5/M9."));
        const QStringList sources = _DatabaseFilePathsWithPrefix(DatabaseFiles::kPreviousDatabaseFileName);
        QStringList copies;
        km::Error error;
        if (DatabaseFiles::cloneDatabaseFileSet(sources, &copies, &error)) {
            // copies.value(i) gives an empty string where the list is shorter than the sources,
            // while copies[i] would read out of range.
            for (int i = 0; i < sources.size(); ++i)
                KM_LOG_VERBOSE(
                    QStringLiteral("Successfully cloned %1   TO    %2").arg(sources[i], copies.value(i)));
        } else {
            KM_LOG_ERROR(QStringLiteral("Failed to migrate Almander 4.x/M8 database!"));
            KM_LOG_ERROR(error.localizedDescription());
        }
    }
    // Set whether or not an older database was found, so later launches skip the check.
    defaults->setBoolForKey(true, kMigrationCheckDoneKey);
}

// ---- analysis marks -----------------------------------------------------------------------------

bool KMCalCalendarStore::_databaseNeedsToBeAnalyzed()
{
    const QVariant v = groupDefaults()->objectForKey(kLastAnalyzedKey);
    // The stored type must be exactly km::Date. A value that could merely be converted to a date,
    // such as a string, counts as missing, and the database is then analyzed.
    const bool hasDate = v.canConvert<km::Date>() && v.typeId() == qMetaTypeId<km::Date>();
    const km::Date last = hasDate ? v.value<km::Date>() : km::Date();
    // The age must be greater than the interval; at exactly kAnalysisIntervalSeconds no analysis
    // is due. A date in the future gives a negative age, so it also counts as recent.
    const bool needed = !hasDate || km::Date::now().timeIntervalSince(last) > kAnalysisIntervalSeconds;
    if (km::log::topicEnabled(km::log::DebugOnly)) {
        const QString when = hasDate ? last.toIsoString() : QStringLiteral("(null)");
        KM_LOG_VERBOSE(
            needed ? QStringLiteral("Database was last anaylzed: %1.  Database needs to be analyzed again.")
                         .arg(when)
                   : QStringLiteral("Database was last anaylzed: %1.").arg(when));
    }
    return needed;
}

void KMCalCalendarStore::_markDatabaseAsAnalyzed()
{
    groupDefaults()->setObjectForKey(QVariant::fromValue(km::Date::now()), kLastAnalyzedKey);
}

void KMCalCalendarStore::MarkDatabaseAsNeedingAnalyze()
{
    // A date so far back that its age exceeds the interval, which makes the next opening run the
    // analysis.
    groupDefaults()->setObjectForKey(QVariant::fromValue(km::Date::distantPast()), kLastAnalyzedKey);
}

// ---- metadata -----------------------------------------------------------------------------------

std::optional<QVariantMap> KMCalCalendarStore::Metadata()
{
    // Returns no value when no store is open, which differs from an empty map: an open store may
    // simply have no entries yet.
    const auto coordinator = coordinatorWithStore();
    if (!coordinator) {
        KM_LOG_ERROR(QStringLiteral("no stores yet to fetch metadata for persistentStore"));
        return std::nullopt;
    }
    return coordinator->metadata();
}

void KMCalCalendarStore::SetMetadata(const QVariantMap &metadata)
{
    const auto coordinator = coordinatorWithStore();
    if (!coordinator) {
        KM_LOG_ERROR(QStringLiteral("SetMetadata couldn't open persistent store!"));
        return;
    }
    // Callers pass the complete map from Metadata() with their key changed, so entries of others
    // are carried along. Writing to disk is a separate step: the opening calls flushMetadata(),
    // the system version update forces a save.
    coordinator->setMetadata(metadata);
}

bool KMCalCalendarStore::UpdateLastVersionOpenedMetadata()
{
    auto metadata = Metadata();
    if (!metadata)
        return false;
    // A missing key reads as 0, so a new database always differs from a real build number and gets
    // its first stamp here.
    const float stored = metadata->value(kMetadataLastVersionKey).toFloat();
    const float current = bundleVersion();
    if (km::log::topicEnabled(km::log::DebugOnly))
        KM_LOG_VERBOSE(QStringLiteral("%1: Last Build to open database: %2.  Current Build: %3")
                           .arg(QStringLiteral("UpdateLastVersionOpenedMetadata"))
                           .arg(double(stored), 0, 'f', 6)
                           .arg(double(current), 0, 'f', 6));
    // Comparing floats exactly works because the stored number was written from the same
    // bundleVersion() value. For example, stored 900 with build 905 writes 905 and returns true;
    // the next opening finds 905 and returns false. An older build also differs, and writes its
    // lower number.
    if (stored == current)
        return false;
    metadata->insert(kMetadataLastVersionKey, QVariant::fromValue(current));
    SetMetadata(*metadata);
    if (km::log::topicEnabled(km::log::DebugOnly))
        KM_LOG_VERBOSE(QStringLiteral("UpdateLastVersionOpenedMetadata: Updated metadata to current build"));
    return true;
}

void KMCalCalendarStore::_updateLatestSystemVersionIfNecessary()
{
    auto metadata = Metadata();
    if (!metadata)
        return;
    const QString version = km::ProcessFacts::systemVersion();
    const QVariant stored = metadata->value(kMetadataLastSystemVersionKey);
    // A missing entry counts as a change, so a database without one gets the system version on the
    // first call.
    if (stored.isValid() && stored.toString() == version)
        return;
    KM_LOG_VERBOSE(QStringLiteral("First launch of this database in Version: %1").arg(version));
    metadata->insert(kMetadataLastSystemVersionKey, version);
    SetMetadata(*metadata);
    // The save is forced because only metadata changed; there need not be a changed object that
    // would cause a save on its own.
    saveChangesForcingSave(true);
}

std::optional<QVariantMap> KMCalCalendarStore::_coreDataStoreMetadata()
{
    const QString path = coreDataStoreURL();
    // A missing file is normal before the first opening, so it is not logged. The metadata is read
    // from the file itself, which works while the store is closed.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    km::Error error;
    auto metadata = Coordinator::metadataForStore(path, &error);
    if (!metadata)
        KM_LOG_ERROR(QStringLiteral(
                         "ERROR while attempting to get sourceMetadata from persistentStoreCoordinator:  %1")
                         .arg(error.localizedDescription()));
    return metadata;
}

bool KMCalCalendarStore::_modelRequiresMigration(const std::optional<QVariantMap> &metadata)
{
    // No metadata means no readable database, and so nothing to migrate.
    if (!metadata)
        return false;
    registerTransformers();
    auto model = managedObjectModel();
    // A model that can't be loaded counts as incompatible, so the answer is then "requires
    // migration" and reopenPersistentStore() leaves the database closed.
    const bool compatible = model && model->isCompatibleWithMetadata(*metadata);
    if (km::log::topicEnabled(km::log::DebugOnly))
        KM_LOG_INFO(compatible ? QStringLiteral("CalStore: Database does not require model migration")
                               : QStringLiteral("CalStore: Database requires model migration"));
    return !compatible;
}

bool KMCalCalendarStore::_modelRequiresDataUpdates(const std::optional<QVariantMap> &metadata)
{
    const float version = metadata ? metadata->value(kMetadataLastVersionKey).toFloat() : 0.0f;
    // 0 stands for missing metadata or a database that was never stamped, and neither asks for
    // fixes. Only numbers above 0 and below kDataFixVersionBound do; the bound itself is already
    // past them.
    if (version != 0.0f && version < kDataFixVersionBound) {
        KM_LOG_INFO(
            QStringLiteral(
                "CalStore: Database requires data fixes/updates.  Last version of KM to open this db: %1")
                .arg(double(version), 0, 'f', 6));
        return true;
    }
    return false;
}

bool KMCalCalendarStore::modelRequiresMigrationOrDataUpdates()
{
    const auto metadata = _coreDataStoreMetadata();
    if (!metadata) {
        KM_LOG_ERROR(QStringLiteral("%1 couldn't get core data metadata")
                         .arg(QStringLiteral("modelRequiresMigrationOrDataUpdates")));
        return false;
    }
    // The file is read once and both checks use the same map. The second runs only if no model
    // migration is needed.
    return _modelRequiresMigration(metadata) || _modelRequiresDataUpdates(metadata);
}

void KMCalCalendarStore::_createStoreAndPerformDataFixesWithPersistentStoreCoordinator(
    const std::shared_ptr<Coordinator> &c)
{
    if (!c) {
        KM_LOG_ERROR(QStringLiteral(
            "nil coordinator passed to _createStoreAndPerformDataFixesWithPersistentStoreCoordinator!"));
        return;
    }
    const auto metadata = _coreDataStoreMetadata();
    const float version = metadata ? metadata->value(kMetadataLastVersionKey).toFloat() : 0.0f;
    // The same range as in _modelRequiresDataUpdates(): unstamped databases and those at or past
    // the bound are left as they are.
    if (!(version > 0.0f && version < kDataFixVersionBound))
        return;
    // A separate store with its own context on the coordinator just opened. The default store
    // can't be used, because this opening normally runs inside its creation.
    KMCalCalendarStore store(std::make_unique<km::ostore::Context>(c));
    store.setTracksChangesForSync(false);
    store.setName(QStringLiteral("core data update"));
    store._performDataUpdatesStartingAtVersion(version);
    store.invalidateStoreReference();
}

void KMCalCalendarStore::_performDataUpdatesStartingAtVersion(float version)
{
    std::function<void(KMCalCalendarStore *, float)> updates;
    {
        auto &s = state();
        // The step is copied under the lock and run after it is released, so long updates don't
        // block other users of the state.
        std::lock_guard lock(s.mutex);
        updates = s.steps.dataUpdates;
    }
    if (updates)
        updates(this, version);
}

void KMCalCalendarStore::initializeData()
{
    QList<std::function<void(KMCalCalendarStore *)>> steps;
    {
        auto &s = state();
        // Works on a copy, so a step may add further steps or use the store class without
        // disturbing the loop.
        std::lock_guard lock(s.mutex);
        steps = s.steps.initialDataSteps;
    }
    for (const auto &step : steps)
        step(this);
}

// ---- flags --------------------------------------------------------------------------------------

void KMCalCalendarStore::SetMigrationInProgress(bool on)
{
    g_migrationInProgress = on;
}
bool KMCalCalendarStore::MigrationIsInProgress()
{
    return g_migrationInProgress.load();
}
void KMCalCalendarStore::SetBackupInProgress(bool on)
{
    g_backupInProgress = on;
}
bool KMCalCalendarStore::BackupIsInProgress()
{
    return g_backupInProgress.load();
}
bool KMCalCalendarStore::isClosing()
{
    return g_closing.load();
}

int KMCalCalendarStore::openFailureCount()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return s.openFailures;
}

bool KMCalCalendarStore::persistentStoreIsOpen()
{
    // The lock is checked as well because closeStore() sets it before it takes the coordinator
    // away; in between, the store counts as closed although it is still attached.
    return coordinatorWithStore() && !g_creationLocked.load();
}

// ---- close and reopen ---------------------------------------------------------------------------

namespace {
void closeStore(bool announce);
}

void KMCalCalendarStore::closePersistentStore()
{
    closeStore(true);
}

void KMCalCalendarStore::closePersistentStoreQuietly()
{
    // Does the same full close without the log line, the notification and the message to the
    // remote link.
    closeStore(false);
}

namespace {

void closeStore(bool announce)
{
    // Announced only if a store is open, so a second close in a row sends nothing.
    if (announce && coordinatorWithStore()) {
        KM_LOG_WARN(QStringLiteral("** Closing Persistent Store **"));
        // On the closing thread, before anything closes: observers drop what they hold of the store.
        km::NotificationCenter::defaultCenter().post(DatabaseWillCloseNotification);
        if (auto *link = km::store::IRemoteLink::registered())
            link->sendDatabaseWillClose();
    }
    // Set after the announcement, so observers that check isClosing() while handling it still get
    // false unless an earlier close left it set.
    g_closing = true;
    KMCalCalendarStore *store = KMCalCalendarStore::existingDefaultStore();
    // Blocks still queued finish against the open database (not waited for from inside one), and
    // so do background fetches on the store's serial queue (a fetch still running would otherwise
    // outlive the database, and at exit the process's statics). The main thread's waits run its
    // queued hops, which may queue more blocks: both queues are drained until neither has any.
    km::OperationQueue *queue = store && !KMCalCalendarStore::currentThreadStore() ? store->backgroundWorkQueue() : nullptr;
    // On the store's own serial queue, waiting for that queue would mean waiting for the running
    // block itself, which never ends.
    const bool drainsFetches = store && !store->mainCoreDataQueue().isCurrent();
    do {
        if (queue) {
            // The main thread waits while running its queue, because a block in the background
            // queue may itself be waiting for something on the main queue.
            if (km::MainThreadWait::isMainThread())
                km::MainThreadWait::until([queue] { return queue->operationCount() == 0; });
            else
                queue->waitUntilAllOperationsAreFinished();
        }
        if (drainsFetches) {
            if (km::MainThreadWait::isMainThread()) {
                // Shared ownership keeps the flag alive for as long as either the waiting code or
                // the queued block needs it.
                auto drained = std::make_shared<std::atomic<bool>>(false);
                // The queue is serial, so once this marker has run, every fetch queued before it
                // has finished. The empty sync block in the other branch serves the same purpose.
                store->mainCoreDataQueue().async([drained] { *drained = true; });
                km::MainThreadWait::until([drained] { return drained->load(); });
            } else {
                store->mainCoreDataQueue().sync([] {});
            }
        }
    } while (queue && queue->operationCount() != 0);
    // Set only after both queues are drained. A queued block that called waitForStoreCreation()
    // would otherwise wait for this lock while the loop above waits for the block. From here on,
    // new openings wait.
    g_creationLocked = true;
    if (store) {
        // The context is replaced on the main thread here and in reopenPersistentStore(), so code
        // on that thread never sees it change halfway through its work.
        if (km::MainThreadWait::isMainThread())
            store->setManagedObjectContext(nullptr);
        else
            km::MainQueue::sync([store] { store->setManagedObjectContext(nullptr); });
    }
    auto &s = state();
    std::shared_ptr<Coordinator> coordinator;
    {
        std::lock_guard lock(s.mutex);
        // Moving it out leaves the state empty, so the next persistentStoreCoordinator() call
        // builds a new one. The model and versions go too and are loaded again through the steps.
        coordinator = std::move(s.coordinator);
        s.model.reset();
        s.versions.reset();
    }
    if (coordinator) {
        // Whoever holds the use lock finishes before the stores are removed. It is taken after the
        // state mutex is released, so the two are never held together here.
        std::unique_lock use(km::store::persistentStoreUseLock());
        coordinator->removeStores();
    }
    SaveCondition::clearShared();
}

} // namespace

void KMCalCalendarStore::releaseStoreLockWithoutOpening()
{
    // Lets waiting threads go on without opening anything here. The next call of
    // persistentStoreCoordinator() opens the database.
    g_creationLocked = false;
}

void KMCalCalendarStore::reopenPersistentStore()
{
    // The metadata is read from the closed file. With a missing file there is nothing to migrate
    // and the reopening goes on. On this early return the creation lock keeps its state, so after
    // a close waiting threads go on waiting until it is released.
    if (MigrationIsInProgress() || _modelRequiresMigration(_coreDataStoreMetadata())) {
        KM_LOG_WARN(QStringLiteral("reopenPersistentStore: model is in migration or requires migration"));
        return;
    }
    KM_LOG_WARN(QStringLiteral("** Reopen Persistent Store **"));
    // This must come before the next line: the opening waits for this lock, and the thread that
    // should release it would wait for itself.
    g_creationLocked = false;
    auto coordinator = persistentStoreCoordinator();
    KMCalCalendarStore *store = existingDefaultStore();
    // The default store kept its identity through the close and lost only its context, so it gets
    // a new one here. A store that already has a context, such as one just created, is left alone.
    if (store && coordinator && coordinator->hasStore() && !store->managedObjectContext()) {
        auto context = std::make_unique<km::ostore::Context>(coordinator);
        if (km::MainThreadWait::isMainThread())
            store->setManagedObjectContext(std::move(context));
        else
            km::MainQueue::sync([store, &context] { store->setManagedObjectContext(std::move(context)); });
    }
    SaveCondition::ensureShared()->releaseAny();
    // Sent a second later from the main queue. The default store is looked up at that time, so the
    // notice carries the store that exists then.
    const km::CancellationToken notice = km::MainQueue::after(1.0, [] {
        km::NotificationCenter::defaultCenter().post(DatabaseRefreshedNotification, existingDefaultStore());
        if (auto *link = km::store::IRemoteLink::registered())
            link->sendDatabaseRefreshed();
    });
    auto &s = state();
    std::lock_guard lock(s.mutex);
    // Tokens of notices already sent or cancelled are removed here, so the list doesn't grow with
    // every reopening.
    s.pendingRefreshNotices.removeIf([](const km::CancellationToken &t) { return t.isFinished() || t.isCancelled(); });
    s.pendingRefreshNotices << notice;
}

void KMCalCalendarStore::waitForStoreCreation()
{
    waitForStoreCreationLock();
}

void KMCalCalendarStore::resetForTesting()
{
    // A reopen's notice still to come would reach the next test's store and link.
    QList<km::CancellationToken> notices;
    {
        auto &s = state();
        std::lock_guard lock(s.mutex);
        // The tokens are taken out under the lock and cancelled after it is released, before the
        // close begins.
        notices = std::exchange(s.pendingRefreshNotices, {});
    }
    for (const km::CancellationToken &t : notices)
        t.cancel();
    closePersistentStore();
    // closePersistentStore() leaves the creation lock and the closing flag set, as a backup needs.
    // Both are cleared by hand here, or the next test would wait at its first opening.
    g_creationLocked = false;
    dropDefaultStoreForTesting();
    g_closing = false;
    // The opening steps, retry delay, exit handler, and the migration and backup flags keep their
    // values, so a test that changes them has to put them back itself.
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.storeURL.clear();
    s.transformersRegistered = false;
    s.aliasesRegistered = false;
    s.openFailures = 0;
    km::store::VersionTracker::resetForTesting();
}
