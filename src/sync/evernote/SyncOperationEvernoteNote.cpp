// "Fetch-note": one note's body and the files of its resources, written into the account folder.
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

std::shared_ptr<SyncOperationEvernote>
SyncOperationEvernote::makeFetchNoteOperation(const AlmanderID &identifier, KMSyncAccount *account,
                                              std::function<void(const km::Error &)> completion)
{
    auto op = initWithAccountDelegateOperationType<SyncOperationEvernote>(account, {}, kFetchNote);
    op->m_fetchNoteID = identifier;
    op->m_fetchNoteCompletion = std::move(completion);
    // The note's GUID as the caller's store sees it: the step asks the service for it without a
    // store block of its own, and the reply's block checks it against the store.
    if (KMCalCalendarStore *store = account ? KMCalCalendarStore::storeReferenceForContext(account->context()) : nullptr)
        if (const ManagedObject *note = KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier))
            op->m_fetchNoteGUID = KMCalCalendarStore::UIDForItemSyncAccount(note, account);
    return op;
}

std::shared_ptr<SyncOperation>
SyncOperationEvernote::fetchNoteWithIDAccountCompletionBlock(const AlmanderID &identifier, KMSyncAccount *account,
                                                             std::function<void(const km::Error &)> completion)
{
    auto op = makeFetchNoteOperation(identifier, account, std::move(completion));
    km::sync::syncOperationQueue().addOperation(op);
    return op;
}

void SyncOperationEvernote::finishFetchNote(const km::Error &error)
{
    std::function<void(const km::Error &)> completion = std::move(m_fetchNoteCompletion);
    m_fetchNoteCompletion = nullptr;
    if (completion)
        completion(error);
}

void SyncOperationEvernote::syncOperationDidComplete()
{
    // A note step that never ran (no sign-in, cancelled) still answers its caller once.
    if (m_fetchNoteCompletion) {
        km::Error error = syncError();
        if (error.isNull())
            error = evernoteError(EvernoteErrorAuthenticationExpired);
        finishFetchNote(error);
    }
    m_fetchNoteID.reset();
    SyncOperation::syncOperationDidComplete();
}

KMCalNote *SyncOperationEvernote::fetchedNote(KMCalCalendarStore *store, QString *guid)
{
    if (!m_fetchNoteID)
        return nullptr;
    auto *note = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, *m_fetchNoteID));
    if (!note)
        return nullptr;
    // The account's identity is all the lookup compares: its fault, not a read of its row.
    const km::ostore::ObjectID accountID = syncAccountObjectID();
    const auto account = accountID.isNull() ? km::ostore::ObjectRef<>() : store->managedObjectContext()->fault(accountID);
    *guid = KMCalCalendarStore::UIDForItemSyncAccount(note, account.get());
    return guid->isEmpty() ? nullptr : note;
}

void SyncOperationEvernote::noteNotFound()
{
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        KMLocalizedString(QStringLiteral("Evernote")), KMLocalizedString(QStringLiteral("Note was not found on Evernote's Server")),
        kEvernoteClientErrorDomain, EvernoteErrorNotFound, true, PresentationAlert, nullptr);
    finishFetchNote(km::Error(kEvernoteClientErrorDomain, EvernoteErrorNotFound));
}

void SyncOperationEvernote::fetchIndividualNoteContentAndResources()
{
    // Taken once: a GUID that no longer holds is read again from the store.
    QString guid = std::exchange(m_fetchNoteGUID, QString());
    const bool known = !guid.isEmpty();
    if (!known)
        performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("fetchIndividualNoteContentAndResources()_getNoteGUID"));
            fetchedNote(store, &guid);
        });
    if (guid.isEmpty() || !m_client) {
        noteNotFound();
        syncStepDidComplete();
        return;
    }
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    m_client->getNote(guid, true, true, false, false, [weak, guid, known](const Note &remote, const km::Error &error) {
        const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
        if (!self)
            return;
        if (error) {
            self->handleEvernoteErrorStopOnErrorObject(error, true);
            self->finishFetchNote(error);
            self->syncStepDidComplete();
            return;
        }
        bool found = false, relinked = false;
        self->performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("fetchIndividualNoteContentAndResources()_now grab the resources"));
            QString again;
            KMCalNote *note = self->fetchedNote(store, &again);
            if (!note)
                return;
            if (known && again != guid) {
                relinked = true;
                return;
            }
            found = true;
            self->m_transformer->updateLocalNoteContent(note, remote, false);
            if (remote.resources)
                self->updateLocalResources(note, *remote.resources, store);
            store->saveChanges();
        });
        if (relinked) {
            // The caller's store was behind: asked again with the store's GUID.
            self->fetchIndividualNoteContentAndResources();
            return;
        }
        if (found)
            self->finishFetchNote(km::Error());
        else
            self->noteNotFound();
        self->syncStepDidComplete();
    });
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
