// The cloud service's sync operation: the step lists of its seven operation types
// (SyncOperationKMOnline.cpp), the request layer with its timer, retries and session restarts
// (SyncOperationKMOnlineRequests.cpp), sign-in, session and server date states
// (SyncOperationKMOnlineSession.cpp), the account requests (SyncOperationKMOnlineAccountRequests.cpp),
// the record fetch (…Fetch.cpp), the send (…Send.cpp) and the deletions, bad objects and
// completion (…Deletions.cpp), attachment files (…Files.cpp), contacts (…Contacts.cpp) and the
// synced preferences (…Preferences.cpp).
//
// Steps and every request completion run on the operation's sync queue; the request timer fires
// on the wall-clock timer thread and meets the completions under m_requestLock. Completions hold
// the operation weakly.
//
// Credentials: the password's MD5 ("phash") is computed per request and never stored; phash, the
// API key and body passwords are masked in every logged line and failing address.
#pragma once

#include "sync/SyncOperation.h"
#include "sync/cloud/KMOnlineObjectTransformer.h"
#include "platform/web/HttpClient.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

class SyncTimer;

class SyncOperationKMOnline : public SyncOperation {
public:
    static inline const QString kAccountEntity = QStringLiteral("KMSyncAccountCloud");
    static inline const QString kVerifyUserAccount = QStringLiteral("Verify-user-account");
    static inline const QString kCreateNewUser = QStringLiteral("Create-new-user");
    static inline const QString kDataStatistics = QStringLiteral("Data-statistics");
    static inline const QString kFetchDorudoze = QStringLiteral("Fetch-Dorudoze");
    static inline const QString kResetServer = QStringLiteral("Reset-server");

    static inline const QString kErrorDomain = QStringLiteral("KMOSyncErrorDomain");
    enum ErrorCode : qint64 {
        ErrorInvalidResponse = 700,
        ErrorServer = 701,
        ErrorResetFailed = 702,
        ErrorUserAuthorization = 22,
        ErrorUserExists = 25,
        ErrorSessionActive = 31,
        ErrorSessionInvalid = 32,
        ErrorSessionTimedOut = 33,
    };
    static inline const QString kServerDateStatesKey = QStringLiteral("serverDateStates");

    // Seconds; tests shorten them.
    struct Timeouts {
        double jsonRequest = 120;   // request timer of a JSON request
        double transfer = 1800;     // request timer of an upload or download
        double session = 340;       // whole exchange of a JSON request
        double transferIdle = 300;  // without any transfer during an upload or download
    };
    static constexpr int kMaximumRequestRetries = 2;
    static constexpr int kMaximumSessionRestarts = 3;
    static constexpr int kFetchBucketSize = 100;
    static constexpr int kMaximumIdentifierLength = 256;

    using RequestCompletion =
        std::function<void(const km::web::HttpResponse &response, const QJsonValue &reply, const km::Error &error)>;
    using DownloadCompletion =
        std::function<void(const km::web::HttpResponse &response, const QString &filePath, const km::Error &error)>;

    SyncOperationKMOnline();
    ~SyncOperationKMOnline() override;

    // The engine's factory makes this operation for cloud accounts (start-up).
    static void registerOperationClass();
    // Whether registerOperationClass ran (the start-up's report of what it left unregistered).
    static bool isRegistered();

    // ---- the service's address and key ----
    // The build's base address, or a non-empty "ASDirectIP" of the shared group defaults read once
    // per process (https only; plain http only to loopback in builds that allow it).
    static QString serviceBaseURL();
    static void resetServiceBaseURLForTesting();
    static QString serviceAPIKey();
    static void setServiceAPIKeyForTesting(const QString &key);
    static void setTimeoutsForTesting(const Timeouts &timeouts);
    static Timeouts timeouts();

    // Time the fetched pages of all runs so far took in the operation (seconds), read by the benchmark.
    struct FetchPageTimes {
        double lookups = 0;   // the page's records
        double transform = 0; // the records through the transformer
        double save = 0;      // the page's save
        int pages = 0;
    };
    static FetchPageTimes &fetchPageTimes();

    // ---- class entry points: the operation is queued on the sync controller's queue ----
    static std::shared_ptr<SyncOperationKMOnline> verifyUserWithAccountUserInteractiveCompletionBlock(
        KMSyncAccount *account, bool userInteractive, CompletionBlock completionBlock);
    static std::shared_ptr<SyncOperationKMOnline> createNewUserWithAccountNewUserDictionaryCompletionBlock(
        KMSyncAccount *account, const QVariantMap &newUser, CompletionBlock completionBlock);
    static std::shared_ptr<SyncOperationKMOnline> dataStatisticsWithAccountCompletionBlock(
        KMSyncAccount *account, CompletionBlock completionBlock);
    static std::shared_ptr<SyncOperationKMOnline> fetchDoruDozeWithAccountGenerateNewUserInteractiveCompletionBlock(
        KMSyncAccount *account, bool generateNew, bool userInteractive, CompletionBlock completionBlock);
    // Deletes the user's data on the service: the caller has asked the user to confirm.
    static std::shared_ptr<SyncOperationKMOnline> resetServerWithAccountCompletionBlock(KMSyncAccount *account,
                                                                                      CompletionBlock completionBlock);
    void retryCloudSyncForAccount(KMSyncAccount *account);

    // ---- state ----
    QVariantMap serverDateStates() const;
    void setServerDateStates(const QVariantMap &states);
    void updateSyncObjectCountForKeyByAmount(const QString &key, qint64 amount);
    QMap<QString, qint64> syncObjectCountDict() const;
    void addBadObjectUidForObjectType(const QString &uid, const QString &objectType);
    QMap<QString, QStringList> badObjects() const;
    QString modAfterURLParmWithDate(const km::Date &date) const;

    qint64 alertPresentationStyle() const { return m_alertPresentationStyle; }
    void setAlertPresentationStyle(qint64 style) { m_alertPresentationStyle = style; }
    bool shouldSyncAttachments() const { return m_shouldSyncAttachments; }
    void setCreateNewUserDict(const QVariantMap &dict) { m_createNewUserDict = dict; }
    void setGenerateNewDorudoze(bool on) { m_generateNewDorudoze = on; }
    QJsonObject userAuthResponse() const;
    QJsonObject sessionStartResponse() const;
    QString standardFetchURLParms() const;
    double serverTimeDifferential() const { return m_serverTimeDifferential; }
    int requestRetryCounter() const { return m_requestRetryCounter; }
    int sessionRestartCounter() const { return m_sessionRestartCounter; }
    void setDidNotSyncAllItems(bool on) { m_didNotSyncAllItems = on; }
    KMOnlineObjectTransformer *transformer() const { return m_transformer.get(); }

    // ---- request layer ----
    void sendRequestUsingMethodWithBodyCompletionBlock(const QString &path, const QString &method, const QString &body,
                                                       RequestCompletion completion);
    void restartSessionForRequestUsingMethodWithBodyCompletionBlock(const QString &path, const QString &method,
                                                                    const QString &body, RequestCompletion completion,
                                                                    const km::web::HttpResponse &response,
                                                                    const QJsonValue &reply);
    void requestTimedOut(quint64 generation);
    static bool isURLRequestTimeoutError(const km::Error &error);
    // urlString must be https (or loopback http where allowed) on the service's host.
    void uploadFileToURLStringCompletionBlock(const QString &path, const QString &urlString,
                                              RequestCompletion completion);
    // A body longer than maximumBytes fails the download and leaves no file.
    static constexpr qint64 kMaximumDownloadBytes = qint64(256) * 1024 * 1024;
    void downloadFileToFilePathCompletionBlock(const QString &blobKey, const QString &filePath,
                                               DownloadCompletion completion,
                                               qint64 maximumBytes = kMaximumDownloadBytes);
    static QString errorMessageFromFailedRequestError(const km::Error &error);
    bool handleErrorResponseUsingErrorTitleTerminal(const QJsonValue &reply, const QString &title, bool terminal);
    bool handleErrorResponseUsingErrorTitle(const QJsonValue &reply, const QString &title)
    {
        return handleErrorResponseUsingErrorTitleTerminal(reply, title, true);
    }
    static bool isErrorReply(const QJsonValue &reply);
    static QString uploadContentTypeForPath(const QString &path);

    // ---- sign-in and session ----
    void authenticate();
    void startSession();
    void initServerDateStates();
    void endSession();
    void alertUserIfAllDataNotSynced();
    // The trimmed user name and the password's MD5 as 32 lowercase hex digits.
    QString userEmail() const;
    QString passwordHash() const;
    static QString md5Hex(const QString &text);
    // Text that later paths can carry as it is.
    static bool isUsableIdentifier(const QString &id);

    // ---- account requests ----
    void createNewUser();
    void fetchDataStatisticsFromKMO();
    void fetchDorudozeFromKMO();
    void resetKMOServer();

    static const QStringList &serverDeleteDateKeys();

    // ---- fetch (SyncOperationKMOnlineFetch.cpp) ----
    static constexpr quint32 kFetchSlotCount = 38;
    void fetchObjectsFromKMO();
    // Moves to the next slot that needs a request (39: none); nothing while a page is pending.
    void determineObjectsToFetch();
    quint32 objectTypeIndicatorForFetch() const { return m_objectTypeIndicatorForFetch; }
    QString modAfter() const { return m_modAfter; }
    QString objectTypeForFetch() const { return m_objectTypeForFetch; }

    // ---- send (SyncOperationKMOnlineSend.cpp) ----
    static constexpr int kSendBatchSize = 25;
    static constexpr int kMaximumTitleLength = 200;
    static constexpr int kMaximumURLLength = 500;
    void sendObjectsToKMO();
    // Moves to the next slot with an outgoing record (39: none) unless the last batch was full.
    void determineObjectsToSendUsingStore(KMCalCalendarStore *store);
    void prefetchNotesUsingStore(KMCalCalendarStore *store);
    void prefetchVoiceNotes();
    // Up to `count` records from the head of the prefetched list (entries that no longer resolve
    // are dropped).
    km::ostore::ObjectList getPrefetchedObjectsToSendUsingStore(int count, KMCalCalendarStore *store);
    quint32 objectTypeIndicatorForSend() const { return m_objectTypeIndicatorForSend; }
    bool didNotSyncAllItems() const { return m_didNotSyncAllItems; }

    // ---- deletions, bad objects and completion (SyncOperationKMOnlineDeletions.cpp) ----
    void sendDeletedObjectsToKMO();
    void deleteBadObjects();
    void determineDeletedObjectsToSend();
    // Takes up to `count` UIDs from the head of the current collection's bad-object list.
    QStringList getBadObjectUIDsToSend(int count);
    void fullSyncCompletion();
    QStringList objectsBeingDeletedToIgnore() const { return m_objectsBeingDeletedToIgnore; }

    // ---- the records of a fetched page (SyncOperationKMOnlineFetch.cpp) ----
    // Loads this account's sync-info records (with their items) of the page's UIDs and of the short
    // strings its records hold (the UIDs they name) in a few IN queries, values bound.
    void loadPageRecords(const QJsonArray &list, KMCalCalendarStore *store);
    void clearPageRecords();
    // The store's answer for a UID: from the page's records when the page asked for it, else the store.
    km::ostore::ManagedObject *pageSyncInfoForUID(const QString &uid, const QString &classType,
                                                  KMCalCalendarStore *store) const;
    km::ostore::ManagedObject *pageSourceObjectForUID(const QString &uid, const QString &classType,
                                                      KMCalCalendarStore *store) const;
    // A UID linked during the page is asked of the store from then on. The record of the link is
    // looked up in the page's records while the page knows the UID.
    km::ostore::ManagedObject *pageSetUIDForObject(const QString &uid, km::ostore::ManagedObject *object,
                                                   KMCalCalendarStore *store);
    // The Inbox project, read once a page (tasks without a project go there).
    km::ostore::ManagedObject *pageInbox(KMCalCalendarStore *store) const;
    // Store queries made for sync-info lookups of fetched pages (page loads, misses and links of
    // UIDs the page did not ask for).
    int pageLookupQueries() const { return m_pageLookupQueries; }

    // ---- attachment files (SyncOperationKMOnlineFiles.cpp) ----
    static constexpr int kMaximumFileNameBytes = 255;
    void prefetchUnresolvedAttachments();
    void fetchBinaryFilesFromKMO();
    void prefetchAttachmentsToSend();
    void requestUploadURLs();
    void uploadBinaryFilesToKMO();
    void sendAttachmentsToKMO();
    // The last component of a service file name when it can name a file of ours (not empty, ".",
    // "..", without NUL or control characters, at most kMaximumFileNameBytes in UTF-8); else null.
    static QString safeDownloadFileName(const QString &fileName);
    // folder/name, or folder/"name-2.ext" and on when that entry (a link too) exists.
    static QString unusedPathInFolder(const QString &folder, const QString &name);
    struct BinaryFileToFetch {
        QString attachmentUid;
        QJsonObject blobInfo;
    };
    struct ContactToFetch {
        QString attachmentUid;
        QString contactUid;
    };
    QList<BinaryFileToFetch> binaryFilesToFetch() const { return m_binaryFilesToFetch; }
    QList<ContactToFetch> contactsToFetch() const { return m_contactsToFetch; }
    QStringList binaryFilesToSend() const { return m_binaryFilesToSend; }
    QStringList contactsToSend() const { return m_contactsToSend; }
    QStringList uploadURLs() const { return m_uploadURLs; }

    // ---- contacts (SyncOperationKMOnlineContacts.cpp) ----
    static constexpr int kMaximumContactsPerRequest = 25;
    static constexpr qint64 kMaximumContactBytesPerRequest = 500000;
    static inline const QString kContactUIDLabel = QStringLiteral("Tavrosa");
    // The address book's folder: the setting "KMContactsFolder", else $XDG_DATA_HOME/contacts.
    static QString contactsFolder();
    bool contactsAuthorized() const;
    void buildContactUIDRecordIDCache();
    void matchFetchedAttachmentsToExistingContacts();
    void fetchContactsFromKMO();
    void sendContactsToKMO();
    QHash<QString, QString> contactUIDRecordIDCache() const { return m_contactUIDRecordIDCache; }

    // ---- preferences (SyncOperationKMOnlinePreferences.cpp) ----
    // {"KMCacheSharedCache": every shared-cache value with a JSON form; colours as colour text}.
    static QVariantMap getCurrentUserPreferences();
    void fetchPreferencesFromKMO();
    void sendPreferencesToKMO();
    void updateLocalPreferences();
    QVariantMap preferencesToApplyLocally() const { return m_preferencesToApplyLocally; }
    bool didFailSyncingPreferences() const { return m_didFailSyncingPreferences; }

protected:
    void setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                 QVariantMap &dictionary) override;
    SyncSteps defineSyncSteps() override;

private:
    friend class SyncOperation;
    struct PendingRequest {
        QString path;
        QString method;
        QString body;
        RequestCompletion completion;
    };

    static std::shared_ptr<SyncOperationKMOnline> create(KMSyncAccount *account, const QString &type,
                                                         CompletionBlock completionBlock);
    void finishSetUp(KMSyncAccount *account);
    static void queue(const std::shared_ptr<SyncOperationKMOnline> &op);
    std::weak_ptr<SyncOperationKMOnline> weakSelf();
    using RequestStep = void (SyncOperationKMOnline::*)(const km::web::HttpResponse &, const QJsonValue &,
                                                        const km::Error &);
    // A request's completion that runs the step on this operation while the operation lives.
    RequestCompletion completionRunningStep(RequestStep step);
    void sendRequest(const PendingRequest &request);
    void requestDidComplete(quint64 generation, const PendingRequest &request, const km::web::HttpResponse &response,
                            const km::Error &error);
    // Sends r as the request in flight under a request timer of seconds; onReply(op, its generation,
    // response, error) runs on the sync queue while the operation lives.
    using InFlightReply = std::function<void(SyncOperationKMOnline &, quint64, const km::web::HttpResponse &,
                                             const km::Error &)>;
    void sendInFlight(const km::web::HttpRequest &r, double seconds, InFlightReply onReply);
    void startRequestTimer(double seconds, quint64 generation);
    void finishRequest(quint64 generation, std::shared_ptr<SyncTimer> *timer);
    // A reply of the request in flight: true (its timer stopped) while it is that request and the
    // operation goes on.
    bool takeReply(quint64 generation);
    void presentUserAuthorizationDialog();
    QString logText(const QString &text) const;
    void terminalTransportAlert(const QString &title, const km::Error &error, quint64 options);
    void transportAlert(const QString &title, const km::Error &error, bool terminal, quint64 options);
    void invalidReplyAlert(const QString &title, quint64 options);
    bool refuseUnsafeUserName(const QString &title);

    void fetchObjectsFromKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                            const km::Error &error);
    void applyFetchedPage(const QJsonObject &reply, const QJsonArray &list, KMCalCalendarStore *store);

    void sendObjectsToKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                         const km::Error &error);
    void sendDeletedObjectsToKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                                const km::Error &error);
    void deleteBadObjectsCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error);
    // The reply's "lastSeen" as the slot's server date (stored on the account too).
    void storeLastSeenUsingStore(const QJsonValue &reply, const QString &key, KMCalCalendarStore *store);
    // The store's changes saved; a failure is logged under the method.
    static void saveChanges(KMCalCalendarStore *store, const char *method);
    QString sessionID() const;

    void authenticateCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error);
    void startSessionCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error);

    std::unique_ptr<km::web::HttpClient> m_urlSessionManager;
    std::shared_ptr<km::web::LogMasker> m_masker;
    std::unique_ptr<KMOnlineObjectTransformer> m_transformer;

    // Guarded by m_requestLock (the completion and the timer meet here).
    std::recursive_mutex m_requestLock;
    km::web::Ticket m_currentURLSessionTask;
    std::shared_ptr<SyncTimer> m_requestTimer;
    quint64 m_requestGeneration = 0;

    int m_requestRetryCounter = 0;
    int m_sessionRestartCounter = 0;
    std::atomic<qint64> m_alertPresentationStyle{1};
    bool m_shouldSyncAttachments = true;
    bool m_didNotSyncAllItems = false;
    QVariantMap m_createNewUserDict;
    bool m_generateNewDorudoze = false;

    mutable std::mutex m_stateLock;
    QJsonObject m_userAuthResponse;
    QJsonObject m_sessionStartResponse;
    QString m_standardFetchURLParms;
    double m_serverTimeDifferential = 0;
    QMap<QString, qint64> m_syncObjectCountDict;
    QMap<QString, QStringList> m_badObjects;

    // Fetch state (sync queue only).
    quint32 m_objectTypeIndicatorForFetch = 0;
    QString m_objectTypeForFetch;
    QString m_lastModDateKey;
    QString m_modAfter;
    QString m_objectClassForFetch;
    KMOnlineObjectTransformer::AttributeUpdateBlock m_transformBlockForFetch;
    bool m_fetchingDeletedObjects = false;
    std::optional<QString> m_fetchOffset;
    QStringList m_fetchOffsetsSeen;
    int m_fetchPagesInSlot = 0;
    QStringList m_objectsBeingDeletedToIgnore;
    QHash<QString, km::ostore::ObjectList> m_pageRecords;
    QSet<QString> m_pageUIDs;
    mutable km::ostore::ObjectRef<> m_pageInbox;
    mutable int m_pageLookupQueries = 0;

    // Send and delete state (sync queue only).
    quint32 m_objectTypeIndicatorForSend = 0;
    quint32 m_objectTypeIndicatorForDelete = 0;
    QString m_objectTypeForSend;
    QStringList m_objectClassesForSend;
    QString m_lastModDateKeyForSend;
    bool m_isCriticalObjectTypeForSend = false;
    KMOnlineObjectTransformer::OutgoingBlock m_transformBlockForSend;
    bool m_isMoreObjectsOfThisTypeToSend = false;
    std::optional<QStringList> *m_prefetchedObjectsToSend = nullptr;
    std::optional<QStringList> m_notesToSend;
    std::optional<QStringList> m_voiceNotesToSend;
    QStringList m_objectsPendingSend;
    // Records kept back for their length in this run: later passes leave them out.
    QSet<QString> m_refusedForLength;

    // Attachment and contact state (sync queue only).
    void fetchBinaryFilesFromKMOCompletionBlock(const km::web::HttpResponse &, const QString &filePath,
                                                const km::Error &error);
    void uploadBinaryFilesToKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                               const km::Error &error);
    void fetchContactsFromKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                             const km::Error &error);
    void sendContactsToKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                          const km::Error &error);
    QList<BinaryFileToFetch> m_binaryFilesToFetch;
    QList<ContactToFetch> m_contactsToFetch;
    std::optional<QStringList> m_attachmentsToSend;
    QStringList m_binaryFilesToSend;
    QStringList m_contactsToSend;
    QStringList m_uploadURLs;
    QHash<QString, QString> m_contactUIDRecordIDCache;
    // Record URI -> contact uid of the contacts of the request in flight.
    QList<QPair<QString, QString>> m_contactsPendingSend;

    // Preference state (sync queue only).
    QVariantMap m_preferencesFromKMO;
    QVariantMap m_preferencesToApplyLocally;
    std::optional<km::Date> m_lastPreferencesEditDate;
    bool m_didFailSyncingPreferences = false;
};
