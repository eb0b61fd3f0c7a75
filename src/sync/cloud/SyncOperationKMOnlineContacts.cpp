// Contact attachments: the address book is one vCard folder; a contact's sync uid is its URL entry
// labelled "Tavrosa" and its local identifier the card's UID ("abPerson:<UID>"). Unresolved
// contact attachments are matched to local cards or fetched and added; changed ones send their
// cards, 25 and 500000 bytes a request.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAttachmentInfo.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/contacts/VCardFolder.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrl>

using km::contacts::VCard;
using km::contacts::VCardFolder;
using km::ostore::ManagedObject;

namespace {

const QString kFetchTitle = QStringLiteral("Failed Fetching Data");
const QString kSendTitle = QStringLiteral("Failed Sending Data");
const QString kUnableTitle = QStringLiteral("Unable to Send Attachment");
// Stored relationship paths consist of this prefix and the card's identifier, as in "abPerson:42"
// for card 42. Matching and fetching write the form and sending parses it, so changing the prefix
// would leave paths already stored unreadable.
const QString kPersonPrefix = QStringLiteral("abPerson:");

// Returns the first non-empty entry with the label, or an empty string if the card has none yet.
// The sending step takes the empty string as the sign that a uid must be made.
QString syncUidOf(const VCard &card)
{
    for (const km::contacts::VCardURL &url : card.urls)
        if (url.label == SyncOperationKMOnline::kContactUIDLabel && !url.value.isEmpty())
            return url.value;
    return QString();
}

// The attachment of this account's sync-info record with the uid.
KMCalAttachmentInfo *attachmentWithUid(const SyncOperation *op, const QString &uid, KMCalCalendarStore *store)
{
    // The cast gives null both when no object is found and when it has another type, so callers
    // have to test the result.
    return dynamic_cast<KMCalAttachmentInfo *>(
        op->sourceObjectForUIDClassTypeStore(uid, QStringLiteral("KMCalAttachmentInfo"), store));
}

// Chooses the alert text by the kind of calendar item that owns the attachment. The note text is
// the fallback, also used for a null attachment or one without an item; the title is then empty.
QString outgoingAttachmentMessage(const KMCalAttachmentInfo *attachment)
{
    const ManagedObject *item = attachment ? attachment->calendarItem() : nullptr;
    QString key = QStringLiteral("Outgoing Note Attachment Error");
    if (item && item->isKindOfEntity(u"KMCalEvent"))
        key = QStringLiteral("Outgoing Event Attachment Error");
    else if (item && item->isKindOfEntity(u"KMCalTask"))
        key = QStringLiteral("Outgoing Task Attachment Error");
    const QString format = KMLocalizedString(key);
    const QString title = item ? item->value(u"title").toString() : QString();
    // A text without the %1 marker is returned unchanged, since calling arg() on it would insert
    // nothing and make Qt print a warning.
    return format.contains(QStringLiteral("%1")) ? format.arg(title) : format;
}

} // namespace

// The KMContactsFolder setting comes first, then XDG_DATA_HOME, then the home directory. Nothing
// is cached, so a changed setting takes effect at the next call.
QString SyncOperationKMOnline::contactsFolder()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString set = defaults ? defaults->stringForKey(QStringLiteral("KMContactsFolder")).trimmed() : QString();
    // A relative setting is ignored because its meaning would depend on the working directory.
    // After trimming and cleaning, " /data/cards/ " becomes "/data/cards".
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    // An unset variable and an empty one both read as an empty string, and both lead to
    // .local/share/contacts under the home directory.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/contacts");
}

bool SyncOperationKMOnline::contactsAuthorized() const { return VCardFolder(contactsFolder()).isAuthorized(); }

// Fills the table from sync uid to card identifier that
// matchFetchedAttachmentsToExistingContacts() reads, so it has to run before that step. Without
// unresolved contacts the folder is not read at all.
void SyncOperationKMOnline::buildContactUIDRecordIDCache()
{
    if (m_contactsToFetch.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline buildContactUIDRecordIDCache]  No unresolved Contact "
                                   "Attachments: Skipping"));
        syncStepDidComplete();
        return;
    }
    if (!contactsAuthorized()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline buildContactUIDRecordIDCache]  No Address Book, cannot "
                                    "build Contact UID / Record ID lookup table"));
        syncStepDidComplete();
        return;
    }
    // Entries from an earlier run are dropped first; otherwise an attachment could be linked to a
    // card that has since been removed.
    m_contactUIDRecordIDCache.clear();
    // A card with several labelled URLs is entered once under each uid. A card without one is left
    // out, so an attachment waiting for it stays in the list to be fetched.
    for (const VCard &card : VCardFolder(contactsFolder()).allCards())
        for (const km::contacts::VCardURL &url : card.urls)
            if (url.label == kContactUIDLabel && !url.value.isEmpty())
                m_contactUIDRecordIDCache.insert(url.value, card.identifier);
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline buildContactUIDRecordIDCache]  Cached %1 Contacts")
                    .arg(m_contactUIDRecordIDCache.size()));
    syncStepDidComplete();
}

// Links waiting attachments to cards that are already in the local folder and takes them off
// m_contactsToFetch. What remains is what fetchContactsFromKMO() requests from the service.
void SyncOperationKMOnline::matchFetchedAttachmentsToExistingContacts()
{
    if (m_contactsToFetch.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline matchFetchedAttachmentsToExistingContacts]  No unresolved "
                                   "Contact Attachments"));
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: matchFetchedAttachmentsToExistingContacts"));
        // Going backwards keeps the index valid across removeAt(). If entry 1 of 0, 1, 2 is
        // removed, old entry 2 moves to 1, which has already been visited, and the loop goes on
        // with 0.
        for (qsizetype i = m_contactsToFetch.size() - 1; i >= 0; --i) {
            // An unknown uid yields an empty string. Both that and "0" count as having no card,
            // the same rule the sending step applies to a parsed path.
            const QString id = m_contactUIDRecordIDCache.value(m_contactsToFetch[i].contactUid);
            if (id.isEmpty() || id == u"0")
                continue;
            // When the attachment no longer exists, the entry is still removed below: the card is
            // present locally, so there is nothing to fetch.
            if (KMCalAttachmentInfo *attachment = attachmentWithUid(this, m_contactsToFetch[i].attachmentUid, store))
                attachment->setRelationshipPath(kPersonPrefix + id);
            KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline matchFetchedAttachmentsToExistingContacts]  Found local "
                                       "Contact: %1")
                            .arg(id));
            m_contactsToFetch.removeAt(i);
        }
        saveChanges(store, "matchFetchedAttachmentsToExistingContacts");
    });
    syncStepDidComplete();
}

// Requests one contact per run, the first in the list, and relies on the step being repeated for
// the others. The run that finds the list empty returns before the repeat flag is set.
void SyncOperationKMOnline::fetchContactsFromKMO()
{
    if (!shouldSyncAttachments() || m_contactsToFetch.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchContactsFromKMO]  No Contacts to fetch from KMO"));
        syncStepDidComplete();
        return;
    }
    if (!contactsAuthorized()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchContactsFromKMO]  No Address Book, no point in fetching "
                                   "Contacts from KMO"));
        // The alert is not terminal, and the repeat flag has not been set at this point, so the
        // step ends once and the list stays as it was.
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            KMLocalizedString(kFetchTitle), KMLocalizedString(QStringLiteral("No Address Book Fetching Contacts Error")),
            kErrorDomain, 0, false, quint64(alertPresentationStyle()), nullptr);
        syncStepDidComplete();
        return;
    }
    // Set ahead of both exits below, so that a skipped uid as well as an answered request is
    // followed by another run. The completion block clears it again after a transport error.
    setRepeatSyncStep(true);
    const QString contactUid = m_contactsToFetch.first().contactUid;
    // The uid goes into the query: one that could change it is not asked for.
    if (!isUsableIdentifier(contactUid)) {
        KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline fetchContactsFromKMO]  Unusable contact uid; skipped"));
        // Without this removal the repeated step would meet the same unusable uid at the front
        // each time.
        m_contactsToFetch.removeFirst();
        syncStepDidComplete();
        return;
    }
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("contacts?sessionID=%1&id=%2").arg(sessionID(), contactUid), QStringLiteral("GET"), QString(),
        completionRunningStep(&SyncOperationKMOnline::fetchContactsFromKMOCompletionBlock));
}

// Handles the answer for the first entry of m_contactsToFetch. A transport error stops the
// repetition, whereas an error response or a missing contact costs only that entry and lets the
// step go on with the next.
void SyncOperationKMOnline::fetchContactsFromKMOCompletionBlock(const km::web::HttpResponse &,
                                                                const QJsonValue &reply, const km::Error &error)
{
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchContactsFromKMOCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        // The same failure would probably meet the remaining contacts, so the repeat is switched
        // off before the step completes; the waiting entries stay in the list.
        setRepeatSyncStep(false);
        transportAlert(kFetchTitle, error, true, quint64(alertPresentationStyle()));
        syncStepDidComplete();
        return;
    }
    if (handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kFetchTitle), false)) {
        // removeFirst() must not be called on an empty list, hence the test.
        if (!m_contactsToFetch.isEmpty())
            m_contactsToFetch.removeFirst();
        syncStepDidComplete();
        return;
    }
    const QJsonArray contacts = reply.toObject().value(u"contacts").toArray();
    if (contacts.isEmpty() || !contacts.first().isObject()) {
        KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline fetchContactsFromKMOCompletionBlock]  Contact not found in KMO"));
        if (!m_contactsToFetch.isEmpty())
            m_contactsToFetch.removeFirst();
        syncStepDidComplete();
        return;
    }
    const QJsonObject entry = contacts.first().toObject();
    const QString uid = entry.value(u"uid").toString();
    const QByteArray vCard = entry.value(u"vCard").toString().toUtf8();
    // Stays empty when the folder is unavailable or does not accept the card. No attachment is
    // changed then, and the requested entry is dropped so that the next run moves on.
    QString identifier;
    // Access is checked again because it may have changed while the request was under way.
    if (contactsAuthorized()) {
        QString failure;
        // The folder checks the size, the encoding and that it is one card; the file is named by us.
        if (const std::optional<QString> added = VCardFolder(contactsFolder()).addCard(vCard, &failure))
            identifier = *added;
        else
            KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchContactsFromKMOCompletionBlock]  Failed adding "
                                        "Contact to the Address Book due to error: %1")
                             .arg(failure));
    }
    // The requested entry goes in any case; every entry of the contact's uid is resolved.
    const ContactToFetch requested = m_contactsToFetch.isEmpty() ? ContactToFetch() : m_contactsToFetch.takeFirst();
    if (!identifier.isEmpty() && !uid.isEmpty()) {
        m_contactsToFetch.prepend(requested);
        performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("Almander Sync: fetch contacts"));
            // One downloaded card can serve several attachments. If a1 and a2 both wait for uid
            // "u1", both receive the new card's path and both entries leave the list, so the
            // contact is not fetched and added a second time.
            m_contactsToFetch.removeIf([&](const ContactToFetch &waiting) {
                if (waiting.contactUid != uid)
                    return false;
                // An attachment that has gone is passed over, but its entry is still removed, as
                // nothing is left to link.
                if (KMCalAttachmentInfo *attachment = attachmentWithUid(this, waiting.attachmentUid, store)) {
                    attachment->setRelationshipPath(kPersonPrefix + identifier);
                    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchContactsFromKMOCompletionBlock]  Updated "
                                               "Attachment with UID: %1")
                                    .arg(waiting.attachmentUid));
                }
                return true;
            });
            saveChanges(store, "fetchContactsFromKMOCompletionBlock");
        });
        // Counts cards, not attachments: one card linked to three attachments adds 1. The count is
        // kept only while the Sync log topic is enabled.
        if (km::log::topicEnabled(km::log::Sync))
            updateSyncObjectCountForKeyByAmount(QStringLiteral("Fetched contacts"), 1);
    }
    syncStepDidComplete();
}

// Takes sync records from the front of m_contactsToSend, turns their cards into one request and
// repeats until the list is empty. Records that cannot be sent are reported and dropped along the
// way, so one bad card does not hold up the others.
void SyncOperationKMOnline::sendContactsToKMO()
{
    if (!shouldSyncAttachments() || m_contactsToSend.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendContactsToKMO]  No more Contacts to send"));
        syncStepDidComplete();
        return;
    }
    setRepeatSyncStep(true);
    if (!contactsAuthorized()) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendContactsToKMO]  No Address Book, cannot send Contacts"));
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            KMLocalizedString(kUnableTitle), KMLocalizedString(QStringLiteral("Unable to Send Contacts Error")),
            kErrorDomain, 0, false, quint64(alertPresentationStyle()), nullptr);
        // Without the folder no entry can be sent, so the whole list is dropped and the repeat
        // ended, giving one alert for all of them. The records themselves are not changed.
        m_contactsToSend.clear();
        setRepeatSyncStep(false);
        syncStepDidComplete();
        return;
    }
    QJsonArray batch;
    const VCardFolder folder(contactsFolder());
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: sending contacts"));
        // The pending list must describe only the request being built, because the completion
        // block writes remoteKey for everything in it.
        m_contactsPendingSend.clear();
        qint64 bytes = 0;
        while (!m_contactsToSend.isEmpty() && batch.size() < kMaximumContactsPerRequest) {
            const QString uri = m_contactsToSend.first();
            // The list holds URIs, so the record is looked up anew in this store; one that no
            // longer resolves is dropped without an alert.
            ManagedObject *record = objectForURI(store, uri);
            if (!record) {
                m_contactsToSend.removeFirst();
                continue;
            }
            // A record without a source object, or with one of another type, gives a null
            // attachment. Its path and id are then empty, which leads to the missing record ID
            // case below.
            const auto *attachment = dynamic_cast<const KMCalAttachmentInfo *>(record->toOne(u"sourceObject"));
            const QString path = attachment ? attachment->value(u"relationshipPath").toString() : QString();
            // The text after the last prefix is the identifier: "abPerson:42" gives "42". Without
            // the prefix the position is -1 and the id stays empty.
            const qsizetype at = path.lastIndexOf(kPersonPrefix);
            const QString id = at >= 0 ? path.mid(at + kPersonPrefix.size()) : QString();
            QString reason;
            QString uid;
            QByteArray text;
            if (id.isEmpty() || id == u"0") {
                reason = QStringLiteral("Missing Address Book record ID");
            } else if (const std::optional<VCard> card = folder.cardWithIdentifier(id); !card) {
                KM_LOG_INFO(QStringLiteral("CNContactError: no card %1 in %2").arg(id, folder.path()));
                reason = QStringLiteral("Missing person record");
            } else {
                uid = syncUidOf(*card);
                // A new uid is written into the card before the card is sent.
                if (uid.isEmpty()) {
                    // The new uid is used only once it has been saved in the card. A uid sent but
                    // not saved could not be found again by buildContactUIDRecordIDCache(), which
                    // reads the labelled URLs.
                    const QString made = KMAbstractSyncInfo::generateUuidString();
                    QString failure;
                    if (folder.addLabelledURL(id, kContactUIDLabel, made, &failure))
                        uid = made;
                    else
                        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendContactsToKMO]  Failed saving Address "
                                                    "Book changes due to error: %1")
                                         .arg(failure));
                }
                // The card text is read only after a new uid has been written, so the vCard that
                // is sent already contains its labelled URL.
                if (uid.isEmpty()) {
                    reason = QStringLiteral("Missing KM Contact UID");
                } else if (const std::optional<QByteArray> data = folder.cardText(id); !data || data->isEmpty()) {
                    reason = QStringLiteral("Missing VCard data");
                } else {
                    QStringDecoder decoder(QStringDecoder::Utf8);
                    (void)decoder(*data);
                    if (decoder.hasError())
                        reason = QStringLiteral("Cannot form vCard String: %1").arg(id);
                    else
                        text = *data;
                }
            }
            // The detailed reason goes to the log, while the alert names only the kind of item and
            // its title. The alert is not terminal, and the loop goes on with the next record.
            if (!reason.isEmpty()) {
                m_contactsToSend.removeFirst();
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendContactsToKMO]  %1: Attachment %2: %3")
                                 .arg(attachment ? attachment->value(u"title").toString() : QString(), uri, reason));
                logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
                    KMLocalizedString(kUnableTitle), outgoingAttachmentMessage(attachment), kErrorDomain, 0, false,
                    quint64(alertPresentationStyle()), nullptr);
                // Clears the mark even though nothing was sent, so the record does not go on
                // asking for a sync that cannot succeed with the present card.
                record->setValue(u"needsSync", false);
                continue;
            }
            // With the 500000 limit, cards of 300000 and 250000 bytes add up to 550000, so the
            // second stays at the front of the list for the next run. A single card of 600000
            // bytes is still sent, alone, since otherwise it would block the list for good. Only
            // vCard bytes are counted, not the JSON around them.
            bytes += text.size();
            if (bytes > kMaximumContactBytesPerRequest && !batch.isEmpty())
                break;
            m_contactsToSend.removeFirst();
            batch.append(QJsonObject{{QStringLiteral("uid"), uid}, {QStringLiteral("vCard"), QString::fromUtf8(text)}});
            // The record passes from needing a sync to awaiting an answer. This happens only after
            // the size check, so a card left for the next request keeps its needsSync mark.
            record->setValue(u"needsSync", false);
            record->setValue(u"pendingSync", true);
            // The URI and uid are kept as plain strings, so the completion block can find the
            // record again in its own store block without holding on to an object from this one.
            m_contactsPendingSend.append({uri, uid});
        }
        // Saves the marks of rejected records as well as those of the batch, before the request
        // goes out.
        saveChanges(store, "sendContactsToKMO");
    });
    // The size check cannot stop the loop while the batch is empty, so an empty batch means that
    // the list was used up by dropped entries. There is nothing to post, and the next run ends at
    // the first test.
    if (batch.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    const QString body =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("contacts"), batch}}).toJson(QJsonDocument::Compact));
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("%1?sessionID=%2").arg(QStringLiteral("contacts"), sessionID()), QStringLiteral("POST"), body,
        completionRunningStep(&SyncOperationKMOnline::sendContactsToKMOCompletionBlock));
}

// Finishes the batch recorded in m_contactsPendingSend. Only an accepted batch has its uids stored
// as remoteKey; both error paths return before that.
void SyncOperationKMOnline::sendContactsToKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                                             const km::Error &error)
{
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendContactsToKMOCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        // Ends the repetition, so no further batch is tried after a transport error. Contacts not
        // yet taken into a batch remain in m_contactsToSend.
        setRepeatSyncStep(false);
        transportAlert(kSendTitle, error, true, quint64(alertPresentationStyle()));
        syncStepDidComplete();
        return;
    }
    // An error response concerns this batch only: the alert is not terminal and the repeat flag is
    // left alone, so the remaining contacts can still be sent.
    if (handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kSendTitle), false)) {
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: finished sending contacts"));
        // Records are looked up by URI again, and one deleted while the request was running is
        // simply skipped.
        for (const auto &[uri, uid] : std::as_const(m_contactsPendingSend))
            if (ManagedObject *record = objectForURI(store, uri))
                record->setValue(u"remoteKey", uid);
        saveChanges(store, "sendContactsToKMOCompletionBlock");
    });
    if (km::log::topicEnabled(km::log::Sync))
        updateSyncObjectCountForKeyByAmount(QStringLiteral("Sent contacts"), m_contactsPendingSend.size());
    syncStepDidComplete();
}
