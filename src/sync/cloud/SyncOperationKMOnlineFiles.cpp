// Attachment payloads: the unresolved attachments' files downloaded into the account's folder, the
// changed attachments' files uploaded to the service's upload addresses, then the attachment
// records sent (slot 38). One transfer per step iteration.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "platform/web/URLErrorMapping.h"
#include "model/ItemContainers.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

const QString kFetchTitle = QStringLiteral("Failed Fetching Data");
const QString kSendTitle = QStringLiteral("Failed Sending Data");
// The edits slot of the 19th row, 2 * 19. sendAttachmentsToKMO also compares against it to see
// whether a later iteration still belongs to the attachments.
constexpr quint32 kAttachmentSlot = 38;

// Pictures and audio have a payload file to transfer. Contacts are kept in lists of their own, and
// other kinds are skipped by both prefetch steps.
bool isFileKind(unsigned kind) { return kind == KMCalAttachmentTypePicture || kind == KMCalAttachmentTypeAudio; }

} // namespace

// ---- names ----

QString SyncOperationKMOnline::safeDownloadFileName(const QString &fileName)
{
    // Keeps what follows the last slash: "a/b/photo.jpg" gives "photo.jpg", and "a/b/" gives an
    // empty name, which is refused. A name without a slash is kept whole, as lastIndexOf returns
    // -1. An empty result tells the caller to refuse the file.
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    // The length is measured in UTF-8 bytes, not characters: 100 letters "é" count as 200.
    if (name.isEmpty() || name == u"." || name == u".." || name.toUtf8().size() > kMaximumFileNameBytes)
        return QString();
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    return KMCalAttachmentInfo::isSafeFileName(name) ? name : QString();
}

QString SyncOperationKMOnline::unusedPathInFolder(const QString &folder, const QString &name)
{
    // QFileInfo::exists follows links and is false for a link whose target is missing. The extra
    // test treats such a name as taken, so a download is not written through the link.
    auto taken = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString path = folder + u'/' + name;
    if (!taken(path))
        return path;
    // The number goes before the last extension: "photo.jpg" becomes "photo-2.jpg" and
    // "archive.tar.gz" becomes "archive.tar-2.gz". A dot in first place does not start an
    // extension, so ".profile" becomes ".profile-2".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; n < 10000; ++n) {
        const QString candidate = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(extension);
        // The suffix can push a name that was just within the limit over it. Higher numbers do not
        // make it shorter, so the search ends with an empty path, as it does after 9999.
        if (candidate.toUtf8().size() > kMaximumFileNameBytes)
            return QString();
        path = folder + u'/' + candidate;
        if (!taken(path))
            return path;
    }
    return QString();
}

// ---- unresolved attachments ----

void SyncOperationKMOnline::prefetchUnresolvedAttachments()
{
    // Collects what the download steps need, as plain values (UID and key), so that no store
    // object is held between steps.
    if (!shouldSyncAttachments()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline prefetchUnresolvedAttachments]  Not syncing Attachments"));
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: unresolved attachments"));
        // Cleared before the account is looked up, so that without an account the following steps
        // find nothing to do instead of entries from an earlier run.
        m_contactsToFetch.clear();
        m_binaryFilesToFetch.clear();
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account)
            return;
        // A relationshipPath beginning with ":" marks an attachment whose file is not here yet.
        // After a download the path is replaced by the file's name, which takes the attachment out
        // of this selection.
        for (const ObjectRef<> &object :
             ItemContainers::fetch(store, QStringLiteral("KMCalAttachmentInfo"), true,
                                   QStringLiteral("relationshipPath LIKE ':*' AND syncInfo.@count > 0"))) {
            auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(object.get());
            const ManagedObject *record = attachment ? KMCalCalendarStore::syncInfoForItemWithAccount(attachment, account)
                                                     : nullptr;
            const QString uid = record ? record->value(u"uid").toString() : QString();
            const QString remoteKey = record ? record->value(u"remoteKey").toString() : QString();
            // The UID is needed to find the attachment again after the transfer and the key to
            // know what to load. This also covers a failed cast: without an attachment there is no
            // record and the UID is empty, so the pointer is valid below.
            if (uid.isEmpty() || remoteKey.isEmpty())
                continue;
            const unsigned kind = attachment->attachmentType();
            if (kind == KMCalAttachmentTypeContact) {
                m_contactsToFetch.append({uid, remoteKey});
            } else if (isFileKind(kind)) {
                // For files the key is a JSON object with fields such as fileName, blobKey and
                // size. A key that does not parse to an object is passed over; for contacts it is
                // kept as text.
                const QJsonDocument blob = QJsonDocument::fromJson(remoteKey.toUtf8());
                if (blob.isObject())
                    m_binaryFilesToFetch.append({uid, blob.object()});
            } else {
                KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline prefetchUnresolvedAttachments:]  Skipping "
                                           "unsupported attachment type: %1")
                                .arg(kind));
            }
        }
    });
    syncStepDidComplete();
}

// ---- downloads ----

void SyncOperationKMOnline::fetchBinaryFilesFromKMO()
{
    // Handles the first entry of the list and asks for a repeat. The entry stays at the front
    // during the transfer and is taken off by the completion block; the pass that finds the list
    // empty asks for no repeat.
    if (!shouldSyncAttachments() || m_binaryFilesToFetch.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchBinaryFilesFromKMO]  No binary files to fetch from KMO"));
        syncStepDidComplete();
        return;
    }
    setRepeatSyncStep(true);
    const QJsonObject blob = m_binaryFilesToFetch.first().blobInfo;
    const QString name = safeDownloadFileName(blob.value(u"fileName").toString());
    const QJsonValue blobKey = blob.value(u"blobKey");
    if (name.isEmpty()) {
        // The refused name is logged as JSON, so a line break or other control character in it
        // appears as an escape and cannot split the log line.
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchBinaryFilesFromKMO]  Refusing the file name %1 of "
                                    "attachment %2: not a single file name")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonObject{{"fileName", blob.value(u"fileName")}})
                                                    .toJson(QJsonDocument::Compact)),
                              m_binaryFilesToFetch.first().attachmentUid));
        // No transfer starts here, so the completion block does not run and the entry has to be
        // removed in this place. Left in the list, it would come up again in the next pass.
        m_binaryFilesToFetch.removeFirst();
        syncStepDidComplete();
        return;
    }
    QString path;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: fetch binary files"));
        const KMSyncAccount *account = syncAccountWithStore(store);
        // canonicalFilePath returns an empty string for a folder that does not exist. The path
        // then stays empty and the entry is dropped below.
        const QString folder = account ? QFileInfo(account->resourcesDirectory()).canonicalFilePath() : QString();
        if (!folder.isEmpty())
            path = unusedPathInFolder(folder, name);
    });
    // The announced size is the limit if it is a whole number of zero or more: 5000 allows 5000
    // bytes. A missing or negative size falls back to kMaximumDownloadBytes, and the transfer
    // itself is capped at the smaller of the two.
    const QVariant size = KMOnlineObjectTransformer::jsonToIntegerWithDefault(blob.value(u"size"), QVariant());
    const qint64 limit = size.isValid() && !size.isNull() && size.toLongLong() >= 0 ? size.toLongLong()
                                                                                   : kMaximumDownloadBytes;
    // Without a key there is nothing to ask for, and without a path nowhere to put it. As with a
    // refused name, the entry is removed here because no completion follows.
    if (!blobKey.isString() || blobKey.toString().isEmpty() || path.isEmpty()) {
        m_binaryFilesToFetch.removeFirst();
        syncStepDidComplete();
        return;
    }
    downloadFileToFilePathCompletionBlock(
        blobKey.toString(), path,
        [weak = weakSelf(), limit](const km::web::HttpResponse &response, const QString &saved, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            // A body over the limit is a refused file, not a transport failure.
            if (error && error.domain() == km::kURLErrorDomain && error.code() == km::URLErrorDataLengthExceedsMaximum) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchBinaryFilesFromKMOCompletionBlock]  The file is "
                                            "longer than the %1 bytes allowed; not taken")
                                 .arg(limit));
                // An empty path without an error tells the completion block that the file was
                // refused: it takes the entry off the list and goes on without an alert.
                op->fetchBinaryFilesFromKMOCompletionBlock(response, QString(), {});
                return;
            }
            // A file longer than the blob said is not taken.
            if (!error && !saved.isEmpty() && QFileInfo(saved).size() > limit) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchBinaryFilesFromKMOCompletionBlock]  %1 is "
                                            "longer than the %2 bytes announced; removed")
                                 .arg(QFileInfo(saved).fileName())
                                 .arg(limit));
                // The completion block gets an empty path and so cannot clean up; the file has to
                // be deleted here.
                QFile::remove(saved);
                op->fetchBinaryFilesFromKMOCompletionBlock(response, QString(), {});
                return;
            }
            op->fetchBinaryFilesFromKMOCompletionBlock(response, saved, error);
        },
        std::min(limit, kMaximumDownloadBytes));
}

// Called for finished, failed and refused downloads alike. A file that was saved but has no
// attachment to belong to is deleted again.
void SyncOperationKMOnline::fetchBinaryFilesFromKMOCompletionBlock(const km::web::HttpResponse &,
                                                                   const QString &filePath, const km::Error &error)
{
    // The entry is taken off before the outcome is looked at, so a failed download does not hold
    // up the files behind it. The empty entry guards against a list that has been cleared in the
    // meantime.
    const BinaryFileToFetch entry = m_binaryFilesToFetch.isEmpty() ? BinaryFileToFetch() : m_binaryFilesToFetch.takeFirst();
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchBinaryFilesFromKMOCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        transportAlert(kFetchTitle, error, false, quint64(alertPresentationStyle()));
        syncStepDidComplete();
        return;
    }
    if (filePath.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    bool used = false;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: fetch binary files"));
        // Looked up again by UID, since the attachment may have been deleted while the file was
        // loading.
        auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(
            sourceObjectForUIDClassTypeStore(entry.attachmentUid, QStringLiteral("KMCalAttachmentInfo"), store));
        if (!attachment)
            return;
        // Just the file's name is stored; the folder comes from the account. unusedPathInFolder
        // may have numbered it, so the name can differ from the one in the blob.
        attachment->setRelationshipPath(QFileInfo(filePath).fileName());
        const QVariant size = KMOnlineObjectTransformer::jsonToIntegerWithDefault(entry.blobInfo.value(u"size"), QVariant());
        if (size.isValid() && !size.isNull())
            attachment->setValue(u"fileSize", size.toLongLong());
        saveChanges(store, "fetchBinaryFilesFromKMOCompletionBlock");
        used = true;
    });
    if (!used) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchBinaryFilesFromKMOCompletionBlock]  No attachment "
                                   "with UID %1 any more; the file is removed")
                        .arg(entry.attachmentUid));
        QFile::remove(filePath);
    } else if (km::log::topicEnabled(km::log::Sync)) {
        updateSyncObjectCountForKeyByAmount(QStringLiteral("Fetched binary files"), 1);
    }
    syncStepDidComplete();
}

// ---- what to send ----

void SyncOperationKMOnline::prefetchAttachmentsToSend()
{
    // Sorts the changed attachments into lists for the later steps. Record URIs are stored, and
    // the steps that use them look the records up again in their own store block.
    if (!shouldSyncAttachments()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline prefetchAttachmentsToSend]  Not syncing Attachments"));
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: fetch attachments to send"));
        // Assigning an empty list differs from leaving the optional unset: it says the prefetch
        // has run. sendAttachmentsToKMO has nothing to send in either case.
        m_attachmentsToSend = QStringList();
        m_contactsToSend.clear();
        m_binaryFilesToSend.clear();
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account)
            return;
        const KMFetchRequest request =
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(
                QStringLiteral("KMCalAttachmentInfo"), account);
        for (const ObjectRef<> &record : store->objectsForFetchRequest(request)) {
            const auto *attachment = dynamic_cast<const KMCalAttachmentInfo *>(record->toOne(u"sourceObject"));
            if (!attachment)
                continue;
            const QString uri = record->objectID().uriString();
            const unsigned kind = attachment->attachmentType();
            if (kind != KMCalAttachmentTypeContact && !isFileKind(kind)) {
                KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline prefetchAttachmentsToSend:]  Skipping unsupported "
                                           "attachment type: %1")
                                .arg(kind));
                continue;
            }
            // An empty remoteKey means the payload has not reached the service, so it must be
            // uploaded first. A picture that already has a key and was merely renamed goes into
            // m_attachmentsToSend alone; a new one goes into both lists.
            if (record->value(u"remoteKey").toString().isEmpty())
                (kind == KMCalAttachmentTypeContact ? m_contactsToSend : m_binaryFilesToSend) << uri;
            m_attachmentsToSend->append(uri);
        }
    });
    syncStepDidComplete();
}

// ---- uploads ----

void SyncOperationKMOnline::requestUploadURLs()
{
    // Asks for one upload address per waiting file in a single request, so three files give
    // "count=3". uploadBinaryFilesToKMO then uses up one address per transfer.
    if (m_binaryFilesToSend.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline requestUploadURLs]  No binary files to upload to KMO"));
        syncStepDidComplete();
        return;
    }
    const QString userID =
        KMOnlineObjectTransformer::jsonToStringWithDefault(userAuthResponse().value(u"id"), QString()).value_or(QString());
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("users/getUploadURLs?userid=%1&count=%2").arg(userID).arg(m_binaryFilesToSend.size()),
        QStringLiteral("GET"), QString(),
        [weak = weakSelf()](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            if (error) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline requestUploadURLsCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
                op->transportAlert(kSendTitle, error, false, quint64(op->alertPresentationStyle()));
            } else if (!op->handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kSendTitle), false)) {
                // Addresses from an earlier request are discarded first, so the list matches this
                // reply. Entries that are not text or are empty are left out, which can leave
                // fewer addresses than files.
                op->m_uploadURLs.clear();
                for (const QJsonValue &url : reply.toObject().value(u"uploadURLs").toArray())
                    if (url.isString() && !url.toString().isEmpty())
                        op->m_uploadURLs << url.toString();
            }
            // Reached after success, refusal and transport error alike, so the sync goes on in
            // each case; without addresses the upload step ends by itself.
            op->syncStepDidComplete();
        });
}

void SyncOperationKMOnline::uploadBinaryFilesToKMO()
{
    if (!shouldSyncAttachments() || m_binaryFilesToSend.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline uploadBinaryFilesToKMO]  No binary files to upload to KMO"));
        syncStepDidComplete();
        return;
    }
    // Files without an address are not uploaded in this sync. Their records still have an empty
    // remoteKey, so sendAttachmentsToKMO leaves them out.
    if (m_uploadURLs.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline uploadBinaryFilesToKMO]  No upload URL found, unable to "
                                    "upload binary file"));
        syncStepDidComplete();
        return;
    }
    // Tested before the entry is taken off. With two files the first pass sees 2 and asks for a
    // repeat, the second sees 1 and does not.
    if (m_binaryFilesToSend.size() > 1)
        setRepeatSyncStep(true);
    m_objectsPendingSend.clear();
    const QString uri = m_binaryFilesToSend.takeFirst();
    QString path;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: upload binary files"));
        ManagedObject *record = objectForURI(store, uri);
        if (!record)
            return;
        if (const auto *attachment = dynamic_cast<const KMCalAttachmentInfo *>(record->toOne(u"sourceObject")))
            path = attachment->relationshipPath();
        // The record is marked as on its way and saved before the transfer starts. Its URI goes
        // into m_objectsPendingSend, where the completion block looks for the record that receives
        // the blob description.
        record->setValue(u"needsSync", false);
        record->setValue(u"pendingSync", true);
        m_objectsPendingSend << uri;
        saveChanges(store, "uploadBinaryFilesToKMO");
    });
    // A record that is gone ends here as well, since the path is filled in from it. The upload
    // address has not been taken yet and remains for the next file.
    if (path.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline uploadBinaryFilesToKMO]  Unable to determine the local "
                                    "filepath for Attachment syncInfo: %1")
                         .arg(uri));
        syncStepDidComplete();
        return;
    }
    uploadFileToURLStringCompletionBlock(
        path, m_uploadURLs.takeFirst(),
        completionRunningStep(&SyncOperationKMOnline::uploadBinaryFilesToKMOCompletionBlock));
}

// Stores the service's description of the uploaded file on the record. On an error, a refusal or
// an unusable reply remoteKey stays empty, which keeps the record out of sendAttachmentsToKMO.
void SyncOperationKMOnline::uploadBinaryFilesToKMOCompletionBlock(const km::web::HttpResponse &,
                                                                  const QJsonValue &reply, const km::Error &error)
{
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline uploadBinaryFilesToKMOCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        transportAlert(kSendTitle, error, false, quint64(alertPresentationStyle()));
        syncStepDidComplete();
        return;
    }
    if (handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kSendTitle), false)) {
        syncStepDidComplete();
        return;
    }
    // Only a blob description is kept: anything else would be sent as the record's blob.
    if (!reply.isObject() || reply.toObject().isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline uploadBinaryFilesToKMOCompletionBlock]  The upload's reply "
                                    "holds no file information"));
        syncStepDidComplete();
        return;
    }
    // The reply is kept as compact JSON text in remoteKey, the form prefetchUnresolvedAttachments
    // parses when it looks for a file to download.
    const QString blob = QString::fromUtf8(QJsonDocument(reply.toObject()).toJson(QJsonDocument::Compact));
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: finished uploading binary files"));
        for (const QString &uri : std::as_const(m_objectsPendingSend))
            if (ManagedObject *record = objectForURI(store, uri))
                record->setValue(u"remoteKey", blob);
        saveChanges(store, "uploadBinaryFilesToKMOCompletionBlock");
    });
    if (km::log::topicEnabled(km::log::Sync))
        updateSyncObjectCountForKeyByAmount(QStringLiteral("Sent binary files"), 1);
    syncStepDidComplete();
}

// ---- the attachment records ----

void SyncOperationKMOnline::sendAttachmentsToKMO()
{
    // Prepares the shared send fields for slot 38 on the first iteration and leaves the sending,
    // including later batches, to sendObjectsToKMO.
    if (!shouldSyncAttachments() || !m_attachmentsToSend || m_attachmentsToSend->isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendAttachmentsToKMO]  No attachments to send"));
        syncStepDidComplete();
        return;
    }
    if (syncStepIteration() <= 1) {
        // A record whose payload did not reach the service stays as it is (changed or pending)
        // for the next sync: sent now it would be dropped as unsendable.
        performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("Almander Sync: fetch attachments to send"));
            // Drops URIs whose record no longer exists or has no remoteKey. If two of three
            // uploads succeeded, two records are sent and the third is left as it is.
            m_attachmentsToSend->removeIf([&](const QString &uri) {
                const ManagedObject *record = objectForURI(store, uri);
                return !record || record->value(u"remoteKey").toString().isEmpty();
            });
        });
        if (m_attachmentsToSend->isEmpty()) {
            syncStepDidComplete();
            return;
        }
        // Points at the member itself, not at a copy, so the list must not be reset while the
        // attachments are being sent. determineDeletedObjectsToSend clears the pointer when it
        // looks for its next slot.
        m_prefetchedObjectsToSend = &m_attachmentsToSend;
        m_isCriticalObjectTypeForSend = false;
        m_objectTypeIndicatorForSend = kAttachmentSlot;
        m_objectTypeForSend = QStringLiteral("attachments");
        m_objectClassesForSend = {QStringLiteral("KMCalAttachmentInfo")};
        // The same key that determineObjectsToFetch builds for slot 38 from "Attachment" and
        // "Edit", so sending and fetching share one date.
        m_lastModDateKeyForSend = QStringLiteral("lastAttachmentEdit");
        m_transformBlockForSend = transformer()->transformOutgoingAttachment();
        // Marks the slot as unfinished from the start, since no batch has been sent yet.
        m_isMoreObjectsOfThisTypeToSend = true;
    } else if (m_objectTypeIndicatorForSend != kAttachmentSlot) {
        // The counter has left slot 38, so the attachments are done. Going on would send objects
        // of another slot within this step.
        syncStepDidComplete();
        return;
    }
    sendObjectsToKMO();
}
