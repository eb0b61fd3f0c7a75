// The sync of a Toodledo account (KMSyncAccountToodledo) over the Toodledo API v3: folders
// (KMProject), contexts (KMContext), tasks and notes both ways. Three operation types:
//   "Full-two-way"        folder and context sends, every fetch, task and note sends, the notes
//                         switch and the full-sync date (18 steps);
//   "Upload-only"         the account information and the sends (10 steps);
//   "Fetch-account-info"  the account information alone (the account settings' check).
//
// The working "serverState" of the snapshot holds the service's change stamps as they came; a
// fetch runs only when the account information's stamp differs from the stored one.
//
// Requests are form posts whose body starts with "access_token=<token>" (the token as the OAuth 2
// authorisation gives it after its refresh rule), then "&" and the form, keys sorted; the token is
// never in the address. Every reply reaches its completion on the operation's sync queue.
//
// Sources: SyncOperationToodledo.cpp (set-up, step lists, state, entry points, the transformer's
// host), …Requests.cpp (addresses, bodies, sending, error replies, sign-in request), …Fetch.cpp
// (the seven fetch steps), …Send.cpp (folder, context, task and note sends, deletions, the notes
// switch and the full-sync date).
#pragma once

#include "sync/SyncOperation.h"
#include "sync/toodledo/ToodledoObjectTransformer.h"
#include "sync/toodledo/ToodledoTransformerHost.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace km::oauth {
class OAuth2Auth;
}
namespace km::web {
class HttpClient;
}

class SyncOperationToodledo : public SyncOperation, public km::toodledo::ToodledoTransformerHost {
public:
    static inline const QString kAccountEntity = QStringLiteral("KMSyncAccountToodledo");
    static inline const QString kFetchAccountInfo = QStringLiteral("Fetch-account-info");
    static inline const QString kErrorDomain = QStringLiteral("SyncOperationToodledo");
    static constexpr qint64 kNoAuthorizationError = 777;
    // The reply is not what the step reads (no JSON, an object where a list is due, too many pages).
    static constexpr qint64 kUnexpectedReplyError = 6010;
    static constexpr qint64 kClearedOnSuccessError = 6000;

    static inline const QString kServerStateKey = QStringLiteral("serverState");
    static inline const QString kLastEditFolderKey = QStringLiteral("lastedit_folder");
    static inline const QString kLastEditContextKey = QStringLiteral("lastedit_context");
    static inline const QString kLastEditTaskKey = QStringLiteral("lastedit_task");
    static inline const QString kLastDeleteTaskKey = QStringLiteral("lastdelete_task");
    static inline const QString kLastEditNoteKey = QStringLiteral("lastedit_note");
    static inline const QString kLastDeleteNoteKey = QStringLiteral("lastdelete_note");
    static inline const QString kSyncCompletedTasksFreshKey = QStringLiteral("SyncCompletedTasksFresh");
    static inline const QString kTaskFields = QStringLiteral(
        "tag,folder,context,location,parent,order,duedate,duetime,duedatemod,startdate,starttime,remind,"
        "repeat,status,priority,star,added,note,meta");
    static constexpr int kPageSize = 50;
    // Tasks per page of the search for unconfirmed adds (the service's largest "num").
    static constexpr int kReconcilePageSize = 1000;
    // The client reference of a new task or note, kept in the record's xProperties while its
    // add is unconfirmed, and sent as the item's "ref" (and, for tasks, in "meta").
    static inline const QString kClientReferenceKey = QStringLiteral("toodledoRef");
    // The account's edit stamp when that add was sent: the service's copy is modified after it.
    static inline const QString kClientReferenceStampKey = QStringLiteral("toodledoRefStamp");
    // The title or name sent: notes, folders and contexts carry no field of the program's own, so
    // their copies are known by it.
    static inline const QString kClientReferenceLabelKey = QStringLiteral("toodledoRefLabel");
    // A paged fetch asking for more pages than this ends with the unexpected-reply alert.
    static constexpr int kMaximumPages = 4000;

    static inline const QString kRedirectURL = QStringLiteral("almanderoauth://authorize");

    // reply: the parsed object or array (null when none); reference: as the caller passed it.
    using RequestCompletion =
        std::function<void(const QJsonValue &reply, const QVariant &reference, const km::Error &error)>;

    SyncOperationToodledo();
    ~SyncOperationToodledo() override;

    // The engine's factory makes this operation for Toodledo accounts (start-up).
    static void registerServices();
    static bool isRegistered();

    // Queues a "Fetch-account-info" run with the given authorisation (not made the change delegate
    // of it); the block gets "email" or "syncError". Null without an account.
    static std::shared_ptr<SyncOperationToodledo> fetchAccountInfoWithAccountAuthUserInteractiveCompletionBlock(
        KMSyncAccount *account, std::shared_ptr<km::oauth::OAuth2Auth> auth, bool userInteractive,
        CompletionBlock completionBlock);

    // ---- addresses and client ----
    // "https://<ALMANDER_TOODLEDO_API_HOST>/3", or the test hook's base.
    static QString apiBase();
    // Tests: a loopback base ("http://127.0.0.1:port/3"); empty restores the build's.
    static void setAPIBaseForTesting(const QString &base);
    static QUrl toodledoAuthorizationURL();
    static QUrl toodledoTokenURL();
    static std::shared_ptr<km::web::HttpClient> sharedHttpClient();
    static void setSharedHttpClientForTesting(std::shared_ptr<km::web::HttpClient> client);

    // ---- sign-in (performed by the main application) ----
    struct SignInRequest {
        QUrl url;      // the authorisation address with its query
        QString state; // random; the redirect must carry it back
    };
    static SignInRequest toodledoAuthenticationWithClientIDClientSecret(const QString &clientID,
                                                                        const QString &clientSecret);
    // The redirect's code when it is our redirect address with the state asked for and a code.
    static std::optional<QString> checkAuthorizationRedirect(const QUrl &redirect, const QString &state);

    // ---- requests (…Requests.cpp) ----
    void sendRequestWithDataReferenceCompletionBlock(const QString &path, const QVariantMap &data,
                                                     const QVariant &reference, RequestCompletion completion);
    void sendRequestMethodParametersBodyReferenceCompletionBlock(const QString &path, const QString &method,
                                                                 const QVariantMap &parameters, const QString &body,
                                                                 const QVariant &reference,
                                                                 RequestCompletion completion);
    // Entries in key order, "key=value" joined by "&"; values of other kinds are left out (logged).
    static QString queryStringFromDict(const QVariantMap &dictionary);
    static QString urlEncodeStringForToodledo(const QString &text);
    QString errorMessageFromFailedRequestError(const km::Error &error);
    // True when reply is an error object ("errorCode" not 0), which has then been dealt with.
    bool handleErrorResponseUsingErrorTitleTerminalStore(const QJsonValue &reply, const QString &title, bool terminal,
                                                         KMCalCalendarStore *store);
    // Whether a failed add may be sent again (never: a retried add duplicates its batch).
    static bool isRetrySafePath(const QString &path);

    // ---- state ----
    QVariantMap serverState() const;
    void setServerState(const QVariantMap &state);
    QJsonObject accountInfo() const;
    void setAccountInfo(const QJsonObject &info);
    // The skip rule: the account information's stamp under key is not the stored one (compared
    // as JSON values; missing on either side differs).
    bool stampChanged(const QString &key) const;
    static bool sameJsonValue(const QVariant &a, const QVariant &b);
    bool syncNotes() const;
    qint64 pageStartIndex() const { return m_pageStartIndex; }
    bool isSendingUpdatedTasks() const { return m_isSendingUpdated[2]; }
    qint64 alertPresentationStyle() const { return m_alertPresentationStyle; }
    void setAlertPresentationStyle(qint64 style) { m_alertPresentationStyle = style; }
    std::shared_ptr<km::oauth::OAuth2Auth> oAuthController() const;
    void setOAuthController(std::shared_ptr<km::oauth::OAuth2Auth> auth, bool becomeDelegate);
    // The authorisation changed: saved while it can authorise, else its keyring item is removed.
    void didChangeState();
    km::toodledo::ToodledoObjectTransformer &transformer() { return m_transformer; }

    // ---- the transformer's host ----
    km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *store) override;
    // Answered from the page's records for the ids the page names, else by the store.
    km::ostore::ManagedObject *syncInfoObjectForUID(const QString &uid, const QString &classType,
                                                    KMCalCalendarStore *store) override;
    km::ostore::ManagedObject *setUIDForObject(const QString &uid, km::ostore::ManagedObject *object,
                                               KMCalCalendarStore *store) override;
    void logSyncAlert(const QString &title, const QString &text, const QString &errorDomain, qint64 errorCode,
                      bool terminal, KMCalCalendarStore *store) override;
    int subscriptionLevel() const override;
    bool syncAlarms() const override;
    QString pendingParentMarker() const override { return m_pendingParentMarker; }
    QMap<QString, QStringList> &orphanTasks() override { return m_orphanTasks; }

    // ---- fetch steps (…Fetch.cpp) ----
    void fetchAccountInfoFromToodledo();
    void fetchFoldersFromToodledo();
    void fetchContextsFromToodledo();
    void fetchTasksFromToodledo();
    void fetchDeletedTasksFromToodledo();
    void fetchNotesFromToodledo();
    void fetchDeletedNotesFromToodledo();
    RequestCompletion fetchAccountInfoCompletionBlock();
    RequestCompletion fetchFoldersCompletionBlock();
    RequestCompletion fetchContextsCompletionBlock();
    RequestCompletion fetchTasksCompletionBlock();
    RequestCompletion fetchDeletedTasksCompletionBlock();
    RequestCompletion fetchNotesCompletionBlock();
    RequestCompletion fetchDeletedNotesCompletionBlock();
    void resolveOrphanTasksWithStore(KMCalCalendarStore *store);

    // ---- send and closing steps (…Send.cpp) ----
    void sendFoldersToToodledo();
    void sendDeletedFoldersToToodledo();
    void sendContextsToToodledo();
    void sendDeletedContextsToToodledo();
    void sendTasksToToodledo();
    void sendDeletedTasksToToodledo();
    void sendNotesToToodledo();
    void sendDeletedNotesToToodledo();
    void stopSyncingNotes();
    void fullSyncCompletion();

protected:
    void setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                 QVariantMap &dictionary) override;
    SyncSteps defineSyncSteps() override;

private:
    friend struct ToodledoRequest;
    void finishSetUp(KMSyncAccount *account);
    std::weak_ptr<SyncOperationToodledo> weakSelf();
    // The common start of a completion: error objects and failed requests reported; true when
    // the step's processing may run.
    bool replyIsUsable(const QJsonValue &reply, const km::Error &error, const QString &title, const char *method);
    // The reply is no list: the 6010 alert with the step's title.
    void reportUnexpectedReply(const QString &title, const char *method);
    // Folder and context lists: kept ids, then the account's objects not kept deleted.
    void processContainerList(const QJsonArray &list, bool folders, KMCalCalendarStore *store);
    // Tasks and notes: one page; true on the last page.
    bool processItemPage(const QJsonArray &list, bool tasks, KMCalCalendarStore *store);
    bool processLoadedItemPage(const QJsonArray &list, bool tasks, KMCalCalendarStore *store);
    // The account's records of every id the page names (items, folders, contexts, parents), read
    // at once; kept until the page's save.
    void loadPageRecords(const QJsonArray &list, KMCalCalendarStore *store);
    void processDeletedItems(const QJsonArray &list, bool tasks, KMCalCalendarStore *store);
    void saveServerStateToAccount(KMCalCalendarStore *store);
    // Stores the account information's stamp under key; a stamp of the second the account
    // information was read in is stored one second lower, so that the next sync fetches that
    // second again (a change later in the same second carries the same stamp).
    void copyStamp(const QString &key);
    // Unix seconds of the last reply's Date header; none when it had none.
    std::optional<qint64> lastReplySecond() const;
    // Links new records whose add was sent before without a usable reply to the service's copy
    // (found by its "meta" reference); true when the step waits for that fetch.
    bool reconcileUnconfirmedAdds(int kind);
    // The account's new records of the class whose add was sent without a usable reply, by
    // reference; earliestStamp (when given) gets the lowest edit stamp recorded at their sends.
    // Keys: the reference for tasks, the title or name sent for the other kinds (several records
    // may share one; each is taken once).
    QMultiHash<QString, km::ostore::ObjectRef<>> unconfirmedAddsByReference(int kind, KMCalCalendarStore *store,
                                                                           double *earliestStamp);
    // A service item of the kind (0 folders, 1 contexts, 2 tasks, 3 notes) no record has yet that
    // is the copy of an unconfirmed add (tasks: by the reference in "meta"; the others: by title
    // or name): that record takes its id. True when linked.
    bool linkUnconfirmedAdd(int kind, const QJsonObject &item,
                            std::optional<QMultiHash<QString, km::ostore::ObjectRef<>>> &unconfirmed,
                            KMCalCalendarStore *store);
    RequestCompletion reconcileCompletionBlock(int kind);
    void sendPaged(const QString &path, const QVariantMap &data, RequestCompletion completion, const QString &title);
    // The sends (…Send.cpp): kind 0 folders, 1 contexts, 2 tasks, 3 notes.
    struct SendKind;
    static const SendKind &sendKind(int kind);
    km::ostore::ObjectList selectRecordsToSend(const SendKind &kind, KMCalCalendarStore *store, int limit);
    // A step's "Starting" line; a notes step while the 'Sync Notes' setting is off ends at once (true).
    bool skippedNotesStep(int kind, const char *step);
    // A send whose request failed: logged, the terminal alert, the step's end.
    void endSendStepWithError(const SendKind &kind, const QString &title, const km::Error &error);
    // A send's completion: body(op, kind, reply, reference, title, editing) while the operation lives
    // and the request did not fail (the step ends with the error then). The title names the item
    // with titleWithName.
    template <class Body> RequestCompletion sendReply(int index, bool titleWithName, Body body);
    void sendItems(int kind);
    void sendDeletedItems(int kind);
    RequestCompletion sendContainerCompletionBlock(int kind);
    RequestCompletion sendBatchCompletionBlock(int kind);
    RequestCompletion sendDeletedCompletionBlock(int kind);
    bool applyContainerReplyItem(const SendKind &kind, const QJsonObject &item, const QVariantMap &reference,
                                 const QString &title, KMCalCalendarStore *store);

    km::toodledo::ToodledoObjectTransformer m_transformer{this};
    mutable std::mutex m_mutex;
    std::shared_ptr<km::oauth::OAuth2Auth> m_oAuthController;
    QJsonObject m_accountInfo;
    qint64 m_alertPresentationStyle = 1;
    qint64 m_pageStartIndex = 0;
    QMap<QString, QStringList> m_orphanTasks;
    // uid -> the account's records with it, in store order; null outside a page.
    std::optional<QHash<QString, km::ostore::ObjectList>> m_pageRecords;
    QString m_pendingParentMarker;
    bool m_isSendingUpdated[4] = {false, false, false, false}; // folders, contexts, tasks, notes
    bool m_reconciled[4] = {false, false, false, false};
    std::optional<qint64> m_lastReplySecond;
    std::optional<qint64> m_accountInfoSecond;
    qint64 m_reconcileStart = 0;
};
