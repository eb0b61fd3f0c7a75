// The base of every sync and service request: one job for one sync account (or none), run as an
// asynchronous operation on the one sync queue (km::sync::syncOperationQueue()).
//
// A service subclass defines its steps per operation type (defineSyncSteps). The base runs them
// one at a time on the operation's own serial queue, each guarded by a watchdog; once an error is
// recorded only the steps marked final still run. While it runs it keeps the machine from idle
// sleep, cancels itself on quit, system sleep and database close, and announces actual syncs
// ("Full-two-way", "Upload-only") in-process and to the main application. At the end it updates
// the account's full-sync bookkeeping and hands the results to its delegate.
//
//   class MySync : public SyncOperation {
//   protected:
//       SyncSteps defineSyncSteps() override
//       {
//           return {{kFullTwoWay, {makeStep(u"fetch"_s, [this] { fetch(); }),
//                                  makeStepTimeoutIsFinal(u"logout"_s, [this] { logout(); }, 60, true)}}};
//       }
//       void fetch() { ...; syncStepDidComplete(); }   // exactly once per pass, any thread
//   };
//   SyncOperation::registerOperationClass<MySync>(QStringLiteral("KMSyncAccountToodledo"));
//   SyncOperation::createAndQueueSyncOperationWithAccountDelegateOperationType(account, delegate,
//                                                                               SyncOperation::kFullTwoWay);
//
// "KMSyncStatusEndedNotification" is posted 1 s after the operation finished, so the next
// operation's "KMSyncStatusStartedNotification" may come before it: observers count the two.
//
// Sources: SyncOperation.cpp (set-up, factory, store access), SyncOperationSteps.cpp (start, steps,
// watchdog, cancel, end), SyncOperationErrors.cpp (the error reporter, user messages, alerts).
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Operation.h"
#include "platform/base/SerialQueue.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/systemevents/InhibitorLock.h"
#include "sync/SyncErrorDomains.h"
#include "sync/SyncOperationDelegate.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

class AlmanderMainXPCProtocol;
class KMCalCalendarStore;
class KMSyncAccount;
class SyncTimer;

namespace km {
class OperationQueue;
}

class SyncOperation : public km::Operation, public SyncOperationDelegate {
public:
    static inline const QString kFullTwoWay = QStringLiteral("Full-two-way");
    static inline const QString kUploadOnly = QStringLiteral("Upload-only");

    // Result keys.
    static inline const QString kSyncOperationTypeKey = QStringLiteral("syncOperationType");
    static inline const QString kSyncErrorKey = QStringLiteral("syncError");
    static inline const QString kObjectIDKey = QStringLiteral("objectID");

    static inline const QString kSyncStatusStartedNotification = QStringLiteral("KMSyncStatusStartedNotification");
    static inline const QString kObjectURIKey = QStringLiteral("objectURI");
    // Posted on the main thread when the application is about to quit (SyncServices).
    static inline const QString kApplicationWillTerminateNotification =
        QStringLiteral("NSApplicationWillTerminateNotification");
    static inline const QString kIdleInhibitorReason = QStringLiteral("Almander is Syncing");

    // User messages and alerts.
    static inline const QString kUserMessageKey1 = QStringLiteral("SyncError");
    static inline const QString kAlertIdentifierPrefix = QStringLiteral("Alert-");
    enum PresentationOption : quint64 { PresentationNone = 0, PresentationUserMessage = 1, PresentationAlert = 2 };
    // Transient network errors stay out of the results while fewer than this many were met in a row.
    static constexpr qint64 kNetworkErrorLimit = 100;
    // Reports of one (domain, code) in one sync that raise the collected alert.
    static constexpr int kSummaryAlertCount = 10;

    static constexpr int kDefaultStepTimeout = 240;
    static constexpr double kEndSignalDelay = 1.0;

    // One step: a method of the operation without arguments. It runs on syncQueue() and calls
    // syncStepDidComplete() exactly once per pass, from any thread.
    struct SyncStep {
        QString name;
        std::function<void()> invocation;
        int timeout = kDefaultStepTimeout; // seconds of the watchdog; never below 1
        bool isFinal = false;              // runs even after an error was recorded
    };
    using SyncSteps = QMap<QString, QList<SyncStep>>;
    using CompletionBlock = std::function<void(const QVariantMap &results)>;
    using StoreBlock = std::function<void(KMCalCalendarStore *store)>;
    // Makes the operation of an account's class (the later subsystems register one per entity).
    using Factory = std::function<std::shared_ptr<SyncOperation>(KMSyncAccount *account,
                                                                 std::weak_ptr<SyncOperationDelegate> delegate,
                                                                 const QString &operationType)>;

    // ---- factory ----
    // The class for accounts of the entity and of its sub-entities (the nearest registered
    // entity wins). Any thread; replaces an earlier registration.
    static void registerOperationClassForAccountEntity(const QString &entity, Factory factory);
    template<class T> static void registerOperationClass(const QString &entity)
    {
        registerOperationClassForAccountEntity(
            entity, [](KMSyncAccount *account, std::weak_ptr<SyncOperationDelegate> delegate, const QString &type) {
                return std::shared_ptr<SyncOperation>(
                    initWithAccountDelegateOperationType<T>(account, std::move(delegate), type));
            });
    }
    static bool hasOperationClassForAccount(const KMSyncAccount *account);
    static void unregisterAllOperationClassesForTesting();

    // The operation of the account's class, set up and not queued; null (and an error logged)
    // for an account of a class no operation serves. A cloud account's "Upload-only" runs as
    // "Full-two-way". The creating thread reads the account (the main thread, or a store block).
    static std::shared_ptr<SyncOperation>
    createSyncOperationWithAccountDelegateOperationType(KMSyncAccount *account,
                                                        std::weak_ptr<SyncOperationDelegate> delegate,
                                                        const QString &operationType);
    // The same without a delegate: the operation is its own and calls the block with the results.
    static std::shared_ptr<SyncOperation>
    createSyncOperationWithAccountOperationTypeCompletionBlock(KMSyncAccount *account, const QString &operationType,
                                                               CompletionBlock completionBlock);
    // The factory, then the queue (a null operation is not added).
    static std::shared_ptr<SyncOperation>
    createAndQueueSyncOperationOnQueueAccountDelegateOperationType(km::OperationQueue &queue, KMSyncAccount *account,
                                                                   std::weak_ptr<SyncOperationDelegate> delegate,
                                                                   const QString &operationType);
    static std::shared_ptr<SyncOperation>
    createAndQueueSyncOperationWithAccountDelegateOperationType(KMSyncAccount *account,
                                                                std::weak_ptr<SyncOperationDelegate> delegate,
                                                                const QString &operationType);

    // ---- initialisers: construction, then the set-up that reaches the subclass's overrides ----
    template<class T, class... Args>
    static std::shared_ptr<T> initWithAccountDelegateOperationType(KMSyncAccount *account,
                                                                   std::weak_ptr<SyncOperationDelegate> delegate,
                                                                   const QString &operationType, Args &&...args)
    {
        auto op = std::make_shared<T>(std::forward<Args>(args)...);
        op->_setupWithAccountOperationType(account, operationType);
        op->setDelegate(std::move(delegate));
        return op;
    }
    template<class T, class... Args>
    static std::shared_ptr<T> initWithAccountOperationTypeCompletionBlock(KMSyncAccount *account,
                                                                          const QString &operationType,
                                                                          CompletionBlock completionBlock, Args &&...args)
    {
        auto op = std::make_shared<T>(std::forward<Args>(args)...);
        op->_setupWithAccountOperationType(account, operationType);
        op->becomeOwnDelegateWithCompletionBlock(std::move(completionBlock));
        return op;
    }
    template<class T, class... Args>
    static std::shared_ptr<T> initWithOperationTypeCompletionBlock(const QString &operationType,
                                                                   CompletionBlock completionBlock, Args &&...args)
    {
        return initWithAccountOperationTypeCompletionBlock<T>(nullptr, operationType, std::move(completionBlock),
                                                              std::forward<Args>(args)...);
    }

    // Use the initialisers above: the set-up must follow construction.
    SyncOperation();
    ~SyncOperation() override;

    // ---- running ----
    bool isAsynchronous() const override { return true; }
    // Cancels and ends the operation: on the main thread the end is queued on syncQueue() (after
    // a step block still waiting there), elsewhere it runs at once. Later calls do nothing.
    void cancel() override;
    // Every step calls it once per pass, on any thread; the rest runs on syncQueue().
    void syncStepDidComplete();
    bool repeatSyncStep() const;
    void setRepeatSyncStep(bool repeat);
    // The running step's watchdog started again from now, for a step that works in rounds (each
    // round gets the step's whole time). Any thread; nothing once the step completed or its
    // watchdog fired.
    void restartStepWatchdog();
    int syncStepNumber() const;
    int syncStepIteration() const;
    // The current pass's scratch values (empty at the start of every pass).
    QVariantMap stepDictionary() const;
    void setStepDictionaryValue(const QString &key, const QVariant &value);
    // Ends the operation (once; later calls do nothing). Subclasses that override it call the
    // base last.
    virtual void syncOperationDidComplete();
    // The base's own delegate method: calls the completion block.
    void syncOperationDidCompleteWithResults(const QVariantMap &results) override;
    // Cancel on quit, system sleep and database close (registered while the operation runs).
    void handleTerminate();
    void handleDatabaseWillClose();

    // ---- fields ----
    km::SerialQueue &syncQueue();
    QString syncOperationType() const;
    bool syncOperationPerformsActualSync() const;
    bool startedInBackground() const { return false; }
    bool showErrorMoreInfo() const;
    void setShowErrorMoreInfo(bool on);
    // The snapshot of the account taken at set-up; steps read and change it.
    QVariantMap syncAccountDictionary() const;
    QVariant syncAccountValue(const QString &key) const;
    void setSyncAccountValue(const QString &key, const QVariant &value);
    // What may go into a log line: the account's class, title, objectID, enabled, firstTimeSync,
    // lastFullSyncDate and the keys (never the values) of the state dictionaries.
    QVariantMap secureSyncAccountDictionary() const;
    // The account entity's name (empty without an account).
    QString syncAccountClass() const;
    km::ostore::ObjectID syncAccountObjectID() const;
    std::optional<km::Date> lastFullSyncDate() const;
    void setLastFullSyncDate(const km::Date &date);
    km::Error syncError() const;
    QVariantMap syncResults() const;
    void setSyncResultValue(const QString &key, const QVariant &value);
    QList<qint64> syncErrorsToClearOnSuccessfulSync() const;
    void addSyncErrorToClearOnSuccessfulSync(qint64 code);
    // Entries {"errorDomain", "errorCode", "count"} of the reports counted so far.
    QVariantList syncErrorSummary() const;
    std::shared_ptr<SyncOperationDelegate> delegate() const;
    void setDelegate(std::weak_ptr<SyncOperationDelegate> delegate);
    void setSyncCompletionBlock(CompletionBlock block);
    // Whether the operation holds the idle inhibitor now (main thread).
    bool holdsIdleInhibitor() const { return m_idleInhibitor.isHeld(); }

    // ---- store access ----
    // Runs the block on the default store's background work queue in a store that ignores this
    // operation's account, and waits (at once inside such a block). Once the operation is cancelled
    // or finished the block is not run (a warning is logged): a step that outlived its watchdog
    // writes nothing.
    void performBlockAndWait(const StoreBlock &block);
    void performBlock(StoreBlock block);
    void initializeStoreForSync(KMCalCalendarStore *store);
    // This operation's account in the store; null without one.
    KMSyncAccount *syncAccountWithStore(KMCalCalendarStore *store) const;
    // performBlockAndWait with body(store, account) run only when the store has this operation's
    // account.
    template <class Body> void performBlockWithAccount(Body body)
    {
        performBlockAndWait([&](KMCalCalendarStore *store) {
            if (KMSyncAccount *account = syncAccountWithStore(store))
                body(store, account);
        });
    }
    // "{key = value; ...}" of the entries of an error's user info that read as text.
    static QString describeUserInfo(const QVariantMap &info);
    // The object of an object URI (objectID().uriString(), as the services' request ids and the
    // steps' queues keep them); null when it is gone or the text is empty or no object URI.
    static km::ostore::ManagedObject *objectForURI(KMCalCalendarStore *store, const QString &uri);

    // ---- service helpers (SyncOperationContract.cpp): store blocks only ----
    // This account's sync-info record for the remote identifier and item class (the last match), or null.
    km::ostore::ManagedObject *syncInfoObjectForUIDClassTypeStore(const QString &uid, const QString &classType,
                                                                   KMCalCalendarStore *store) const;
    // The local item of that record, or null.
    km::ostore::ManagedObject *sourceObjectForUIDClassTypeStore(const QString &uid, const QString &classType,
                                                                 KMCalCalendarStore *store) const;
    // Links the remote identifier to the item: this account's record for the identifier and the
    // item's class, else the item's record for this account (made when missing, needsSync NO);
    // its uid becomes the identifier. Nothing is saved. Null without an account or a record.
    km::ostore::ManagedObject *setUIDForObjectStore(const QString &uid, km::ostore::ManagedObject *object,
                                                    KMCalCalendarStore *store);
    // The usual first step: this account's records an interrupted sync left pending are queued
    // again (needsSync YES, pendingSync NO) and saved; then the step completes.
    void resetPendingObjects();
    // One info line "<operation>: <message>" when the "Sync" logging switch is on; the message is
    // built only then.
    void conditionalLog(const std::function<QString()> &message) const;

    // ---- errors, user messages and alerts ----
    // Classifies a report by its domain and code: whether it ends the sync, becomes a user message
    // ("SyncError", the account's title) or an alert, or is a network error kept from the user.
    void logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        const QString &title, const QString &text, const QString &errorDomain, qint64 errorCode, bool terminal,
        quint64 presentationOptions, KMCalCalendarStore *store);
    void logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(const QString &title, const QString &text,
                                                                    const QString &errorDomain, qint64 errorCode,
                                                                    bool terminal, KMCalCalendarStore *store);
    void logSyncAlertWithTitleTextStore(const QString &title, const QString &text, KMCalCalendarStore *store);
    void updateSummaryWithErrorDomainErrorCode(const QString &errorDomain, qint64 errorCode);
    // Delivers an "Alert-<UUID>" notification with the default sound.
    static void showAlertBoxWithMessageTitle(const QString &message, const QString &title);
    // Deletes the account's user messages of the codes to clear and of an unreachable service.
    void deleteSyncErrorsOnSuccessfulSync();
    // A report of a service that cannot be reached (no connection, no host, refused, lost, timed
    // out; also a step's time-out): the account gets one user message of it until a sync succeeds.
    static bool isUnreachableServiceReport(const QString &errorDomain, qint64 errorCode);
    // The codes of those messages.
    static const QList<qint64> &unreachableServiceCodes();
    // Asks the main application (launching it) to open this account's sign-in.
    void showLoginForAccount();
    void showGoogleOAuth() { showLoginForAccount(); }

    // The process-wide count of network errors kept from the user in a row.
    static qint64 networkErrorCounter();
    static void setNetworkErrorCounterForTesting(qint64 value);
    // Tests: the wait between the end and its signal (1 s).
    static void setEndSignalDelayForTesting(double seconds);

protected:
    // Adds service values to the account snapshot (runs during set-up, on the creating thread).
    virtual void setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                         QVariantMap &dictionary);
    // The step lists by operation type; the base has empty "Full-two-way" and "Upload-only".
    virtual SyncSteps defineSyncSteps();
    static SyncStep makeStep(const QString &name, std::function<void()> invocation);
    // A timeout of 0 or less is the default.
    static SyncStep makeStepTimeoutIsFinal(const QString &name, std::function<void()> invocation, int timeout,
                                           bool isFinal);
    static SyncStep makeStepWithInvocationTimeoutIsFinal(const QString &name, std::function<void()> invocation,
                                                         int timeout, bool isFinal);
    // The same for a method of this operation (makeStep(u"fetch"_s, &MySync::fetch)).
    template<class T> SyncStep makeStep(const QString &name, void (T::*method)())
    {
        return makeStepTimeoutIsFinal(name, method, kDefaultStepTimeout, false);
    }
    template<class T> SyncStep makeStepTimeoutIsFinal(const QString &name, void (T::*method)(), int timeout, bool isFinal)
    {
        T *target = static_cast<T *>(this);
        return makeStepWithInvocationTimeoutIsFinal(name, [target, method] { (target->*method)(); }, timeout, isFinal);
    }

    void _setupWithAccountOperationType(KMSyncAccount *account, const QString &operationType);
    void becomeOwnDelegateWithCompletionBlock(CompletionBlock block);
    QVariantMap syncAccountAsDictionary(KMSyncAccount *account);

    void main() override;

private:
    // The concrete class's name, for the banners.
    QString className() const;
    std::shared_ptr<SyncOperation> self() { return std::static_pointer_cast<SyncOperation>(shared_from_this()); }
    void signalStartOperation();
    void startNextSyncStep();
    void continueAfterStep();
    void syncStepTimedOut();
    // A watchdog of `timeout` seconds for the running step.
    std::shared_ptr<SyncTimer> startStepWatchdog(int timeout);
    void cancelQueuingEnd();
    void signalCompletedOperation();
    void signalEnd(bool actualSync);
    void sendToMainApplication(bool launch, const std::function<void(AlmanderMainXPCProtocol &)> &message);
    bool refusesStoreAccess() const;
    void runInStore(const StoreBlock &block, bool evenWhenEnded);
    QUrl accountObjectURI() const;

    mutable std::recursive_mutex m_lock;
    std::once_flag m_syncQueueOnce;
    std::unique_ptr<km::SerialQueue> m_syncQueue;
    km::sysevents::InhibitorLock m_idleInhibitor; // main thread
    bool m_idleInhibitorReleased = false;         // main thread
    bool m_repeatSyncStep = false;
    bool m_showErrorMoreInfo = false;
    bool m_actualSync = false;
    int m_syncStepNumber = 0;
    int m_syncStepIteration = 1;
    SyncSteps m_syncSteps;
    QVariantMap m_syncAccountDictionary;
    QString m_syncAccountClass;
    QVariantMap m_stepDictionary;
    std::shared_ptr<SyncTimer> m_watchdogTimer;
    km::Error m_syncError;
    QList<qint64> m_syncErrorsToClear{km::sync::SyncErrorStepTimedOut};
    QVariantList m_syncErrorSummary;
    std::weak_ptr<SyncOperationDelegate> m_delegate;
    bool m_ownDelegate = false;
    QString m_syncOperationType;
    QVariantMap m_syncResults;
    CompletionBlock m_syncCompletionBlock;
    bool m_ended = false;
    QList<km::NotificationCenter::Token> m_observers;
};
