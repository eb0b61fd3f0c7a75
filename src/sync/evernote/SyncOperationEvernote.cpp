// Fields, step lists, authentication, the sync position, the notebook filter and the error handler.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/OperationQueue.h"
#include "sync/ApplicationSyncController.h"
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/KMEvernoteService.h"
#include "sync/evernote/NoteStoreClient.h"

using namespace km::evernote;

namespace {

// None means the account has no such entry, while an entry that is present but empty gives an
// empty list. Items that are not strings are left out: "a", 5, "b" gives "a", "b".
std::optional<QStringList> stringList(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    QStringList out;
    for (const QVariant &item : v.toList())
        if (item.typeId() == QMetaType::QString)
            out.append(item.toString());
    return out;
}

std::optional<QVariantMap> dictionary(const QVariant &v)
{
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

// QVariant would also convert a string such as "12"; here only values stored as one of these
// number types count, and for others the caller keeps what it had.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

SyncOperationEvernote::SyncOperationEvernote() : m_enService(KMEvernoteService::sharedSession()) {}

SyncOperationEvernote::~SyncOperationEvernote() = default;

// Guard for steps that need the note store. True means the step has already been completed here,
// with the sign-in alert raised through a null error, so the caller must return at once or the
// step would complete twice.
bool SyncOperationEvernote::endStepWithoutClient()
{
    if (m_client)
        return false;
    setRepeatSyncStep(false);
    handleEvernoteErrorStopOnErrorObject(km::Error(), true);
    syncStepDidComplete();
    return true;
}

// Needs the operation to be owned by a shared_ptr. shared_from_this yields the base type, hence
// the cast.
std::weak_ptr<SyncOperationEvernote> SyncOperationEvernote::weakSelf()
{
    return std::static_pointer_cast<SyncOperationEvernote>(shared_from_this());
}

void SyncOperationEvernote::setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account,
                                                                                      QVariantMap &dictionary)
{
    SyncOperation::setAccountSpecificDataForAccountOnSyncAccountDictionary(account, dictionary);
    if (!account)
        return;
    m_notebooksToSync = stringList(account->value(u"notebooksToSync"));
    // The leading :: is needed because the parameter named dictionary hides the helper. Anything
    // but a map leaves the member without a value, which the readers of m_serverState and
    // m_clientDateStates below check for.
    m_serverState = ::dictionary(account->value(u"serverState"));
    m_clientDateStates = ::dictionary(account->value(u"clientDateStates"));
    m_resourceDirectory = account->resourcesDirectory();
    m_hasDefaultFolder = account->toOne(u"defaultFolder") != nullptr;
    m_transformer = std::make_unique<EvernoteObjectTransformer>(this);
}

// The order matters: authenticate makes the client that later steps use, and the sync position is
// read before notes are fetched or sent. In a full pass setupValuesForNewFetchStep stands directly
// before fetchNotes, because it sets m_updateCountUSN back for the fetch. The two fetch-only types
// skip the position step, so the choice between a full and an incremental sync is not made for
// them.
SyncOperation::SyncSteps SyncOperationEvernote::defineSyncSteps()
{
    using S = SyncOperationEvernote;
    const SyncStep reset = SyncOperation::makeStep(QStringLiteral("resetPendingObjects"), [this] { resetPendingObjects(); });
    const SyncStep auth = makeStep(QStringLiteral("authenticate"), &S::authenticate);
    const SyncStep position = makeStep(QStringLiteral("checkServerStateForSyncPosition"), &S::checkServerStateForSyncPosition);
    const SyncStep defaultNotebook = makeStep(QStringLiteral("checkForDefaultNoteBook"), &S::checkForDefaultNoteBook);
    const SyncStep tags = makeStep(QStringLiteral("fetchTags"), &S::fetchTags);
    const SyncStep sendTags = makeStep(QStringLiteral("sendTagsToEvernote"), &S::sendTagsToEvernote);
    const SyncStep sendNotebooks = makeStep(QStringLiteral("sendNotebooksToEvernote"), &S::sendNotebooksToEvernote);
    const SyncStep sendNotes = makeStep(QStringLiteral("sendNotesToEvernote"), &S::sendNotesToEvernote);
    const SyncStep sendDeleted = makeStep(QStringLiteral("sendDeletedNotesToEvernote"), &S::sendDeletedNotesToEvernote);
    return {
        {kFullTwoWay,
         {reset, auth, position, defaultNotebook, tags, sendTags, sendNotebooks,
          makeStep(QStringLiteral("fetchNoteBooks"), &S::fetchNoteBooks),
          makeStep(QStringLiteral("setupValuesForNewFetchStep"), &S::setupValuesForNewFetchStep),
          makeStep(QStringLiteral("fetchNotes"), &S::fetchNotes), sendNotes, sendDeleted,
          makeStep(QStringLiteral("fullSyncCompletion"), &S::fullSyncCompletion)}},
        {kUploadOnly, {reset, auth, position, defaultNotebook, tags, sendTags, sendNotebooks, sendNotes, sendDeleted}},
        {kFetchNotebooks, {auth, makeStep(QStringLiteral("getListOfNotebooks"), &S::getListOfNotebooks)}},
        {kFetchNote,
         {auth, makeStep(QStringLiteral("fetchIndividualNoteContentAndResources"), &S::fetchIndividualNoteContentAndResources)}},
    };
}

std::shared_ptr<SyncOperation> SyncOperationEvernote::fetchNotebooksCompletionBlock(KMSyncAccount *account,
                                                                                   CompletionBlock completion)
{
    auto op = initWithAccountOperationTypeCompletionBlock<SyncOperationEvernote>(account, kFetchNotebooks,
                                                                                 std::move(completion));
    // Queued before it is returned, so the operation may already be running when the caller gets
    // it.
    ApplicationSyncController::sharedSyncController()->syncOperationQueue().addOperation(op);
    return op;
}

// ---- authentication ----

void SyncOperationEvernote::notSignedInAlert()
{
    // Used both when authenticate gets no client and when the error handler is given a null error,
    // so the two cases show the same text and code.
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        KMLocalizedString(QStringLiteral("Evernote")), evernoteAuthenticationExpiredText(), kEvernoteClientErrorDomain,
        EvernoteErrorAuthenticationExpired, true, PresentationAlert, nullptr);
}

// Completes the step even when signed out; a later step notices the missing client through
// endStepWithoutClient. session() may read the keyring, so this must not run on the main thread.
void SyncOperationEvernote::authenticate()
{
    KM_LOG_INFO(QStringLiteral("Evernote: SyncOperationEvernote authenticate"));
    // This run's own client: a later session (another sign-in) never redirects its calls.
    const std::shared_ptr<const EvernoteSession> session = m_enService->session();
    m_client = session->makeNoteStoreClient(syncQueue());
    if (!m_client)
        notSignedInAlert();
    syncStepDidComplete();
}

// ---- sync position ----

void SyncOperationEvernote::checkServerStateForSyncPosition()
{
    // A stored value is taken only if it has the expected type; otherwise the member keeps what it
    // had. A last sync time or count of 0 leads to the full sync branch below.
    if (m_serverState) {
        const QVariant full = m_serverState->value(kServerFullSyncKey);
        if (isNumber(full))
            m_lastServerSyncTime = full.toLongLong();
        const QVariant count = m_serverState->value(kUpdateCountUSNKey);
        if (isNumber(count))
            m_lastServerUpdateCountUSN = qint32(count.toLongLong());
        const QVariant guid = m_serverState->value(kDefaultNotebookGUIDKey);
        if (guid.typeId() == QMetaType::QString)
            m_guidDefaultNotebook = guid.toString();
    }
    m_serverSyncTime = 0;
    m_updateCountUSN = m_lastServerUpdateCountUSN;
    conditionalLog([this] {
        return QStringLiteral("Getting with evernote account state with lastServerSyncTime %1 and lastUpdateCountUSN %2")
            .arg(m_lastServerSyncTime)
            .arg(m_lastServerUpdateCountUSN);
    });
    if (endStepWithoutClient())
        return;
    // The step stays open until the reply arrives and is completed inside this callback, which
    // works on the self it is handed instead of capturing this.
    m_client->getSyncState(noteStoreReply([](const std::shared_ptr<SyncOperationEvernote> &self,
                                             const SyncState &state) {
        self->m_serverSyncTime = state.fullSyncBefore;
        self->m_serverUpdateCountUSN = state.updateCount;
        self->conditionalLog([&] {
            return QStringLiteral("Server Sync State: SyncState{currentTime=%1, fullSyncBefore=%2, updateCount=%3}")
                .arg(state.currentTime)
                .arg(state.fullSyncBefore)
                .arg(state.updateCount);
        });
        // An incremental sync needs a last sync no older than the server's fullSyncBefore, and a
        // stored count. With fullSyncBefore 1000, last sync 1500 and stored count 40, a server
        // count of 45 leaves fetching on and 40 turns it off. With fullSyncBefore 2000 the same
        // last sync is too old, and a full sync is marked.
        if (self->m_serverSyncTime != 0 && self->m_lastServerSyncTime >= self->m_serverSyncTime
            && self->m_lastServerUpdateCountUSN != 0) {
            // A server count of 0 gives nothing to compare with, so fetching is left as it was.
            if (!(self->m_serverUpdateCountUSN == 0 || self->m_lastServerUpdateCountUSN < self->m_serverUpdateCountUSN)) {
                self->conditionalLog([] { return QStringLiteral("There are no evernote changes so we are done!"); });
                self->m_shouldFetch = false;
            }
        } else {
            self->conditionalLog([&] {
                return QStringLiteral("Evernote requires a expunge sync %1 %2 %3")
                    .arg(self->m_serverSyncTime)
                    .arg(self->m_lastServerSyncTime)
                    .arg(self->m_lastServerUpdateCountUSN);
            });
            self->m_performingENFullSync = true;
        }
        self->syncStepDidComplete();
    }));
}

void SyncOperationEvernote::setupValuesForNewFetchStep()
{
    // Earlier steps may have moved the count since checkServerStateForSyncPosition set it; this
    // returns it to the stored position.
    m_updateCountUSN = m_lastServerUpdateCountUSN;
    syncStepDidComplete();
}

// A missing list and an empty list both mean no restriction, and an empty guid passes too. With A
// and B listed, C is refused and logged.
bool SyncOperationEvernote::isNotebookGUIDSyncable(const QString &guid) const
{
    if (guid.isEmpty() || !m_notebooksToSync || m_notebooksToSync->isEmpty() || m_notebooksToSync->contains(guid))
        return true;
    conditionalLog([&] {
        return QStringLiteral("Not synching notebook GUID %1 because its not in our notebooks to sync").arg(guid);
    });
    return false;
}

// The answer is 0 both when no states were loaded and when the guid is unknown.
quint32 SyncOperationEvernote::usnForLinkedNoteBookGUID(const QString &guid) const
{
    if (!m_clientDateStates)
        return 0;
    return quint32(m_clientDateStates->value(guid).toLongLong());
}

// Without loaded states the value is dropped, and a later read still gives 0. qint64 holds the
// whole quint32 range, so 4294967295 comes back unchanged.
void SyncOperationEvernote::setUSNLinkedNotebookGUID(quint32 usn, const QString &guid)
{
    if (m_clientDateStates)
        m_clientDateStates->insert(guid, qint64(usn));
}

// ---- errors ----

void SyncOperationEvernote::handleEvernoteErrorStopOnErrorObject(const km::Error &error, bool stopOnError,
                                                               const QString &object)
{
    // A null error is the signal for being signed out, not for success, and it raises the alert
    // whatever stopOnError says.
    if (error.isNull()) {
        notSignedInAlert();
        return;
    }
    // A note store that cannot be reached ends the pass like any stopping error, under the
    // transport's own code: carrying on would record a full sync that synced nothing.
    const km::Error transport = error.userInfo().value(km::Error::kUnderlyingErrorKey).value<km::Error>();
    // Ends the pass only if the caller asked to stop and the underlying error reports an
    // unreachable service. Other connection failures go on below, where they are logged without
    // stopping.
    if (stopOnError && error.code() == EvernoteErrorConnectionFailed && error.domain() == kEvernoteClientErrorDomain
        && isUnreachableServiceReport(transport.domain(), transport.code())) {
        m_shouldFetch = false;
        const QVariant described = transport.userInfo().value(km::Error::kLocalizedDescriptionKey);
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            KMLocalizedString(QStringLiteral("Evernote")),
            described.typeId() == QMetaType::QString ? described.toString() : transport.toString(), transport.domain(),
            transport.code(), true, PresentationAlert, nullptr);
        KM_LOG_ERROR(QStringLiteral("EN Sync: Sync Error - %1").arg(error.toString()));
        return;
    }
    bool stop = stopOnError && error.code() != EvernoteErrorRateLimitReached && error.code() != EvernoteErrorConnectionFailed;
    // Code 19 raises its own alert even when stopOnError is false; stop is then cleared so that
    // the general alert below does not follow it.
    if (error.code() == 19 && error.domain() == kEvernoteClientErrorDomain) {
        KM_LOG_ERROR(QStringLiteral("Evernote Rate Exceeded Error"));
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            KMLocalizedString(QStringLiteral("Evernote")), KMLocalizedString(QStringLiteral("Evernote Rate Exceeded Error")),
            error.domain(), error.code(), true, PresentationAlert, nullptr);
        stop = false;
    }
    // Tested before stop, so this code does not turn fetching off or raise the general alert even
    // when stopOnError is set.
    if (error.code() == EvernoteErrorInvalidData) {
        KM_LOG_ERROR(QStringLiteral("EN: Not permitted to perform action: %1 but not stopping").arg(error.toString()));
    } else if (stop) {
        m_shouldFetch = false;
        // The localized description is optional; without a string there, the alert shows the
        // error's own text.
        const QVariant described = error.userInfo().value(km::Error::kLocalizedDescriptionKey);
        const QString text = described.typeId() == QMetaType::QString ? described.toString() : error.toString();
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            KMLocalizedString(QStringLiteral("Evernote")), text, error.domain(), error.code(), true, PresentationAlert,
            nullptr);
    }
    // Reached for stopping and non-stopping errors alike, so an error that raises no alert still
    // leaves a trace in the log.
    KM_LOG_ERROR(QStringLiteral("EN Sync: Sync Error - %1").arg(error.toString()));
    if (!object.isEmpty())
        KM_LOG_ERROR(QStringLiteral("EN Sync: Object of error: %1").arg(object));
}
