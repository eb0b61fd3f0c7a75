// "Fetch-note": the bodies of notes opened and the files of their resources, written into the account
// folder; notes opened together share one operation and are fetched in rounds.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/OperationQueue.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperationQueue.h"
#include "sync/evernote/ENMLHandler.h"
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/EvernoteMimeTable.h"
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/NoteStoreClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace km::evernote;
using km::ostore::ManagedObject;

namespace {

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// Written under a temporary name in the folder, then renamed over the name (a symbolic link of
// that name is replaced, never followed). The temporary is made new (O_EXCL: never through a
// link). No fsync: the file can be fetched again.
bool writeAtomically(const QString &folder, const QString &name, const QByteArray &body)
{
    const QByteArray to = QFile::encodeName(QDir(folder).filePath(name));
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString temporaryName =
            QStringLiteral(".en-%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray from = QFile::encodeName(QDir(folder).filePath(temporaryName));
        const int fd = ::open(from.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        qsizetype written = 0;
        while (written < body.size()) {
            const ssize_t n = ::write(fd, body.constData() + written, size_t(body.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        const bool closed = ::close(fd) == 0;
        if (written != body.size() || !closed || std::rename(from.constData(), to.constData()) != 0) {
            ::unlink(from.constData());
            return false;
        }
        return true;
    }
    return false;
}

class RemoteNoteFetcher : public IRemoteNoteFetcher {
public:
    void fetchNoteWithIDAccountCompletionBlock(const AlmanderID &identifier, ManagedObject *account,
                                               std::function<void(const km::Error &)> completion) override
    {
        auto *evernote = dynamic_cast<KMSyncAccount *>(account);
        if (!evernote || !evernote->isKindOfEntity(u"KMSyncAccountEvernote")) {
            if (completion)
                completion(evernoteError(EvernoteErrorNotFound));
            return;
        }
        SyncOperationEvernote::fetchNoteWithIDAccountCompletionBlock(identifier, evernote, std::move(completion));
    }
};

} // namespace

namespace {
std::atomic<bool> g_registered{false};
} // namespace

void SyncOperationEvernote::registerServices()
{
    static RemoteNoteFetcher fetcher;
    IRemoteNoteFetcher::setRegistered(&fetcher);
    SyncOperation::registerOperationClass<SyncOperationEvernote>(QStringLiteral("KMSyncAccountEvernote"));
    g_registered = true;
}

bool SyncOperationEvernote::isRegistered()
{
    return g_registered.load();
}

namespace {
// The "Fetch-note" of each account that notes may still join (fetchNoteWithIDAccountCompletionBlock).
std::mutex g_openFetchesMutex;
QHash<km::ostore::ObjectID, std::weak_ptr<SyncOperationEvernote>> g_openFetches;
// Calls waiting with the client while a round fetches: the next is sent as a reply comes in.
constexpr int kFetchWindow = 2;
} // namespace

// The notes of a round: taken in order, asked for up to issued, the replies kept for the store.
struct SyncOperationEvernote::FetchRound {
    QList<NoteToFetchRef> taken;
    qsizetype issued = 0;
    int outstanding = 0;
    qint64 bytes = 0;
    QList<std::pair<NoteToFetchRef, Note>> fetched;
};

SyncOperationEvernote::NoteToFetchRef SyncOperationEvernote::noteToFetch(const AlmanderID &identifier, KMSyncAccount *account,
                                                                        std::function<void(const km::Error &)> completion)
{
    auto entry = std::make_shared<NoteToFetch>();
    entry->identifier = identifier;
    entry->completion = std::move(completion);
    // The note's GUID as the caller's store sees it: the step asks the service for it without a
    // store block of its own, and the reply's block checks it against the store.
    if (KMCalCalendarStore *store = account ? KMCalCalendarStore::storeReferenceForContext(account->context()) : nullptr)
        if (const ManagedObject *note = KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier))
            entry->guid = KMCalCalendarStore::UIDForItemSyncAccount(note, account);
    return entry;
}

std::shared_ptr<SyncOperationEvernote>
SyncOperationEvernote::makeFetchNoteOperation(const AlmanderID &identifier, KMSyncAccount *account,
                                              std::function<void(const km::Error &)> completion)
{
    auto op = initWithAccountDelegateOperationType<SyncOperationEvernote>(account, {}, kFetchNote);
    const NoteToFetchRef entry = noteToFetch(identifier, account, std::move(completion));
    op->m_notesToFetch.append(entry);
    op->m_notesUnanswered.append(entry);
    return op;
}

bool SyncOperationEvernote::addNoteToFetch(const AlmanderID &identifier, KMSyncAccount *account,
                                           std::function<void(const km::Error &)> completion)
{
    if (syncOperationType() != kFetchNote || !account || account->objectID() != syncAccountObjectID())
        return false;
    {
        std::lock_guard lock(m_fetchMutex);
        if (m_fetchClosed || isCancelled())
            return false;
    }
    NoteToFetchRef entry = noteToFetch(identifier, account, std::move(completion));
    std::lock_guard lock(m_fetchMutex);
    if (m_fetchClosed || isCancelled())
        return false;
    m_notesToFetch.append(entry);
    m_notesUnanswered.append(entry);
    return true;
}

std::shared_ptr<SyncOperation>
SyncOperationEvernote::fetchNoteWithIDAccountCompletionBlock(const AlmanderID &identifier, KMSyncAccount *account,
                                                             std::function<void(const km::Error &)> completion)
{
    const km::ostore::ObjectID key = account ? account->objectID() : km::ostore::ObjectID();
    std::unique_lock lock(g_openFetchesMutex, std::defer_lock);
    if (!key.isNull()) {
        lock.lock();
        if (const std::shared_ptr<SyncOperationEvernote> open = g_openFetches.value(key).lock())
            if (open->addNoteToFetch(identifier, account, completion))
                return open;
    }
    auto op = makeFetchNoteOperation(identifier, account, std::move(completion));
    if (!key.isNull())
        g_openFetches.insert(key, op);
    km::sync::syncOperationQueue().addOperation(op);
    return op;
}

void SyncOperationEvernote::answerNote(const NoteToFetchRef &entry, const km::Error &error)
{
    std::function<void(const km::Error &)> completion;
    {
        std::lock_guard lock(m_fetchMutex);
        completion = std::exchange(entry->completion, nullptr);
        m_notesUnanswered.removeOne(entry);
    }
    if (completion)
        completion(error);
}

void SyncOperationEvernote::syncOperationDidComplete()
{
    // The notes no round answered (no sign-in, cancelled, timed out) still answer their callers once.
    QList<std::function<void(const km::Error &)>> completions;
    {
        std::lock_guard lock(m_fetchMutex);
        m_fetchClosed = true;
        for (const NoteToFetchRef &entry : std::as_const(m_notesUnanswered))
            if (entry->completion)
                completions.append(std::exchange(entry->completion, nullptr));
        m_notesUnanswered.clear();
        m_notesToFetch.clear();
    }
    if (!completions.isEmpty()) {
        km::Error error = syncError();
        if (error.isNull())
            error = evernoteError(EvernoteErrorAuthenticationExpired);
        for (const auto &completion : std::as_const(completions))
            completion(error);
    }
    SyncOperation::syncOperationDidComplete();
}

KMCalNote *SyncOperationEvernote::fetchedNote(KMCalCalendarStore *store, const AlmanderID &identifier, QString *guid)
{
    auto *note = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier));
    if (!note)
        return nullptr;
    // The account's identity is all the lookup compares: its fault, not a read of its row.
    const km::ostore::ObjectID accountID = syncAccountObjectID();
    const auto account = accountID.isNull() ? km::ostore::ObjectRef<>() : store->managedObjectContext()->fault(accountID);
    *guid = KMCalCalendarStore::UIDForItemSyncAccount(note, account.get());
    return guid->isEmpty() ? nullptr : note;
}

void SyncOperationEvernote::noteNotFound(const NoteToFetchRef &entry)
{
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        KMLocalizedString(QStringLiteral("Evernote")), KMLocalizedString(QStringLiteral("Note was not found on Evernote's Server")),
        kEvernoteClientErrorDomain, EvernoteErrorNotFound, true, PresentationAlert, nullptr);
    answerNote(entry, km::Error(kEvernoteClientErrorDomain, EvernoteErrorNotFound));
}

QList<SyncOperationEvernote::NoteToFetchRef> SyncOperationEvernote::takeNotesToFetch(qsizetype limit, bool guidsOnly,
                                                                                    bool close)
{
    QList<NoteToFetchRef> taken;
    std::lock_guard lock(m_fetchMutex);
    if (m_fetchClosed || isCancelled())
        return taken;
    while (taken.size() < limit && !m_notesToFetch.isEmpty() && (!guidsOnly || !m_notesToFetch.first()->guid.isEmpty()))
        taken.append(m_notesToFetch.takeFirst());
    if (close && taken.isEmpty())
        m_fetchClosed = true;
    return taken;
}

void SyncOperationEvernote::fetchIndividualNoteContentAndResources()
{
    m_fetchRounds = 0;
    startFetchRound();
}

// A round: the notes' GUIDs the caller's store did not have read in one block, their calls sent
// (a few waiting with the client at a time), the replies stored in one block with one save; then
// the next round, until no note waits. A note's failed call answers it at once and the others go on.
void SyncOperationEvernote::startFetchRound()
{
    auto round = std::make_shared<FetchRound>();
    // None left closes the operation: a note opened from now on makes a new one.
    round->taken = takeNotesToFetch(kNotesPerFetchRound, false, true);
    if (round->taken.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    if (++m_fetchRounds > 1)
        restartStepWatchdog();
    QList<NoteToFetchRef> unlinked;
    for (const NoteToFetchRef &entry : std::as_const(round->taken))
        if (entry->guid.isEmpty())
            unlinked.append(entry);
    if (!unlinked.isEmpty())
        performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("fetchIndividualNoteContentAndResources()_getNoteGUID"));
            for (const NoteToFetchRef &entry : std::as_const(unlinked))
                fetchedNote(store, entry->identifier, &entry->guid);
        });
    QList<NoteToFetchRef> asked;
    for (const NoteToFetchRef &entry : std::as_const(round->taken)) {
        if (entry->guid.isEmpty() || !m_client)
            noteNotFound(entry);
        else
            asked.append(entry);
    }
    round->taken = asked;
    issueFetches(round);
}

void SyncOperationEvernote::issueFetches(const std::shared_ptr<FetchRound> &round)
{
    for (;;) {
        if (round->outstanding >= kFetchWindow || round->bytes >= kFetchRoundBytes)
            break;
        if (round->issued == round->taken.size()) {
            // Notes opened while the round runs join it, as long as it has room.
            const qsizetype room = kNotesPerFetchRound - round->taken.size();
            const QList<NoteToFetchRef> more = room > 0 ? takeNotesToFetch(1, true, false) : QList<NoteToFetchRef>();
            if (more.isEmpty())
                break;
            round->taken.append(more);
        }
        if (isCancelled())
            break;
        const NoteToFetchRef entry = round->taken.at(round->issued++);
        ++round->outstanding;
        const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
        m_client->getNote(entry->guid, true, true, false, false, [weak, round, entry](const Note &remote, const km::Error &error) {
            if (const std::shared_ptr<SyncOperationEvernote> self = weak.lock())
                self->fetchedNoteReply(round, entry, remote, error);
        });
    }
    if (round->outstanding > 0)
        return;
    // Every reply is in (or the operation was cancelled: the end answers the notes not stored).
    // Notes taken and not asked for (the round's files reached their bound) wait for the next.
    if (round->issued < round->taken.size()) {
        std::lock_guard lock(m_fetchMutex);
        m_notesToFetch = round->taken.mid(round->issued) + m_notesToFetch;
    }
    storeFetchRound(round);
    if (isCancelled()) {
        syncStepDidComplete();
        return;
    }
    // The next round from the queue, not from this stack.
    syncQueue().async([weak = weakSelf()] {
        if (const std::shared_ptr<SyncOperationEvernote> self = weak.lock())
            self->startFetchRound();
    });
}

void SyncOperationEvernote::fetchedNoteReply(const std::shared_ptr<FetchRound> &round, const NoteToFetchRef &entry,
                                             const Note &remote, const km::Error &error)
{
    {
        // The end answered every note: a late reply changes nothing.
        std::lock_guard lock(m_fetchMutex);
        if (m_fetchClosed && m_notesUnanswered.isEmpty())
            return;
    }
    --round->outstanding;
    if (error) {
        handleEvernoteErrorStopOnErrorObject(error, true);
        answerNote(entry, error);
    } else {
        if (remote.resources)
            for (const Resource &resource : *remote.resources)
                if (resource.data && resource.data->body)
                    round->bytes += resource.data->body->size();
        round->fetched.append({entry, remote});
    }
    issueFetches(round);
}

void SyncOperationEvernote::storeFetchRound(const std::shared_ptr<FetchRound> &round)
{
    if (round->fetched.isEmpty())
        return;
    QList<NoteToFetchRef> stored, missing, relinked;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("fetchIndividualNoteContentAndResources()_now grab the resources"));
        for (const auto &[entry, remote] : std::as_const(round->fetched)) {
            QString again;
            KMCalNote *note = fetchedNote(store, entry->identifier, &again);
            if (!note) {
                missing.append(entry);
                continue;
            }
            if (entry->checkLink && again != entry->guid) {
                // The caller's store was behind: asked again with the store's GUID.
                entry->guid = again;
                entry->checkLink = false;
                relinked.append(entry);
                continue;
            }
            m_transformer->updateLocalNoteContent(note, remote, false);
            if (remote.resources)
                updateLocalResources(note, *remote.resources, store);
            stored.append(entry);
        }
        if (!stored.isEmpty())
            store->saveChanges();
    });
    round->fetched.clear();
    if (!relinked.isEmpty()) {
        std::lock_guard lock(m_fetchMutex);
        m_notesToFetch = relinked + m_notesToFetch;
    }
    for (const NoteToFetchRef &entry : std::as_const(stored))
        answerNote(entry, km::Error());
    for (const NoteToFetchRef &entry : std::as_const(missing))
        noteNotFound(entry);
}

void SyncOperationEvernote::updateLocalResources(KMCalNote *note, const QList<Resource> &resources,
                                                 KMCalCalendarStore *store)
{
    const QString folder = m_resourceDirectory;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    for (const Resource &resource : resources) {
        if (!resource.data || !resource.data->bodyHash || !resource.data->body || !resource.mime)
            continue;
        const QByteArray &digest = *resource.data->bodyHash;
        const QByteArray &body = *resource.data->body;
        // The name is the hash: it must be the body's, else another file's name could be taken.
        if (digest.size() != 16 || body.size() > kMaximumResourceBytes
            || QCryptographicHash::hash(body, QCryptographicHash::Md5) != digest) {
            KM_LOG_WARN(QStringLiteral("EN Sync: skipped a resource whose body does not match its hash"));
            continue;
        }
        const QString hash = QString::fromLatin1(digest.toHex());
        const QString mime = ENMLHandler::fixMimeTypes(*resource.mime);
        QString extension = EvernoteMimeTable::preferredExtension(mime);
        if (extension.isEmpty())
            continue;
        if (extension == u"jpeg")
            extension = QStringLiteral("jpg");
        const QString name = hash + u'.' + extension;
        const QString path = QDir(folder).filePath(name);
        const QFileInfo existing(path);
        const bool current = existing.isFile() && !existing.isSymLink() && md5Of(path) == digest;
        if (!current && !writeAtomically(folder, name, body))
            continue;
        if (!mime.startsWith(u"audio/"))
            continue;
        if (sourceObjectForUIDClassTypeStore(hash, QStringLiteral("KMCalAttachmentInfo"), store))
            continue;
        ManagedObject *attachment = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalAttachmentInfo"));
        if (!attachment)
            continue;
        attachment->setValue(u"fileSize", qint64(body.size()));
        if (auto *info = dynamic_cast<KMCalAttachmentInfo *>(attachment))
            info->setRelationshipPath(name);
        attachment->setToOne(u"calNote", note);
        setUIDForObjectStore(hash, attachment, store);
    }
}
